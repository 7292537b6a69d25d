// Templates of task lines: the bracket marker and the task block with its
// key lines, children, pass and fail branches and match arms.
#include <string>
#include <vector>

#include "qev/parse/keywords.hpp"
#include "qev/parse/text_rules.hpp"
#include "qev/render/templates.hpp"

namespace qev::render {

namespace {

constexpr std::string_view kCloses = "git:closes #";

// The header after the marker as the template writes it: the text, the
// closes reference after it (or before it, when the text holds the mark of
// one itself: the parser takes the first) and the gates.
void put_header(const Task& t, Output& out) {
    const bool closes_first = t.rare->closes && std::string_view(t.text).find(kCloses) != std::string_view::npos;
    if (closes_first) {
        out.put(kCloses);
        out.put_unsigned(*t.rare->closes);
        out.put(" ");
    }
    out.put(t.text);
    if (t.rare->closes && !closes_first) {
        out.put(" ", kCloses);
        out.put_unsigned(*t.rare->closes);
    }
    render_gates(t.gates, out);
}

// The header in another order (parse::ReadBack::task_header), for a line
// that does not read back as the template writes it (a gate's brace pairs
// with one of the text, or a quote or bar of the gates protected a comment
// mark of the text): the first that reads back as the task's marker, label,
// text, gates and closes; none when no order does.
std::optional<std::string> other_header(std::string_view marker, const Task& t) {
    const std::string_view text = t.text;
    std::string gates = gates_text(t.gates), closes;
    if (!gates.empty()) gates.erase(0, 1);
    if (t.rare->closes) closes = std::string(kCloses) + std::to_string(*t.rare->closes);
    return parse::ReadBack().task_header(marker, text, gates, closes, t, parse::same_task_header);
}

}  // namespace

void render_task_marker(const TaskMarker& marker, const Opt<Text>& label, Output& out) {
    switch (static_cast<TaskPrefix::Index>(marker.prefix.v.index())) {
        case TaskPrefix::None:
            break;
        case TaskPrefix::Parallel:
            out.put("+");
            break;
        case TaskPrefix::Subtask:
            out.put_char('-', std::get<TaskPrefix::Subtask>(marker.prefix.v));
            break;
        case TaskPrefix::ParallelSubtask:
            out.put("++");
            break;
    }
    out.put("[");
    if (label) out.put(*label);
    if (marker.seq) out.put_unsigned(*marker.seq);
    // A decision is marked by '?' after its label ("[?]", "[who?]"); an open
    // task's mark, a blank, only when nothing else stands between the
    // brackets (a present label counts as written even when it is empty).
    if (marker.kind != TaskKind::Open) out.put_char(task_kind_mark(marker.kind));
    else if (marker.priority == Priority::Decision) out.put("?");
    else if (!label && !marker.seq) out.put_char(task_kind_mark(marker.kind));
    out.put("]");
}

// The stored text stands for the whole line (the inline pieces are not
// written).
// Key lines, children and branch headers stand one level below the task
// line, the branches' nodes and match arms a level further.
void NodeTemplates::operator()(const Task& t) const {
    text::OutText& line = out.begin_line();
    const std::size_t start = line.size();
    render_task_marker(t.marker, t.rare->label, out);
    out.put(" ");
    const std::size_t header = line.size();
    put_header(t, out);
    // Only a line with gates next to a brace of the text, or with a comment
    // mark, may read otherwise.
    const std::string_view written = std::string_view(line).substr(start);
    const bool brace = !t.gates.empty() && std::string_view(t.text).find('{') != std::string_view::npos;
    if (brace || (written.find("//") != std::string_view::npos &&
                  parse::strip_comment(written).size() != written.size())) {
        const std::string_view lines[] = {written};
        parse::ReadBack read;
        if (!reads_back(read, lines, t, [](const Task& a, const Task& b) {
                return equal(a.gates, b.gates) && std::string_view(a.text) == std::string_view(b.text) &&
                       a.rare->closes == b.rare->closes;
            })) {
            if (std::optional<std::string> other = other_header(written.substr(0, header - start), t)) {
                line.resize(header);
                out.put(*other);
            }
        }
    }
    out.end_line();
    Indent body(out);
    if (t.rare->depends) render_key_line("depends", *t.rare->depends, out);
    // "validate:" and "status:" lines are read as keys before variables.
    if (t.rare->validate) out.line("validate: ", *t.rare->validate);
    if (t.rare->status) out.line("status: ", *t.rare->status);
    render_nodes(t.children, out);
    // A present branch writes its header even when it is empty.
    if (t.rare->on_pass) {
        out.line("on_pass:");
        render_children(*t.rare->on_pass, out);
    }
    if (t.rare->on_fail) {
        out.line("on_fail:");
        render_children(*t.rare->on_fail, out);
    }
    if (t.rare->match_arms) {
        out.line("match:");
        Indent arms(out);
        for (const MatchArm& arm : *t.rare->match_arms) {
            // A pattern named like a section, or like a keyword that counts
            // only alone on its line ("states:"), takes a second colon,
            // which the parser drops, so that the line is neither.
            const std::string_view p = arm.pattern;
            const bool section = p == "match" || p == "on_pass" || p == "on pass" || p == "on_fail" ||
                                 p == "on fail" || parse::keywords::is_whole_line_keyword(p);
            out.line(p, section ? "::" : ":");
            render_children(arm.children, out);
        }
    }
}

}  // namespace qev::render
