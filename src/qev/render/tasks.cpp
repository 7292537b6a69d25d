// Templates of task lines: the bracket marker and the task block with its
// key lines, children, pass and fail branches and match arms.
#include "qev/render/templates.hpp"

namespace qev::render {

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
// written). A closes reference follows the text, or goes before it when the
// text holds the mark of one itself (the parser takes the first).
// Key lines, children and branch headers stand one level below the task
// line, the branches' nodes and match arms a level further.
void NodeTemplates::operator()(const Task& t) const {
    out.begin_line();
    render_task_marker(t.marker, t.rare->label, out);
    out.put(" ");
    constexpr std::string_view kCloses = "git:closes #";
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
            // A pattern named like a section takes a second colon, which
            // the parser drops, so that the line is no section header.
            const std::string_view p = arm.pattern;
            const bool section = p == "match" || p == "on_pass" || p == "on pass" || p == "on_fail" || p == "on fail";
            out.line(p, section ? "::" : ":");
            render_children(arm.children, out);
        }
    }
}

}  // namespace qev::render
