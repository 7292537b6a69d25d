// Issue blocks and thread comments: a header with gates, key lines, a value
// that may span lines (description, body), then the nested blocks.
#include "qev/format/formatter.hpp"
#include "qev/text/number.hpp"

namespace qev::format {

namespace {

// "key: <open>value<close>" when the value is present.
void wrapped_line(Formatter& f, unsigned depth, std::string_view key, const Opt<Text>& value,
                  char open, char close) {
    if (!value) return;
    std::string& out = f.begin_line(depth);
    out.append(key);
    out += ": ";
    out += open;
    out.append(std::string_view(*value));
    out += close;
    f.end_line();
}

void colon_list_line(Formatter& f, unsigned depth, std::string_view key, const Vec<Text>& items) {
    if (items.empty()) return;
    std::string& out = f.begin_line(depth);
    out.append(key);
    out += ": ";
    append_colon_list(out, items);
    f.end_line();
}

}  // namespace

void Formatter::emit_issue(const IssueDef& issue, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "issue: ";
    const std::string_view title = issue.title;
    out.append(title);
    // The parser keeps the gates of the header inside the title as well: a
    // gate whose text the title already holds is not written a second time.
    // The others stood in the header's "//" comment, which the title lost
    // and the gates did not; they go back there.
    std::string gate;
    bool comment = false;
    for (const Gate& g : issue.gates) {
        gate.clear();
        append_gate(gate, g);
        if (title.find(gate) != std::string_view::npos) continue;
        if (!comment) out += " //";
        comment = true;
        out += ' ';
        out += gate;
    }
    end_line();

    const unsigned d = depth + 1;
    opt_pair_line(d, "id", issue.id);
    opt_pair_line(d, "on", issue.on);
    opt_pair_line(d, "status", issue.status);
    opt_pair_line(d, "priority", issue.priority);
    opt_pair_line(d, "assignee", issue.assignee);
    colon_list_line(*this, d, "labels", issue.labels);
    if (issue.estimate) {
        std::string& l = begin_line(d);
        l += "estimate: ";
        text::append_double(l, *issue.estimate);
        end_line();
    }
    wrapped_line(*this, d, "milestone", issue.milestone, '"', '"');
    wrapped_line(*this, d, "due_date", issue.due_date, '|', '|');
    if (issue.description) multiline_value(depth, "description", *issue.description);
    emit_nodes(issue.children, d);
}

void Formatter::emit_thread_comment(const ThreadComment& comment, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "comment:";
    append_gates(out, comment.gates);
    end_line();

    const unsigned d = depth + 1;
    opt_pair_line(d, "on", comment.on);
    opt_pair_line(d, "author", comment.author);
    multiline_value(depth, "body", comment.body);
    colon_list_line(*this, d, "reactions", comment.reactions);
    wrapped_line(*this, d, "created_at", comment.created_at, '|', '|');
    emit_nodes(comment.children, d);
}

}  // namespace qev::format
