// Task lines: the bracket marker, the header with gates and the closes
// reference, the key lines, the children and the pass, fail and match
// sections.
#include <optional>
#include <string>
#include <vector>

#include "qev/describe.hpp"
#include "qev/format/readback.hpp"
#include "qev/format/writers.hpp"
#include "qev/parse/keywords.hpp"
#include "qev/parse/text_rules.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::format {

namespace {

void append_prefix(text::OutText& out, const TaskPrefix& prefix) {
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
void append_marker_inner(text::OutText& out, const Task& task) {
    const TaskMarker& m = task.marker;
    if (m.seq || task.rare->label) {
        if (m.seq) {
            append_uint(out, *m.seq);
        } else {
            out.append(std::string_view(*task.rare->label));
        }
        switch (m.kind) {
            case TaskKind::Required:
            case TaskKind::Optional:
                out += task_kind_mark(m.kind);
                break;
            case TaskKind::Open:
                if (!m.seq && m.priority == Priority::Decision) out += '?';
                break;
            case TaskKind::Completed:
                break;
        }
        return;
    }
    out += task_kind_mark(m.kind);
}

// The header text after the marker in another order (ReadBack::task_header)
// that reads back as the task's gates, text and closes; none when no spelling
// does.
std::optional<std::string> task_header(std::string_view marker, const Task& task) {
    const std::string_view text = unicode::trim(std::string_view(task.text));
    std::string gates, closes;
    for (const Gate& gate : task.gates) {
        text::OutText g;
        append_gate(g, gate);
        gates += g.view();
    }
    if (task.rare->closes) {
        text::OutText c;
        c += "git:closes #";
        append_uint(c, *task.rare->closes);
        closes = std::string(c.view());
    }
    return ReadBack().task_header(marker, text, gates, closes, task, [](const Task& t, const Task& stored) {
        return equal(t.gates, stored.gates) && std::string_view(t.text) == std::string_view(stored.text) &&
               t.rare->closes == stored.rare->closes;
    });
}

}  // namespace

void NodeWriters::operator()(const Task& task) const {
    text::OutText& out = f.begin_line();
    const std::size_t marker_start = out.size();
    append_prefix(out, task.marker.prefix);
    out += '[';
    append_marker_inner(out, task);
    out += "] ";
    const std::size_t header = out.size();
    out.append(unicode::trim(std::string_view(task.text)));
    append_gates(out, task.gates);
    // An opening brace in the text would pair with the closing brace of a
    // gate after it; the gates go first then, where the parser takes them
    // all the same and cuts them out of the text.
    if (!task.gates.empty() && std::string_view(task.text).find('{') != std::string_view::npos &&
        !gates_read_back(std::string_view(out).substr(header), task.gates)) {
        text::OutText gates_first;
        for (const Gate& gate : task.gates) {
            append_gate(gates_first, gate);
            gates_first += ' ';
        }
        gates_first.append(unicode::trim(std::string_view(task.text)));
        if (gates_read_back(gates_first, task.gates)) {
            out.resize(header);
            out += gates_first;
        }
    }
    if (task.rare->closes) {
        out += " git:closes #";
        append_uint(out, *task.rare->closes);
    }
    // A comment mark that a quote or bar protected in the source (in a gate,
    // or in the text around a gate), or a closes mark in the text itself,
    // may read otherwise in this order: other spellings are read back.
    const std::string_view line = std::string_view(out).substr(marker_start);
    const bool closes_in_text = task.rare->closes && std::string_view(task.text).find("git:closes #") != std::string_view::npos;
    if (closes_in_text || (line.find("//") != std::string_view::npos &&
                           parse::strip_comment(line).size() != line.size())) {
        if (std::optional<std::string> other = task_header(std::string_view(out).substr(marker_start, header - marker_start), task)) {
            out.resize(header);
            out += *other;
        }
    }
    f.end_line();

    Indent sub(f);
    // Read from the task's running-text children.
    if (task.rare->depends) f.prose_pair_line("depends", *task.rare->depends);
    if (task.rare->validate) f.prose_pair_line("validate", *task.rare->validate);
    if (task.rare->status) {
        // "status: a/b" is a status line of its own; "status : a/b" is read
        // as the task's key like "status: a".
        const std::string_view status = *task.rare->status;
        if (status.find('/') != std::string_view::npos &&
            parse::strip_comment("status: " + std::string(status)).find('/') != std::string_view::npos) {
            text::OutText& out = f.begin_line();
            out += "status : ";
            out.append(status);
            f.end_line();
        } else {
            f.prose_pair_line("status", status);
        }
    }
    f.nodes(task.children);
    if (task.rare->on_pass) {
        f.line("on_pass:");
        f.children(*task.rare->on_pass);
    }
    if (task.rare->on_fail) {
        f.line("on_fail:");
        f.children(*task.rare->on_fail);
    }
    // The parser reads match arms as a "match:" line followed by one
    // "pattern:" line per arm, the arm's nodes after it.
    if (task.rare->match_arms && !task.rare->match_arms->empty()) {
        f.line("match:");
        for (const MatchArm& arm : *task.rare->match_arms) {
            text::OutText& head = f.begin_line();
            const std::string_view pattern = arm.pattern;
            head.append(pattern);
            // The parser drops every ':' at the end of a pattern; a pattern
            // whose line would be a section line or a keyword that stands
            // alone ("states:", "flow:") takes two.
            const bool keyword = pattern == "on_pass" || pattern == "on_fail" || pattern == "match" ||
                                 parse::keywords::is_whole_line_keyword(pattern);
            head += keyword ? "::" : ":";
            f.end_line();
            f.children(arm.children);
        }
    }
}

}  // namespace qev::format
