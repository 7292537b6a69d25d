// Templates of the entity operations (define, mutate, delete) and of
// "## Entity:" declarations.
#include "qev/render/templates.hpp"

namespace qev::render {

namespace {

// The entity with its scope: "$mod.@Entity", "@workspace:ws.@Entity" or
// "@Entity". With both scopes only the module scope is written.
void put_entity_ref(std::string_view entity, const Opt<Text>& mod_scope,
                    const Opt<Text>& workspace_scope, Output& out) {
    if (mod_scope) {
        out.put("$", *mod_scope, ".@", entity);
    } else if (workspace_scope) {
        out.put("@workspace:", *workspace_scope, ".@", entity);
    } else {
        out.put("@", entity);
    }
}

}  // namespace

// The from scope stands before the atoms.
void NodeTemplates::operator()(const Define& d) const {
    out.start_line(depth);
    out.put("define:");
    put_entity_ref(d.entity, d.mod_scope, d.workspace_scope, out);
    if (d.from_scope) out.put(" from ", *d.from_scope);
    for (const Atom& a : d.atoms) render_atom(a, out);
    out.end_line();
    for (const FieldDef& f : d.fields) {
        out.start_line(depth, 4);
        render_field_def(f, out);
        out.end_line();
    }
    out.empty_line();
}

// A present batch (even an empty one) replaces the field lines: one line
// "id:key:value" per pair of each record. The gate is not written.
void NodeTemplates::operator()(const Mutate& m) const {
    out.start_line(depth);
    out.put("mutate:");
    put_entity_ref(m.entity, m.mod_scope, m.workspace_scope, out);
    if (m.id) out.put(":", *m.id);
    out.end_line();
    if (m.batch) {
        for (const BatchRecord& r : *m.batch)
            for (const auto& [key, value] : r.fields) out.line(depth, 4, r.id, ":", key, ":", value);
    } else {
        render_pairs(m.fields, depth, out);
    }
    out.empty_line();
}

void NodeTemplates::operator()(const Delete& d) const {
    out.start_line(depth);
    out.put("delete:");
    put_entity_ref(d.entity, d.mod_scope, d.workspace_scope, out);
    out.put(":", d.id);
    out.end_line();
}

// Key lines at two blanks, all three always; field entries at four.
void NodeTemplates::operator()(const EntityDef& e) const {
    out.line(depth, 0, "## Entity: ", e.name);
    out.line(depth, 2, "source: ", e.source);
    out.line(depth, 2, "namespace: ", e.namespace_);
    out.line(depth, 2, "identity: ", e.identity);
    if (e.fields.empty()) return;
    out.line(depth, 2, "fields:");
    for (const EntityField& f : e.fields) out.line(depth, 4, "- ", f.name, ": ", f.field_type);
}

}  // namespace qev::render
