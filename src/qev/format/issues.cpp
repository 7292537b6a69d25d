// Issue blocks and thread comments: a header with gates, key lines, a value
// that may span lines (description, body), then the nested blocks.
#include "qev/describe.hpp"
#include "qev/format/writers.hpp"
#include "qev/parse/text_rules.hpp"
#include "qev/text/number.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::format {

namespace {

// "key: <open>value<close>" when the value is present. The parser takes the
// marks off both ends of the trimmed value; where the marks would end the
// protection of a comment mark inside the value ("a|//" between bars), the
// value goes out bare, or with one more mark at one end, which turns the
// marks inside around and is taken off all the same.
void wrapped_line(Formatter& f, std::string_view key, const Opt<Text>& value, char open,
                  char close) {
    if (!value) return;
    const std::string_view v = *value;
    std::string wrapped;
    wrapped += open;
    wrapped += v;
    wrapped += close;
    if (v.find("//") != std::string_view::npos && comment_cuts(key, wrapped)) {
        auto reads_back = [&](std::string_view written) {
            if (comment_cuts(key, written)) return false;
            std::string_view read = unicode::trim(written);
            while (!read.empty() && read.front() == open) read.remove_prefix(1);
            while (!read.empty() && read.back() == close) read.remove_suffix(1);
            return read == v;
        };
        const std::string bare(v);
        for (const std::string& other : {bare, open + wrapped, wrapped + close, bare + close, open + bare}) {
            if (reads_back(other)) {
                wrapped = other;
                break;
            }
        }
    }
    text::OutText& out = f.begin_line();
    out.append(key);
    out += ": ";
    out += wrapped;
    f.end_line();
}

void colon_list_line(Formatter& f, std::string_view key, const Vec<Text>& items) {
    if (items.empty()) return;
    text::OutText& out = f.begin_line();
    out.append(key);
    out += ": ";
    append_colon_list(out, items);
    f.end_line();
}

// The key lines whose values the parser reads past their leading colons,
// untrimmed: a value that starts with white space keeps it behind one more
// colon ("id: : x" reads " x"); any other value is written as it is.
void colon_value_line(Formatter& f, std::string_view key, const Opt<Text>& value) {
    if (!value || value->empty() || parse::indentation(*value) == 0) return f.opt_pair_line(key, value);
    text::OutText& out = f.begin_line();
    out.append(key);
    out += ": :";
    out.append(std::string_view(*value));
    f.end_line();
}

// The id is read from between double quotes too, which keep its leading
// colons and the white space at its end: such an id goes back between
// double quotes.
void id_line(Formatter& f, const Opt<Text>& id) {
    if (id && (id->starts_with(':') || unicode::trimmed_end(*id) != id->size()))
        return wrapped_line(f, "id", id, '"', '"');
    colon_value_line(f, "id", id);
}

// Whether the parser reads an issue's header line back into its title and
// gates: the gates from the whole line, the title from the line without its
// comment.
bool header_reads_back(std::string_view line, const IssueDef& issue) {
    const std::string_view trimmed = unicode::trim(line);
    if (!gates_read_back(trimmed, issue.gates)) return false;
    const std::string_view title = parse::rest_after_keyword(parse::strip_comment(trimmed), "issue:");
    return title == std::string_view(issue.title);
}

}  // namespace

void NodeWriters::operator()(const IssueDef& issue) const {
    text::OutText& out = f.begin_line();
    const std::size_t start = out.size();
    out += "issue: ";
    const std::string_view title = issue.title;
    out.append(title);
    // The parser keeps the gates of the header inside the title as well:
    // the gates that the title holds (read from it as the parser reads
    // them) come first in the list and are not written a second time. The
    // others stood in the header's "//" comment, which the title lost and
    // the gates did not; they go back there.
    Arena scratch;
    const Vec<Gate> in_title = parse::extract_gates(scratch, Text::slice(title));
    std::size_t kept = 0;
    while (kept < in_title.size() && kept < issue.gates.size() &&
           equal(in_title[kept], issue.gates[kept]))
        ++kept;
    const std::size_t title_end = out.size();
    for (std::size_t i = kept; i < issue.gates.size(); ++i) {
        out += i == kept ? " // " : " ";
        append_gate(out, issue.gates[i]);
    }
    // A title cut at a "//" inside a gate ends with the start of that gate
    // ("x {a" of "x {a // b}"): the gate goes on from there, and its "//"
    // cuts the title at the same place again.
    const std::size_t open = title.rfind('{');
    if (kept < issue.gates.size() && open != std::string_view::npos &&
        !header_reads_back(std::string_view(out).substr(start), issue)) {
        text::OutText gate;
        append_gate(gate, issue.gates[kept]);
        if (gate.view().starts_with(title.substr(open))) {
            text::OutText joined;
            joined.append(std::string_view(out).substr(start, title_end - start));
            joined.append(std::string_view(gate).substr(title.size() - open));
            for (std::size_t i = kept + 1; i < issue.gates.size(); ++i) {
                joined += ' ';
                append_gate(joined, issue.gates[i]);
            }
            if (header_reads_back(joined, issue)) {
                out.resize(start);
                out += joined;
            }
        }
    }
    f.end_line();

    Indent sub(f);
    id_line(f, issue.id);
    f.opt_pair_line("on", issue.rare->on);
    colon_value_line(f, "status", issue.status);
    colon_value_line(f, "priority", issue.priority);
    f.opt_pair_line("assignee", issue.rare->assignee);
    colon_list_line(f, "labels", issue.labels);
    if (issue.rare->estimate) {
        text::OutText& l = f.begin_line();
        l += "estimate: ";
        text::append_double(l, *issue.rare->estimate);
        f.end_line();
    }
    wrapped_line(f, "milestone", issue.rare->milestone, '"', '"');
    wrapped_line(f, "due_date", issue.rare->due_date, '|', '|');
    if (issue.description) f.multiline_value("description", *issue.description);
    f.nodes(issue.children);
}

void NodeWriters::operator()(const ThreadComment& comment) const {
    text::OutText& out = f.begin_line();
    out += "comment:";
    append_gates(out, comment.gates);
    f.end_line();

    Indent sub(f);
    f.opt_pair_line("on", comment.on);
    f.opt_pair_line("author", comment.author);
    f.multiline_value("body", comment.body);
    colon_list_line(f, "reactions", comment.reactions);
    wrapped_line(f, "created_at", comment.created_at, '|', '|');
    f.nodes(comment.children);
}

}  // namespace qev::format
