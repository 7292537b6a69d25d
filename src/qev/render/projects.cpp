// Templates of project blocks with their commands and serve parts, project
// scopes and git operations, and of the named blocks and directives that
// only the JSON syntax tree carries (bound, build, run, directive).
#include "qev/render/templates.hpp"

namespace qev::render {

// Property lines one step in; the commands and serve parts go out as their
// own blocks one level below the project line, a step past the properties.
void NodeTemplates::operator()(const ProjectDef& p) const {
    out.begin_line();
    put_keyword("project:", p.name, out);
    out.end_line();
    Indent props(out, kStep);
    out.line("brief: ", p.brief);
    if (p.rare->heartbeat) out.line("heartbeat: ", *p.rare->heartbeat);
    if (p.rare->framework) out.line("framework: ", *p.rare->framework);
    if (p.status) out.line("status: ", *p.status);
    if (p.rare->commands || p.rare->serve) {
        Indent parts(out, kStep);
        if (p.rare->commands) (*this)(*p.rare->commands);
        if (p.rare->serve) (*this)(*p.rare->serve);
    }
    if (p.fitness) out.double_line("fitness: ", *p.fitness);
    if (p.rare->pressure) out.double_line("pressure: ", *p.rare->pressure);
    if (p.rare->phase) out.line("phase: ", *p.rare->phase);
    if (p.rare->inhibited_until) out.line("inhibited_until: ", *p.rare->inhibited_until);
    if (p.rare->completion) out.line("completion: ", *p.rare->completion);
    if (p.rare->kpi) out.line("kpi: ", *p.rare->kpi);
    if (p.rare->routine) out.line("routine: ", *p.rare->routine);
}

// Command names one step in, their other lines a step further; a prompt
// with a line feed becomes a block whose lines stand a step past those.
void NodeTemplates::operator()(const CommandsDef& c) const {
    out.line("commands:");
    Indent names(out, kStep);
    for (const CommandEntry& e : c.commands) {
        out.line("/", e.name);
        Indent keys(out, kStep);
        out.line("description: ", e.description);
        if (!e.params.empty()) {
            out.begin_line();
            out.put("params: ");
            render_list(e.params, ", ", "", "", out);
            out.end_line();
        }
        if (e.prompt.empty()) continue;
        // A key line loses a comment mark, and a lone bar opens a block: the
        // lines of a block keep both.
        const std::string_view prompt = e.prompt;
        if (is_multi_line(prompt) || prompt == "|" || prompt.find("//") != std::string_view::npos) {
            out.line("prompt: |");
            render_block_lines(e.prompt, kStep, out);
        } else {
            out.line("prompt: ", e.prompt);
        }
    }
}

void NodeTemplates::operator()(const ServeDef& s) const {
    out.begin_line();
    put_keyword("serve:", s.target, out);
    out.put("|", s.command, "|");
    out.end_line();
    Indent keys(out, kStep);
    if (s.port) out.line("port: ", *s.port);
    if (s.open) out.line("open: ", *s.open);
}

void NodeTemplates::operator()(const ProjectScope& s) const {
    out.line("%", s.name);
    Indent children(out);
    render_nodes(s.children, out, 0, true);
}

// The arguments, with their blank, only when there are any.
void NodeTemplates::operator()(const GitOp& g) const {
    out.begin_line();
    // The parser drops every "git:" at the start: a verb that begins with
    // one goes after a blank.
    out.put(std::string_view(g.verb).starts_with("git:") ? "git: " : "git:", g.verb);
    if (!g.args.empty()) out.put(" ", g.args);
    out.end_line();
    Indent body(out);
    render_pairs(g.body, out);
}

void NodeTemplates::operator()(const BoundDef& b) const {
    out.line("bound:", b.name);
    render_children(b.children, out);
}

void NodeTemplates::operator()(const BuildDef& b) const {
    out.line("build:", b.name);
    render_children(b.children, out);
}

void NodeTemplates::operator()(const RunDef& r) const {
    out.line("run:", r.name);
    render_children(r.children, out);
}

void NodeTemplates::operator()(const DirectiveDef& d) const { out.line("@", d.kind, " ", d.value); }

}  // namespace qev::render
