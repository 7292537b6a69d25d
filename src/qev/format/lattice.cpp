// Lattice blocks, always in their keyword forms: validates, constraint,
// schema, frontier, pressure effect, unit cell and symmetry.
#include "qev/format/formatter.hpp"

namespace qev::format {

void Formatter::emit_lattice_validates(const LatticeValidatesDef& def, unsigned depth) {
    line(depth, "lattice_validates:");
    for (const LatticeArtifactRef& artifact : def.artifacts) {
        pair_line(depth + 1, "artifact", artifact.artifact);
        opt_pair_line(depth + 2, "schema", artifact.schema);
        for (const LatticeCheck& check : artifact.checks) {
            std::string& out = begin_line(depth + 2);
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
    emit_nodes(def.children, depth + 1);
}

void Formatter::emit_lattice_constraint(const LatticeConstraintDef& def, unsigned depth) {
    if (def.constraint_type && !def.constraint_type->empty()) {
        pair_line(depth, "lattice_constraint", *def.constraint_type);
    } else {
        line(depth, "lattice_constraint:");
    }
    pair_line(depth + 1, "rule", def.rule);
    list_line(depth + 1, "applies_to", def.applies_to);
    emit_nodes(def.children, depth + 1);
}

void Formatter::emit_lattice_schema(const LatticeSchemaDef& def, unsigned depth) {
    line(depth, "lattice_schema:");
    for (const LatticeSchemaField& field : def.fields) {
        pair_line(depth + 1, "name", field.name);
        pair_line(depth + 2, "type", field.field_type);
        if (field.required) line(depth + 2, "required: true");
    }
    emit_nodes(def.children, depth + 1);
}

void Formatter::emit_lattice_frontier(const LatticeFrontierDef& def, unsigned depth) {
    line(depth, "lattice_frontier:");
    opt_pair_line(depth + 1, "expected_schema", def.expected_schema);
    for (const Text& field : def.missing_fields) pair_line(depth + 1, "missing_field", field);
    for (const Text& s : def.exploration_strategy) pair_line(depth + 1, "strategy", s);
    emit_nodes(def.children, depth + 1);
}

void Formatter::emit_pressure_effect(const PressureEffectDef& def, unsigned depth) {
    line(depth, "pressure_effect:");
    pair_line(depth + 1, "dynamic", def.dynamic);
    opt_pair_line(depth + 1, "target", def.target);
}

void Formatter::emit_unit_cell(const UnitCellDef& def, unsigned depth) {
    line(depth, "unit_cell:");
    emit_nodes(def.children, depth + 1);
}

void Formatter::emit_symmetry(const SymmetryDef& def, unsigned depth) {
    line(depth, "symmetry:");
    emit_nodes(def.children, depth + 1);
}

}  // namespace qev::format
