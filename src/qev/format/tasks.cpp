// Task lines: the bracket marker, the header with gates and the closes
// reference, the key lines, the children and the pass, fail and match
// sections.
#include "qev/format/formatter.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::format {

namespace {

void append_prefix(std::string& out, const TaskPrefix& prefix) {
    switch (prefix.v.index()) {
        case TaskPrefix::None:
            break;
        case TaskPrefix::Parallel:
            out += '+';
            break;
        case TaskPrefix::Subtask:
            out.append(std::get<TaskPrefix::Subtask>(prefix.v), '-');
            break;
        case TaskPrefix::ParallelSubtask:
            out += "++";
            break;
    }
}

// The text between the brackets. A sequence number wins over a label, and
// the label over the bare state mark; the priority only shows as the "?" of
// an open, labelled decision.
void append_marker_inner(std::string& out, const Task& task) {
    const TaskMarker& m = task.marker;
    if (m.seq || task.label) {
        if (m.seq) {
            append_uint(out, *m.seq);
        } else {
            out.append(std::string_view(*task.label));
        }
        switch (m.kind) {
            case TaskKind::Required:
                out += '!';
                break;
            case TaskKind::Optional:
                out += 'o';
                break;
            case TaskKind::Open:
                if (!m.seq && m.priority == Priority::Decision) out += '?';
                break;
            case TaskKind::Completed:
                break;
        }
        return;
    }
    switch (m.kind) {
        case TaskKind::Open:
            out += ' ';
            break;
        case TaskKind::Required:
            out += '!';
            break;
        case TaskKind::Optional:
            out += 'o';
            break;
        case TaskKind::Completed:
            out += 'x';
            break;
    }
}

}  // namespace

void Formatter::emit_task(const Task& task, unsigned depth) {
    std::string& out = begin_line(depth);
    append_prefix(out, task.marker.prefix);
    out += '[';
    append_marker_inner(out, task);
    out += "] ";
    out.append(unicode::trim(std::string_view(task.text)));
    append_gates(out, task.gates);
    if (task.closes) {
        out += " git:closes #";
        append_uint(out, *task.closes);
    }
    end_line();

    opt_pair_line(depth + 1, "depends", task.depends);
    opt_pair_line(depth + 1, "validate", task.validate);
    opt_pair_line(depth + 1, "status", task.status);
    emit_nodes(task.children, depth + 1);
    if (task.on_pass) {
        line(depth + 1, "on_pass:");
        emit_nodes(*task.on_pass, depth + 2);
    }
    if (task.on_fail) {
        line(depth + 1, "on_fail:");
        emit_nodes(*task.on_fail, depth + 2);
    }
    // The parser reads match arms as a "match:" line followed by one
    // "pattern:" line per arm, the arm's nodes after it.
    if (task.match_arms && !task.match_arms->empty()) {
        line(depth + 1, "match:");
        for (const MatchArm& arm : *task.match_arms) {
            std::string& head = begin_line(depth + 1);
            head.append(std::string_view(arm.pattern));
            head += ':';
            end_line();
            emit_nodes(arm.children, depth + 2);
        }
    }
}

}  // namespace qev::format
