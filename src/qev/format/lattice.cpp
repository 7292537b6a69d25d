// Lattice blocks, always in their keyword forms: validates, constraint,
// schema, frontier, pressure effect, unit cell and symmetry. The parser reads
// a lattice body only four columns deeper than its keyword line, so the body
// (key lines and children) stands two levels below the keyword.
#include "qev/format/formatter.hpp"

namespace qev::format {

void Formatter::emit_lattice_validates(const LatticeValidatesDef& def, unsigned depth) {
    line(depth, "lattice_validates:");
    // A "schema:" line after an artifact belongs to it; such a line is a child
    // only when it stood before the first artifact, so then the children go
    // first.
    bool children_first = false;
    for (const Node& child : def.children)
        if (const Prose* p = child.get<Prose>(); p && std::string_view(p->text).starts_with("schema:"))
            children_first = true;
    if (children_first) emit_nodes(def.children, depth + 2);
    for (const LatticeArtifactRef& artifact : def.artifacts) {
        pair_line(depth + 2, "artifact", artifact.artifact);
        opt_pair_line(depth + 3, "schema", artifact.schema);
        for (const LatticeCheck& check : artifact.checks) {
            std::string& out = begin_line(depth + 3);
            out += "check: ";
            out.append(std::string_view(check.field));
            out += check.required ? " required: true" : " required: false";
            if (check.min_items) {
                out += " min_items: ";
                append_uint(out, *check.min_items);
            }
            end_line();
        }
    }
    if (!children_first) emit_nodes(def.children, depth + 2);
}

void Formatter::emit_lattice_constraint(const LatticeConstraintDef& def, unsigned depth) {
    if (def.constraint_type && !def.constraint_type->empty()) {
        pair_line(depth, "lattice_constraint", *def.constraint_type);
    } else {
        line(depth, "lattice_constraint:");
    }
    pair_line(depth + 2, "rule", def.rule);
    list_line(depth + 2, "applies_to", def.applies_to);
    emit_nodes(def.children, depth + 2);
}

void Formatter::emit_lattice_schema(const LatticeSchemaDef& def, unsigned depth) {
    line(depth, "lattice_schema:");
    for (const LatticeSchemaField& field : def.fields) {
        pair_line(depth + 2, "name", field.name);
        pair_line(depth + 3, "type", field.field_type);
        if (field.required) line(depth + 3, "required: true");
    }
    emit_nodes(def.children, depth + 2);
}

void Formatter::emit_lattice_frontier(const LatticeFrontierDef& def, unsigned depth) {
    line(depth, "lattice_frontier:");
    opt_pair_line(depth + 2, "expected_schema", def.expected_schema);
    for (const Text& field : def.missing_fields) pair_line(depth + 2, "missing_field", field);
    for (const Text& s : def.exploration_strategy) pair_line(depth + 2, "strategy", s);
    emit_nodes(def.children, depth + 2);
}

void Formatter::emit_pressure_effect(const PressureEffectDef& def, unsigned depth) {
    line(depth, "pressure_effect:");
    pair_line(depth + 2, "dynamic", def.dynamic);
    opt_pair_line(depth + 2, "target", def.target);
}

void Formatter::emit_unit_cell(const UnitCellDef& def, unsigned depth) {
    line(depth, "unit_cell:");
    emit_nodes(def.children, depth + 2);
}

void Formatter::emit_symmetry(const SymmetryDef& def, unsigned depth) {
    line(depth, "symmetry:");
    emit_nodes(def.children, depth + 2);
}

}  // namespace qev::format
