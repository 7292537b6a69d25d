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
        out.line("artifact: ", a.artifact);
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
// it; the targets go on one line, as a later line replaces the list.
void NodeTemplates::operator()(const LatticeConstraintDef& c) const {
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

void NodeTemplates::operator()(const PressureEffectDef& p) const {
    out.line("pressure_effect:");
    Indent body(out);
    if (!p.dynamic.empty()) out.line("dynamic: ", p.dynamic);
    if (p.target) out.line("target: ", *p.target);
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
