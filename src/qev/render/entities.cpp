// Templates of the entity operations (define, mutate, delete) and of
// "## Entity:" declarations.
#include <optional>
#include <string>

#include "qev/parse/text_rules.hpp"
#include "qev/render/templates.hpp"
#include "qev/unicode/unicode.hpp"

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

// The atoms stand before the from scope, which the parser reads to the end
// of the line, and before any " from " in the entity's name: the parser
// reads atoms only up to the first one.
void NodeTemplates::operator()(const Define& d) const {
    text::OutText& line = out.begin_line();
    const std::size_t start = line.size();
    out.put("define:");
    std::string_view entity = d.entity;
    // The name's words are joined by one blank, so " from @" in it would be
    // read as the from mark: it goes out with two blanks before the '@'.
    std::string spaced;
    if (entity.find(" from @") != std::string_view::npos) {
        for (std::size_t at = 0;;) {
            const std::size_t next = entity.find(" from @", at);
            spaced += entity.substr(at, next - at);
            if (next == std::string_view::npos) break;
            spaced += " from  @";
            at = next + 7;
        }
        entity = spaced;
    }
    std::size_t from = d.atoms.empty() ? std::string_view::npos : entity.find(" from ");
    if (!d.atoms.empty() && from == std::string_view::npos && entity.ends_with(" from")) from = entity.size() - 5;
    const std::size_t ref = line.size();
    put_entity_ref(entity.substr(0, from), d.mod_scope, d.workspace_scope, out);
    // An entity that spells a scope itself ("workspace:w.@E") would be read
    // as that scope and an entity; after "@ " it is read as the entity.
    if (!d.mod_scope && !d.workspace_scope && entity.find(".@") != std::string_view::npos) {
        const parse::EntityScope read = parse::extract_entity_scope(std::string_view(line).substr(ref));
        if (read.mod_scope || read.workspace_scope) line.insert(ref + 1, 1, ' ');
    }
    for (const Atom& a : d.atoms) render_atom(a, out);
    if (from != std::string_view::npos) out.put(entity.substr(from));
    if (d.from_scope) out.put(" from ", *d.from_scope);
    // A comment mark in the entity that a quote or bar of a dropped atom
    // protected (an atom after " from " is not read): such an atom goes back
    // after the first " from ".
    const std::string_view written = std::string_view(line).substr(start);
    if (written.find("//") != std::string_view::npos && parse::strip_comment(written).size() != written.size()) {
        if (std::optional<std::string> other = parse::ReadBack().define_with_guard(written, d)) {
            line.resize(start);
            out.put(*other);
        }
    }
    out.end_line();
    {
        Indent body(out);
        for (const FieldDef& f : d.fields) {
            out.begin_line();
            render_field_def(f, out);
            out.end_line();
        }
    }
    out.empty_line();
}

// A present batch (even an empty one) replaces the field lines: one line
// "id:key:value" per pair of each record. The gate closes the header line,
// with nothing between it and the entity or id (the parser keeps a blank
// before it in the entity).
void NodeTemplates::operator()(const Mutate& m) const {
    out.begin_line();
    out.put("mutate:");
    put_entity_ref(m.entity, m.mod_scope, m.workspace_scope, out);
    if (m.id) out.put(":", *m.id);
    // An entity that ends in white space keeps it before a gate, or before
    // a colon with no id after it; the line's end would lose it.
    const bool open_end = unicode::trim_end(m.entity).size() != m.entity.size();
    if (open_end && !m.id && !m.gate) out.put(":");
    if (m.gate) {
        out.put("{", m.gate->name);
        if (m.gate->body) out.put(" ", *m.gate->body);
        out.put("}");
    }
    out.end_line();
    {
        Indent body(out);
        if (m.batch) {
            for (const BatchRecord& r : *m.batch)
                for (const auto& [key, value] : r.fields) out.line(r.id, ":", key, ":", value);
        } else {
            render_pairs(m.fields, out);
        }
    }
    out.empty_line();
}

void NodeTemplates::operator()(const Delete& d) const {
    out.begin_line();
    out.put("delete:");
    put_entity_ref(d.entity, d.mod_scope, d.workspace_scope, out);
    out.put(":", d.id);
    out.end_line();
}

// Key lines one step in, all three always; field entries a step further.
void NodeTemplates::operator()(const EntityDef& e) const {
    out.line("## Entity: ", e.name);
    Indent keys(out, kStep);
    out.line("source: ", e.source);
    out.line("namespace: ", e.namespace_);
    out.line("identity: ", e.identity);
    if (e.fields.empty()) return;
    out.line("fields:");
    Indent entries(out, kStep);
    for (const EntityField& f : e.fields) out.line("- ", f.name, ": ", f.field_type);
}

}  // namespace qev::render
