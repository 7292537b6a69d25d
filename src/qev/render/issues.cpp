// Templates of issue blocks and thread comments.
#include "qev/render/templates.hpp"

#include "qev/describe.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::render {

namespace {

// True when the line "key: value" loses a part of the value to its comment
// mark.
bool comment_cuts(std::string_view key, std::string_view value) {
    std::string line(key);
    line += ": ";
    line += value;
    return parse::strip_comment(line).size() != line.size();
}

// A value with a line feed as a "key: |" block whose lines stand one level
// deeper, else the one-line form with the value between double quotes. A
// value that the quotes would not keep (a double quote at an end, which the
// parser strips, or before a comment mark) goes into a block too.
void quoted_or_block(std::string_view key, std::string_view value, Output& out) {
    const bool quote_lost =
        !value.empty() && (value.front() == '"' || value.back() == '"' ||
                           (value.find('"') != std::string_view::npos && value.find("//") != std::string_view::npos));
    if (quote_lost && !is_multi_line(value) && unicode::trim(value).size() != value.size()) {
        // The block's lines are trimmed: between quotes, with one more quote
        // at one end where that keeps the comment mark (it turns the quotes
        // inside around and is taken off all the same).
        // Quotes: one at each end, then one more before, then one more after.
        const std::pair<std::size_t, std::size_t> quotes[] = {{1, 1}, {2, 1}, {1, 2}};
        for (const auto& [before, after] : quotes) {
            std::string other(before, '"');
            other.append(value);
            other.append(after, '"');
            if (!comment_cuts(key, other) && parse::strip_quotes(unicode::trim(other)) == value)
                return out.line(key, ": ", other);
        }
    }
    if (is_multi_line(value) || quote_lost) {
        out.line(key, ": |");
        render_block_lines(value, kLevel, out);
    } else {
        out.line(key, ": \"", value, "\"");
    }
}

// "key: <open>value<close>". The parser takes the marks off both ends of the
// trimmed value; where they would end the protection of a comment mark
// inside the value ("a|//" between bars), the value goes out bare, or with
// one more mark at one end, which turns the marks inside around and is taken
// off all the same: the first that reads back.
void wrapped_line(std::string_view key, std::string_view v, char open, char close, Output& out) {
    const std::string_view o(&open, 1), c(&close, 1);
    if (v.find("//") == std::string_view::npos) return out.line(key, ": ", o, v, c);
    std::string wrapped;
    wrapped += open;
    wrapped += v;
    wrapped += close;
    if (comment_cuts(key, wrapped)) {
        const auto reads_back = [&](std::string_view written) {
            if (comment_cuts(key, written)) return false;
            std::string_view read = unicode::trim(written);
            while (!read.empty() && read.front() == open) read.remove_prefix(1);
            while (!read.empty() && read.back() == close) read.remove_suffix(1);
            return read == v;
        };
        const std::string bare(v);
        for (const std::string& other : {open + wrapped, wrapped + close, bare, bare + close, open + bare}) {
            if (reads_back(other)) {
                wrapped = other;
                break;
            }
        }
    }
    out.line(key, ": ", wrapped);
}

void colon_list_line(std::string_view key, const Vec<Text>& items, Output& out) {
    out.begin_line();
    out.put(key, ": [");
    render_colon_list(items, ", ", out);
    out.put("]");
    out.end_line();
}

bool same_gates(const Vec<Gate>& a, const Vec<Gate>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!equal(a[k], b[k])) return false;
    return true;
}

// True when the title's brace groups are the gates, each written as the
// template writes it ("{name}", "{name body}"), and read back as such: the
// usual title, which needs no further reading.
bool title_holds_gates(std::string_view title, const Vec<Gate>& gates) {
    if (title.find("//") != std::string_view::npos) return false;
    std::size_t from = 0, k = 0;
    for (std::size_t open; (open = title.find('{', from)) != std::string_view::npos; ++k) {
        const auto close = parse::find_matching_brace(title, open);
        if (!close || k >= gates.size()) return false;
        const std::string_view name = gates[k].name;
        const std::string_view group = title.substr(open + 1, *close - open - 1);
        if (name.empty() || name.find_first_of("{} \t") != std::string_view::npos || !group.starts_with(name))
            return false;
        const std::string_view rest = group.substr(name.size());
        if (gates[k].body) {
            const std::string_view body = *gates[k].body;
            if (rest.size() != body.size() + 1 || rest.front() != ' ' || !rest.ends_with(body) || body.empty() ||
                body.find_first_of("{}") != std::string_view::npos || unicode::trim(body).size() != body.size())
                return false;
        } else if (!rest.empty()) {
            return false;
        }
        from = *close + 1;
    }
    return k == gates.size();
}

// The header line "issue: <title> <gates>". The parser reads the title with
// the gates in it, and the gates from the whole line, its comment included:
// so the gates that the title holds are not written again, and the others
// go after a comment mark, when that reads back. Otherwise the gates follow
// the title.
void issue_header(const IssueDef& i, Output& out) {
    const std::string_view title = i.title;
    if (i.gates.empty() || title_holds_gates(title, i.gates)) return out.line("issue: ", title);
    std::string line = "issue: ";
    line += title;
    Arena scratch;
    const Vec<Gate> own = parse::extract_gates(scratch, i.title);
    std::size_t kept = 0;  // the title's own gates, when they lead the list
    while (kept < own.size() && kept < i.gates.size() && equal(own[kept], i.gates[kept])) ++kept;
    const auto reads_back = [&] {
        return parse::rest_after_keyword(parse::strip_comment(line), "issue:") == title &&
               same_gates(parse::extract_gates(scratch, Text::slice(line)), i.gates);
    };
    if (kept == own.size()) {
        if (kept < i.gates.size()) line += " //";
        line += gates_text(i.gates, kept);
        if (reads_back()) return out.line(line);
        line.resize(7 + title.size());
        // A gate whose comment mark cut the title: its text goes on from
        // the title's last opening brace.
        const std::size_t open = title.rfind('{');
        if (open != std::string_view::npos && kept < i.gates.size()) {
            const std::string gate = gates_text(i.gates, kept);
            const std::string_view tail = title.substr(open);
            if (std::string_view(gate).substr(1).starts_with(tail)) {
                line += std::string_view(gate).substr(1 + tail.size());
                if (reads_back()) return out.line(line);
                line.resize(7 + title.size());
            }
        }
    }
    line += gates_text(i.gates);
    out.line(line);
}

}  // namespace

// Status and priority take a ':' before the stored text.
void NodeTemplates::operator()(const IssueDef& i) const {
    issue_header(i, out);
    {
        Indent body(out);
        if (i.id) {
            // The parser strips leading colons, then double quotes and bars
            // at the ends: an id that they would cut, or that has white
            // space at an end or a comment mark, goes between bars.
            const std::string_view id = *i.id;
            const bool wrap = !id.empty() && (id.front() == ':' || id.front() == '"' || id.back() == '"' ||
                                              unicode::trim(id).size() != id.size() ||
                                              id.find("//") != std::string_view::npos);
            if (wrap) out.line("id: |", id, "|");
            else out.line("id: ", id);
        }
        if (i.rare->on) out.line("on: ", *i.rare->on);
        if (i.status) out.line("status: :", *i.status);
        if (i.priority) out.line("priority: :", *i.priority);
        if (i.rare->assignee) out.line("assignee: ", *i.rare->assignee);
        if (!i.labels.empty()) colon_list_line("labels", i.labels, out);
        if (i.rare->estimate) out.double_line("estimate: ", *i.rare->estimate);
        if (i.rare->milestone) wrapped_line("milestone", *i.rare->milestone, '"', '"', out);
        if (i.rare->due_date) wrapped_line("due_date", *i.rare->due_date, '|', '|', out);
        if (i.description) quoted_or_block("description", *i.description, out);
        render_nodes(i.children, out);
    }
    out.empty_line();
}

// The body is always written, an empty one as two double quotes.
void NodeTemplates::operator()(const ThreadComment& c) const {
    out.begin_line();
    out.put("comment:");
    render_gates(c.gates, out);
    out.end_line();
    {
        Indent body(out);
        if (c.on) out.line("on: ", *c.on);
        if (c.author) out.line("author: ", *c.author);
        quoted_or_block("body", c.body, out);
        if (!c.reactions.empty()) colon_list_line("reactions", c.reactions, out);
        if (c.created_at) wrapped_line("created_at", *c.created_at, '|', '|', out);
        render_nodes(c.children, out);
    }
    out.empty_line();
}

}  // namespace qev::render
