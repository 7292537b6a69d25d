// Lattice blocks in their keyword forms (validates, constraint, schema,
// frontier, pressure effect, unit cell and symmetry), and in their heading
// forms where a value reads back only there. The parser reads a lattice body
// only four columns deeper than its keyword line, so the body (key lines and
// children) stands two levels below the keyword.
#include "qev/format/writers.hpp"

namespace qev::format {

namespace {

// The indentation of a lattice body: two levels below the keyword line.
constexpr unsigned kBodyLevels = 2;

// "applies_to: a, b". An empty first item, which the parser drops, keeps a
// first item that starts with '=' from making the line a variable.
void applies_to_line(Formatter& f, const Vec<Text>& items) {
    text::OutText& out = f.begin_line();
    out += "applies_to: ";
    if (!items.empty() && reads_as_variable("applies_to", items[0])) out += ", ";
    append_joined(out, items, ", ");
    f.end_line();
}

}  // namespace

void NodeWriters::operator()(const LatticeValidatesDef& def) const {
    f.line("lattice_validates:");
    Indent body(f, kBodyLevels);
    // A "schema:" line after an artifact belongs to it; such a line is a child
    // only when it stood before the first artifact, so then the children go
    // first.
    bool children_first = false;
    for (const Node& child : def.children)
        if (const Prose* p = child.get<Prose>(); p && std::string_view(p->text).starts_with("schema:"))
            children_first = true;
    if (children_first) f.nodes(def.children);
    for (const LatticeArtifactRef& artifact : def.artifacts) {
        // The list mark keeps a line whose value starts with '=' from
        // reading as a variable.
        const bool marked = reads_as_variable("artifact", artifact.artifact);
        f.pair_line(marked ? "- artifact" : "artifact", artifact.artifact);
        Indent sub(f);
        f.opt_pair_line("schema", artifact.schema);
        for (const LatticeCheck& check : artifact.checks) {
            text::OutText& out = f.begin_line();
            out += "check: ";
            out.append(std::string_view(check.field));
            out += check.required ? " required: true" : " required: false";
            if (check.min_items) {
                out += " min_items: ";
                append_uint(out, *check.min_items);
            }
            f.end_line();
        }
    }
    if (!children_first) f.nodes(def.children);
}

void NodeWriters::operator()(const LatticeConstraintDef& def) const {
    if (!def.constraint_type && reads_as_variable("rule", def.rule)) {
        // Such a rule was read by the heading form from a child line
        // "rule : = ...", which stays among the children and gives it again.
        // The targets follow the children, also when empty: the last line of
        // a key wins.
        f.line("## Constraint");
        Indent body(f);
        f.nodes(def.children);
        applies_to_line(f, def.applies_to);
        return;
    }
    if (def.constraint_type && !def.constraint_type->empty()) {
        f.pair_line("lattice_constraint", *def.constraint_type);
    } else {
        f.line("lattice_constraint:");
    }
    Indent body(f, kBodyLevels);
    f.pair_line("rule", def.rule);
    if (!def.applies_to.empty()) applies_to_line(f, def.applies_to);
    f.nodes(def.children);
}

void NodeWriters::operator()(const LatticeSchemaDef& def) const {
    f.line("lattice_schema:");
    Indent body(f, kBodyLevels);
    for (const LatticeSchemaField& field : def.fields) {
        f.pair_line("name", field.name);
        Indent sub(f);
        f.pair_line("type", field.field_type);
        if (field.required) f.line("required: true");
    }
    f.nodes(def.children);
}

void NodeWriters::operator()(const LatticeFrontierDef& def) const {
    f.line("lattice_frontier:");
    Indent body(f, kBodyLevels);
    f.opt_pair_line("expected_schema", def.expected_schema);
    for (const Text& field : def.missing_fields) f.pair_line("missing_field", field);
    for (const Text& s : def.exploration_strategy) f.pair_line("strategy", s);
    f.nodes(def.children);
}

void NodeWriters::operator()(const PressureEffectDef& def) const {
    if (reads_as_variable("dynamic", def.dynamic) ||
        (def.target && reads_as_variable("target", *def.target))) {
        // The keyword form matches "dynamic:" and "target:" as written, so
        // only the heading form, which reads "key : value" too, holds such
        // a value.
        f.line("## Pressure Effect");
        Indent body(f);
        f.prose_pair_line("dynamic", def.dynamic);
        if (def.target) f.prose_pair_line("target", *def.target);
        return;
    }
    f.line("pressure_effect:");
    Indent body(f, kBodyLevels);
    f.pair_line("dynamic", def.dynamic);
    f.opt_pair_line("target", def.target);
}

void NodeWriters::operator()(const UnitCellDef& def) const {
    f.line("unit_cell:");
    Indent body(f, kBodyLevels);
    f.nodes(def.children);
}

void NodeWriters::operator()(const SymmetryDef& def) const {
    f.line("symmetry:");
    Indent body(f, kBodyLevels);
    f.nodes(def.children);
}

}  // namespace qev::format
