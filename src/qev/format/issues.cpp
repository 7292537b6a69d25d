// Issue blocks and thread comments: a header with gates, key lines, a value
// that may span lines (description, body), then the nested blocks.
#include "qev/format/writers.hpp"
#include "qev/text/number.hpp"

namespace qev::format {

namespace {

// "key: <open>value<close>" when the value is present.
void wrapped_line(Formatter& f, std::string_view key, const Opt<Text>& value, char open,
                  char close) {
    if (!value) return;
    std::string& out = f.begin_line();
    out.append(key);
    out += ": ";
    out += open;
    out.append(std::string_view(*value));
    out += close;
    f.end_line();
}

void colon_list_line(Formatter& f, std::string_view key, const Vec<Text>& items) {
    if (items.empty()) return;
    std::string& out = f.begin_line();
    out.append(key);
    out += ": ";
    append_colon_list(out, items);
    f.end_line();
}

}  // namespace

void NodeWriters::operator()(const IssueDef& issue) const {
    std::string& out = f.begin_line();
    out += "issue: ";
    const std::string_view title = issue.title;
    out.append(title);
    // The parser keeps the gates of the header inside the title as well:
    // the leading gates that the title holds, in order, are not written a
    // second time (a gate is found by its brace and name; the title keeps
    // the blanks that the stored gate lost). The others stood in the
    // header's "//" comment, which the title lost and the gates did not;
    // they go back there.
    std::string gate;
    bool comment = false;
    std::size_t from = 0;
    for (const Gate& g : issue.gates) {
        if (!comment) {
            gate.clear();
            gate += '{';
            gate.append(std::string_view(g.name));
            const std::size_t at = title.find(gate, from);
            if (at != std::string_view::npos) {
                from = at + gate.size();
                continue;
            }
            out += " //";
            comment = true;
        }
        out += ' ';
        append_gate(out, g);
    }
    f.end_line();

    Indent sub(f);
    f.opt_pair_line("id", issue.id);
    f.opt_pair_line("on", issue.on);
    f.opt_pair_line("status", issue.status);
    f.opt_pair_line("priority", issue.priority);
    f.opt_pair_line("assignee", issue.assignee);
    colon_list_line(f, "labels", issue.labels);
    if (issue.estimate) {
        std::string& l = f.begin_line();
        l += "estimate: ";
        text::append_double(l, *issue.estimate);
        f.end_line();
    }
    wrapped_line(f, "milestone", issue.milestone, '"', '"');
    wrapped_line(f, "due_date", issue.due_date, '|', '|');
    if (issue.description) f.multiline_value("description", *issue.description);
    f.nodes(issue.children);
}

void NodeWriters::operator()(const ThreadComment& comment) const {
    std::string& out = f.begin_line();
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
