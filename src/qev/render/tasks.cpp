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
    switch (marker.kind) {
        case TaskKind::Open:
            // A present label counts as written even when it is empty.
            if (!label && !marker.seq) out.put(" ");
            break;
        case TaskKind::Required:
            out.put("!");
            break;
        case TaskKind::Optional:
            out.put("o");
            break;
        case TaskKind::Completed:
            out.put("x");
            break;
    }
    out.put("]");
}

// The stored text stands for the whole line (the inline pieces are not
// written); gate bodies, `closes` and the priority are not written either.
void NodeTemplates::operator()(const Task& t) const {
    out.start_line(depth);
    render_task_marker(t.marker, t.label, out);
    out.put(" ", t.text);
    render_gate_names(t.gates, out);
    out.end_line();
    if (t.depends) out.line(depth, 4, "depends: ", *t.depends);
    if (t.validate) out.line(depth, 4, "validate: ", *t.validate);
    if (t.status) out.line(depth, 4, "status: ", *t.status);
    render_children(t.children, depth + 1, out);
    // A present branch writes its header even when it is empty.
    if (t.on_pass) {
        out.line(depth, 4, "on_pass:");
        render_children(*t.on_pass, depth + 2, out);
    }
    if (t.on_fail) {
        out.line(depth, 4, "on_fail:");
        render_children(*t.on_fail, depth + 2, out);
    }
    if (t.match_arms) {
        out.line(depth, 4, "match:");
        for (const MatchArm& arm : *t.match_arms) {
            out.line(depth, 8, arm.pattern, ":");
            render_children(arm.children, depth + 3, out);
        }
    }
}

}  // namespace qev::render
