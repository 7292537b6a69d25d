// Templates of heading groups, variable lines and conditional blocks.
#include "qev/render/templates.hpp"

namespace qev::render {

namespace {

void put_compute(const Compute& c, Output& out) {
    const std::string_view bars = c.live ? "||" : "|";
    out.put(bars, c.expr, bars);
}

}  // namespace

// "#" repeated by the group's own level (not the rendering depth), the name,
// atoms and gates, then an empty line before the children.
void NodeTemplates::operator()(const Group& g) const {
    out.begin_line();
    out.put_char('#', g.depth);
    // "## Entity:" and "## Metric:" open declarations: a heading of that
    // name goes without the blank after its marks.
    const std::string_view name = g.name;
    const bool declaration_like =
        g.depth == 2 && (name.starts_with("Entity:") || name.starts_with("Entity :") || name.starts_with("Metric:") ||
                         name.starts_with("Metric :") ||
                         ((name == "Entity" || name == "Metric") && !g.atoms.empty()));  // " :atom" follows
    if (!declaration_like) out.put(" ");
    out.put(name);
    for (const Atom& a : g.atoms) render_atom(a, out);
    render_gates(g.gates, out);
    out.end_line();
    out.empty_line();
    Indent children(out);
    render_nodes(g.children, out, std::string_view(g.name) == "Sync" ? g.depth : 0);
}

// A reference value is "@", its workspace scope, its path joined by ':'
// and its plural mark.
void NodeTemplates::operator()(const Variable& v) const {
    out.begin_line();
    // "? = x", "if = x" and "use = x" begin like a query, a condition and a
    // use line, which are no variable lines: those names go without the
    // blank.
    const std::string_view name = v.name;
    out.put(name, name == "?" || name == "if" || name == "use" ? "= " : " = ");
    switch (static_cast<VarValue::Index>(v.value.v.index())) {
        case VarValue::Literal:
            out.put(std::get<VarValue::Literal>(v.value.v));
            break;
        case VarValue::Compute:
            put_compute(std::get<VarValue::Compute>(v.value.v), out);
            break;
        case VarValue::Ref: {
            const Ref& r = std::get<VarValue::Ref>(v.value.v);
            out.put("@");
            if (r.workspace_scope) out.put("workspace:", *r.workspace_scope, ".@");
            render_list(r.path, ":", "", "", out);
            if (r.plural) out.put("(s)");
            break;
        }
    }
    out.end_line();
}

void NodeTemplates::operator()(const Conditional& c) const {
    out.begin_line();
    out.put("if ");
    put_compute(c.condition, out);
    out.put(":");
    out.end_line();
    render_children(c.children, out);
}

}  // namespace qev::render
