// Templates of project blocks with their commands and serve parts, project
// scopes and git operations, and of the named blocks and directives that
// only the JSON syntax tree carries (bound, build, run, directive).
#include "qev/render/templates.hpp"

namespace qev::render {

// Property lines at two blanks; the commands and serve parts go out as their
// own blocks one level deeper.
void NodeTemplates::operator()(const ProjectDef& p) const {
    out.line(depth, 0, "project:", p.name);
    out.line(depth, 2, "brief: ", p.brief);
    if (p.heartbeat) out.line(depth, 2, "heartbeat: ", *p.heartbeat);
    if (p.framework) out.line(depth, 2, "framework: ", *p.framework);
    if (p.status) out.line(depth, 2, "status: ", *p.status);
    if (p.commands) NodeTemplates{depth + 1, out}(*p.commands);
    if (p.serve) NodeTemplates{depth + 1, out}(*p.serve);
    if (p.fitness) {
        out.start_line(depth, 2);
        out.put("fitness: ");
        out.put_double(*p.fitness);
        out.end_line();
    }
    if (p.pressure) {
        out.start_line(depth, 2);
        out.put("pressure: ");
        out.put_double(*p.pressure);
        out.end_line();
    }
    if (p.phase) out.line(depth, 2, "phase: ", *p.phase);
    if (p.inhibited_until) out.line(depth, 2, "inhibited_until: ", *p.inhibited_until);
    if (p.completion) out.line(depth, 2, "completion: ", *p.completion);
    if (p.kpi) out.line(depth, 2, "kpi: ", *p.kpi);
    if (p.routine) out.line(depth, 2, "routine: ", *p.routine);
}

// Command names at two blanks, their other lines at four; a prompt with a
// line feed becomes a block whose lines stand at six.
void NodeTemplates::operator()(const CommandsDef& c) const {
    out.line(depth, 0, "commands:");
    for (const CommandEntry& e : c.commands) {
        out.line(depth, 2, "/", e.name);
        out.line(depth, 4, "description: ", e.description);
        if (!e.params.empty()) {
            out.start_line(depth, 4);
            out.put("params: ");
            render_list(e.params, ", ", "", "", out);
            out.end_line();
        }
        if (e.prompt.empty()) continue;
        if (is_multi_line(e.prompt)) {
            out.line(depth, 4, "prompt: |");
            render_block_lines(e.prompt, depth, 6, out);
        } else {
            out.line(depth, 4, "prompt: ", e.prompt);
        }
    }
}

void NodeTemplates::operator()(const ServeDef& s) const {
    out.line(depth, 0, "serve:", s.target, "|", s.command, "|");
    if (s.port) out.line(depth, 2, "port: ", *s.port);
    if (s.open) out.line(depth, 2, "open: ", *s.open);
}

void NodeTemplates::operator()(const ProjectScope& s) const {
    out.line(depth, 0, "%", s.name);
    render_children(s.children, depth + 1, out);
}

// The arguments, with their blank, only when there are any.
void NodeTemplates::operator()(const GitOp& g) const {
    out.start_line(depth);
    out.put("git:", g.verb);
    if (!g.args.empty()) out.put(" ", g.args);
    out.end_line();
    render_pairs(g.body, depth, out);
}

void NodeTemplates::operator()(const BoundDef& b) const {
    out.line(depth, 0, "bound:", b.name);
    render_children(b.children, depth + 1, out);
}

void NodeTemplates::operator()(const BuildDef& b) const {
    out.line(depth, 0, "build:", b.name);
    render_children(b.children, depth + 1, out);
}

void NodeTemplates::operator()(const RunDef& r) const {
    out.line(depth, 0, "run:", r.name);
    render_children(r.children, depth + 1, out);
}

void NodeTemplates::operator()(const DirectiveDef& d) const {
    out.line(depth, 0, "@", d.kind, " ", d.value);
}

}  // namespace qev::render
