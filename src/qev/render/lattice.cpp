// Templates of the lattice blocks (validates, constraint, schema, frontier,
// pressure effect, unit cell, symmetry), always in their keyword form.
#include "qev/render/templates.hpp"

namespace qev::render {

void NodeTemplates::operator()(const LatticeValidatesDef& v) const {
    out.line(depth, 0, "lattice_validates:");
    for (const LatticeArtifactRef& a : v.artifacts) {
        out.line(depth, 4, "artifact: ", a.artifact);
        if (a.schema) out.line(depth, 4, "schema: ", *a.schema);
        for (const LatticeCheck& c : a.checks) {
            out.line(depth, 4, "field: ", c.field);
            if (c.required) out.line(depth, 4, "required: true");
            if (c.min_items) {
                out.start_line(depth, 4);
                out.put("min_items: ");
                out.put_unsigned(*c.min_items);
                out.end_line();
            }
        }
    }
    render_children(v.children, depth + 1, out);
}

void NodeTemplates::operator()(const LatticeConstraintDef& c) const {
    out.line(depth, 0, "lattice_constraint:");
    if (c.constraint_type) out.line(depth, 4, "type: ", *c.constraint_type);
    if (!c.rule.empty()) out.line(depth, 4, "rule: ", c.rule);
    for (const Text& a : c.applies_to) out.line(depth, 4, "applies_to: ", a);
    render_children(c.children, depth + 1, out);
}

void NodeTemplates::operator()(const LatticeSchemaDef& s) const {
    out.line(depth, 0, "lattice_schema:");
    for (const LatticeSchemaField& f : s.fields) {
        out.line(depth, 4, "name: ", f.name);
        out.line(depth, 4, "type: ", f.field_type);
        if (f.required) out.line(depth, 4, "required: true");
    }
    render_children(s.children, depth + 1, out);
}

void NodeTemplates::operator()(const LatticeFrontierDef& f) const {
    out.line(depth, 0, "lattice_frontier:");
    if (f.expected_schema) out.line(depth, 4, "expected_schema: ", *f.expected_schema);
    for (const Text& m : f.missing_fields) out.line(depth, 4, "missing_field: ", m);
    for (const Text& s : f.exploration_strategy) out.line(depth, 4, "strategy: ", s);
    render_children(f.children, depth + 1, out);
}

void NodeTemplates::operator()(const PressureEffectDef& p) const {
    out.line(depth, 0, "pressure_effect:");
    if (!p.dynamic.empty()) out.line(depth, 4, "dynamic: ", p.dynamic);
    if (p.target) out.line(depth, 4, "target: ", *p.target);
}

void NodeTemplates::operator()(const UnitCellDef& u) const {
    out.line(depth, 0, "unit_cell:");
    render_children(u.children, depth + 1, out);
}

void NodeTemplates::operator()(const SymmetryDef& s) const {
    out.line(depth, 0, "symmetry:");
    render_children(s.children, depth + 1, out);
}

}  // namespace qev::render
