// Templates of the lattice blocks (validates, constraint, schema, frontier,
// pressure effect, unit cell, symmetry), always in their keyword form. Key
// lines and children stand one level below the keyword line.
#include "qev/render/templates.hpp"

namespace qev::render {

namespace {

// A body line "key: ..." that the block's key-line rule would take.
bool key_line(const Node& n, std::string_view key) {
    const Prose* p = n.get<Prose>();
    return p && std::string_view(p->text).starts_with(key);
}

}  // namespace

// The children stand after the artifacts, unless one of them is a line
// "schema: ...", which reads as a child only before the first artifact:
// then the children go first.
void NodeTemplates::operator()(const LatticeValidatesDef& v) const {
    out.line("lattice_validates:");
    Indent body(out);
    bool children_first = false;
    if (!v.artifacts.empty())
        for (const Node& n : v.children) children_first = children_first || key_line(n, "schema:");
    if (children_first) render_nodes(v.children, out);
    for (const LatticeArtifactRef& a : v.artifacts) {
        // "artifact: =..." would be a variable line; the list form is not.
        if (std::string_view(a.artifact).starts_with('=')) out.line("- artifact: ", a.artifact);
        else out.line("artifact: ", a.artifact);
        if (a.schema) out.line("schema: ", *a.schema);
        for (const LatticeCheck& c : a.checks) {
            out.line("field: ", c.field);
            if (c.required) out.line("required: true");
            if (c.min_items) out.unsigned_line("min_items: ", *c.min_items);
        }
    }
    if (!children_first) render_nodes(v.children, out);
}

// The constraint type stands on the keyword line, where the parser reads
// it; the targets go on one line, as a later line replaces the list. A
// value that begins with '=' makes "rule: =..." a variable line, no key
// line: such a constraint (which has no type) takes the heading form, whose
// key lines "rule : =..." are among its children and stay there.
void NodeTemplates::operator()(const LatticeConstraintDef& c) const {
    const bool heading = !c.constraint_type && (std::string_view(c.rule).starts_with('=') ||
                                                (!c.applies_to.empty() &&
                                                 std::string_view(c.applies_to.front()).starts_with('=')));
    if (heading) {
        out.line("## Constraint");
        Indent body(out);
        if (!c.rule.empty() && !std::string_view(c.rule).starts_with('=')) out.line("rule: ", c.rule);
        if (!c.applies_to.empty() && !std::string_view(c.applies_to.front()).starts_with('=')) {
            out.begin_line();
            out.put("applies_to: ");
            render_list(c.applies_to, ", ", "", "", out);
            out.end_line();
        }
        render_nodes(c.children, out);
        return;
    }
    out.begin_line();
    out.put("lattice_constraint:");
    if (c.constraint_type) out.put(" ", *c.constraint_type);
    out.end_line();
    Indent body(out);
    if (!c.rule.empty()) out.line("rule: ", c.rule);
    if (!c.applies_to.empty()) {
        out.begin_line();
        out.put("applies_to: ");
        render_list(c.applies_to, ", ", "", "", out);
        out.end_line();
    }
    render_nodes(c.children, out);
}

void NodeTemplates::operator()(const LatticeSchemaDef& s) const {
    out.line("lattice_schema:");
    Indent body(out);
    for (const LatticeSchemaField& f : s.fields) {
        out.line("name: ", f.name);
        out.line("type: ", f.field_type);
        if (f.required) out.line("required: true");
    }
    render_nodes(s.children, out);
}

void NodeTemplates::operator()(const LatticeFrontierDef& f) const {
    out.line("lattice_frontier:");
    Indent body(out);
    if (f.expected_schema) out.line("expected_schema: ", *f.expected_schema);
    for (const Text& m : f.missing_fields) out.line("missing_field: ", m);
    for (const Text& s : f.exploration_strategy) out.line("strategy: ", s);
    render_nodes(f.children, out);
}

// A value that begins with '=' would make its key line a variable line:
// then the heading form, whose key lines may have a blank before the colon.
void NodeTemplates::operator()(const PressureEffectDef& p) const {
    const bool heading = std::string_view(p.dynamic).starts_with('=') ||
                         (p.target && std::string_view(*p.target).starts_with('='));
    out.line(heading ? "## Pressure Effect" : "pressure_effect:");
    Indent body(out);
    const std::string_view sep = heading ? " : " : ": ";
    if (!p.dynamic.empty()) out.line("dynamic", sep, p.dynamic);
    if (p.target) out.line("target", sep, *p.target);
}

void NodeTemplates::operator()(const UnitCellDef& u) const {
    out.line("unit_cell:");
    render_children(u.children, out);
}

void NodeTemplates::operator()(const SymmetryDef& s) const {
    out.line("symmetry:");
    render_children(s.children, out);
}

}  // namespace qev::render
