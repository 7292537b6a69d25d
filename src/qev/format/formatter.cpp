// The formatter core: the entry `format` (into the caller's buffer, under the
// shared line writer), the spacing of top-level nodes, the key-line shapes, and the
// list and number pieces that many writers share. The templates of the node kinds are in the family files
// (writers.hpp).
#include "qev/format/formatter.hpp"

#include "qev/format/writers.hpp"
#include "qev/parse/line_parts.hpp"
#include "qev/parse/text_rules.hpp"
#include "qev/text/each_line.hpp"
#include "qev/text/number.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::format {

// ---------------------------------------------------------------- entry

void format(const Document& doc, text::OutText& out, std::size_t size_hint) {
    DocumentFormatter d(out, size_hint);
    for (const Node& n : doc.nodes()) d.node(n);
    d.finish();
}

DocumentFormatter::DocumentFormatter(text::OutText& out, std::size_t size_hint) : f_(out) {
    // Formatting mostly re-indents: the output is about the size of the
    // source, a little larger where nesting deepens the indentation.
    out.reserve(out.size() + size_hint + size_hint / 4 + 16);
}

void DocumentFormatter::start(std::size_t kind) {
    if (f_.at_top()) f_.top_level_spacing(kind, after_block_);
}

void DocumentFormatter::node(const Node& n) {
    start(n.kind());
    f_.node(n);
}

void DocumentFormatter::open_group(const Group& header) {
    start(kind_index<Group>);
    f_.heading_line(header);
    levels_.emplace_back(f_);
}

void DocumentFormatter::close_group() { levels_.pop_back(); }

void DocumentFormatter::finish() { f_.finish(); }

std::string format(const Document& doc, std::size_t size_hint) {
    text::OutText out;
    format(doc, out, size_hint);
    return std::string(out.view());
}

// ---------------------------------------------------------------- core

void Formatter::finish() {
    // The empty lines still owed are the trailing ones: they are never written.
    drop_breaks();
    text().push_back('\n');
}

// ---------------------------------------------------------------- nodes

void Formatter::nodes(const Nodes& list) {
    for (const Node& n : list) node(n);
}

void Formatter::top_level_spacing(std::size_t kind, bool& after_block) {
    if (kPlainKind[kind]) {
        after_block = false;
        return;
    }
    // Never a second empty line after one that is already there.
    if (after_block) blank_line();
    after_block = true;
}

void Formatter::children(const Nodes& list) {
    Indent in(*this);
    nodes(list);
}

void Formatter::node(const Node& n) { n.visit(NodeWriters{*this}); }

void Formatter::scope_body(const Nodes& children) {
    Indent in(*this);
    const std::size_t outer = scope_body_;
    scope_body_ = indent_width();
    nodes(children);
    scope_body_ = outer;
}

// ---------------------------------------------------------------- key lines

void Formatter::pair_line(std::string_view key, std::string_view value) {
    text::OutText& out = begin_line();
    out.append(key);
    out += ": ";
    out.append(value);
    end_line();
}

void Formatter::block_lines(std::string_view key, std::string_view opener,
                            std::string_view value) {
    pair_line(key, opener);
    Indent in(*this);
    std::size_t start = 0;
    for (std::size_t nl; (nl = value.find('\n', start)) != std::string_view::npos; start = nl + 1)
        line(value.substr(start, nl - start));
    line(value.substr(start));
}

void Formatter::opt_pair_line(std::string_view key, const Opt<Text>& value) {
    if (value) pair_line(key, std::string_view(*value));
}

void Formatter::list_line(std::string_view key, const Vec<Text>& items) {
    if (items.empty()) return;
    text::OutText& out = begin_line();
    out.append(key);
    out += ": ";
    append_joined(out, items, ", ");
    end_line();
}

void Formatter::pair_lines(const PairList& pairs) {
    for (const auto& [key, value] : pairs) pair_line(key, std::string_view(value));
}

void Formatter::prose_pair_line(std::string_view key, std::string_view value) {
    text::OutText& out = begin_line();
    out.append(key);
    out += reads_as_variable(key, value) ? " : " : ": ";
    out.append(value);
    end_line();
}

void Formatter::prose_list_line(std::string_view key, const Vec<Text>& items) {
    if (items.empty()) return;
    text::OutText& out = begin_line();
    out.append(key);
    out += reads_as_variable(key, items[0]) ? " : " : ": ";
    append_joined(out, items, ", ");
    end_line();
}

void Formatter::multiline_value(std::string_view key, std::string_view value) {
    std::size_t lines = 0;
    text::for_each_line(value, [&](std::string_view) { ++lines; });
    // Between double quotes the parser takes every quote off both ends of
    // the trimmed value, and a quote inside may end the quotes' protection
    // of a comment mark. Such a value goes into the block form as its one
    // line when it has no white space at its ends (the block keeps it as it
    // stands), else between quotes with one more quote at one end, which
    // turns the quotes inside around and is taken off all the same.
    if (lines < 2) {
        const bool tricky = value.find('"') != std::string_view::npos &&
                            (value.front() == '"' || value.back() == '"' || value.find("//") != std::string_view::npos);
        std::string quoted;
        if (tricky) {
            quoted = "\"";
            quoted += value;
            quoted += '"';
            auto reads_back = [&](std::string_view written) {
                return !comment_cuts(key, written) && parse::strip_quotes(unicode::trim(written)) == value;
            };
            if (!reads_back(quoted)) {
                if (unicode::trim(value).size() == value.size()) return block_value(key, value);
                for (const std::string& other : {"\"" + quoted, quoted + '"'}) {
                    if (reads_back(other)) {
                        quoted = other;
                        break;
                    }
                }
            }
        }
        text::OutText& out = begin_line();
        out.append(key);
        out += ": ";
        if (tricky) {
            out += quoted;
        } else {
            out += '"';
            out.append(value);
            out += '"';
        }
        end_line();
        return;
    }
    block_value(key, value);
}

void Formatter::block_value(std::string_view key, std::string_view value) {
    text::OutText& out = begin_line();
    out.append(key);
    out += ": |";
    end_line();
    Indent in(*this);
    text::for_each_line(value, [&](std::string_view l) { line(l); });
}

// ---------------------------------------------------------------- pieces

void append_joined(text::OutText& out, const Vec<Text>& items, std::string_view sep) {
    bool first = true;
    for (const Text& item : items) {
        if (!first) out.append(sep);
        out.append(std::string_view(item));
        first = false;
    }
}

void append_colon_list(text::OutText& out, const Vec<Text>& items) {
    out += '[';
    bool first = true;
    for (const Text& item : items) {
        if (!first) out += ", ";
        out += ':';
        out.append(std::string_view(item));
        first = false;
    }
    out += ']';
}

bool reads_as_variable(std::string_view key, std::string_view value) {
    // Keys hold no blank, so only an '=' right after ": " can end the name
    // of a variable.
    if (!value.starts_with('=')) return false;
    std::string line(key);
    line += ": ";
    line.append(value);
    return parse::is_variable_line(parse::strip_comment(line));
}

bool comment_cuts(std::string_view key, std::string_view value) {
    if (value.find('/') == std::string_view::npos) return false;
    std::string line(key);
    line += ": ";
    line.append(value);
    return parse::strip_comment(line).size() != line.size();
}

void append_after_keyword(text::OutText& out, std::string_view keyword, std::string_view value) {
    out.append(keyword);
    if (value.starts_with(keyword)) out += ' ';
    out.append(value);
}

void append_uint(text::OutText& out, std::uint64_t n) { text::append_integer(out, n); }

void append_int(text::OutText& out, std::int64_t n) { text::append_integer(out, n); }

void append_compute(text::OutText& out, const Compute& compute) {
    const std::string_view bars = compute.live ? "||" : "|";
    out.append(bars);
    out.append(std::string_view(compute.expr));
    out.append(bars);
}

}  // namespace qev::format
