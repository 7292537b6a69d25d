// Entity references, entity definition lines ("define:") with their field
// declarations, mutations, deletions and "## Entity:" blocks.
#include <optional>
#include <string>

#include "qev/describe.hpp"
#include "qev/format/readback.hpp"
#include "qev/format/writers.hpp"
#include "qev/parse/text_rules.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::format {

void append_entity_ref(text::OutText& out, std::string_view entity, const Opt<Text>& mod_scope,
                       const Opt<Text>& workspace_scope) {
    if (workspace_scope) {
        out += "@workspace:";
        out.append(std::string_view(*workspace_scope));
        out += '.';
    } else if (mod_scope) {
        out += '$';
        out.append(std::string_view(*mod_scope));
        out += '.';
    }
    out += '@';
    out.append(entity);
}

void NodeWriters::operator()(const Define& def) const {
    text::OutText& out = f.begin_line();
    out += "define:";
    const std::size_t header = out.size();
    // The name's words are joined by one blank, so " from @" in it would be
    // read as the from mark: it goes out with two blanks before the '@',
    // which the parser joins back into one.
    std::string spaced;
    std::string_view entity = def.entity;
    if (entity.find(" from @") != std::string_view::npos) {
        for (std::size_t start = 0;;) {
            const std::size_t at = entity.find(" from @", start);
            spaced.append(entity.substr(start, at - start));
            if (at == std::string_view::npos) break;
            spaced += " from  @";
            start = at + 7;
        }
        entity = spaced;
    }
    append_entity_ref(out, entity, def.mod_scope, def.workspace_scope);
    // The atoms end at the word "from" (the words after it are never atoms):
    // for an entity that holds that word they go before it, where the parser
    // still takes them (the name is its words that are not atoms).
    std::size_t from = std::string_view::npos;
    if (!def.atoms.empty()) {
        from = entity.find(" from ");
        if (from == std::string_view::npos && entity.ends_with(" from")) from = entity.size() - 5;
    }
    if (from == std::string_view::npos) {
        append_atoms(out, def.atoms);
    } else {
        text::OutText atoms;
        append_atoms(atoms, def.atoms);
        out.insert(out.size() - entity.size() + from, atoms);
    }
    // The parser keeps the '@' at the start of a from scope: the scope goes
    // after " from " as stored (after " from @" when it lacks its '@').
    if (def.from_scope) {
        out += def.from_scope->starts_with('@') ? " from " : " from @";
        out.append(std::string_view(*def.from_scope));
    }
    // An entity that spells a scope itself ("workspace:w.@E") would be read
    // as that scope and an entity; after "@ " it is read as the entity.
    if (!def.mod_scope && !def.workspace_scope) {
        const parse::EntityScope read = parse::extract_entity_scope(std::string_view(out).substr(header));
        if (read.mod_scope || read.workspace_scope) out.insert(header + 1, 1, ' ');
    }
    // A comment mark in the entity that a quote or bar of a dropped atom
    // protected (an atom after " from " is not read): such an atom goes back
    // after the first " from ".
    const std::string_view line = std::string_view(out).substr(header - 7);
    if (line.find("//") != std::string_view::npos && parse::strip_comment(line).size() != line.size()) {
        if (std::optional<std::string> other = ReadBack().define_with_guard(line, def)) {
            out.resize(header - 7);
            out += *other;
        }
    }
    f.end_line();
    Indent sub(f);
    for (const FieldDef& field : def.fields) {
        append_field_def(f.begin_line(), field);
        f.end_line();
    }
}

void NodeWriters::operator()(const Mutate& mut) const {
    text::OutText& out = f.begin_line();
    out += "mutate:";
    append_entity_ref(out, mut.entity, mut.mod_scope, mut.workspace_scope);
    if (mut.id) {
        out += ':';
        out.append(std::string_view(*mut.id));
    } else if (!mut.gate && unicode::trimmed_end(mut.entity) != mut.entity.size()) {
        // Blanks at the end of the entity would end the line: an empty id
        // (read as none) keeps them.
        out += ':';
    }
    // The parser keeps the blanks before the gate at the end of the entity
    // (of "mutate:@Task {ok}" the entity is "Task "), so they are written
    // with it and no blank is added; an id is trimmed, so one goes after it.
    if (mut.gate) {
        if (mut.id) out += ' ';
        append_gate(out, *mut.gate);
    }
    f.end_line();
    Indent sub(f);
    // A batch replaces the mutation's own fields, also when it is empty.
    if (!mut.batch) {
        f.pair_lines(mut.fields);
        return;
    }
    // The parser reads a batch from lines "id: key: value", one per field.
    for (const BatchRecord& record : *mut.batch) {
        for (const auto& [key, value] : record.fields) {
            text::OutText& line = f.begin_line();
            line.append(std::string_view(record.id));
            line += ": ";
            line.append(std::string_view(key));
            line += ": ";
            line.append(std::string_view(value));
            f.end_line();
        }
    }
}

void NodeWriters::operator()(const Delete& del) const {
    text::OutText& out = f.begin_line();
    out += "delete:";
    append_entity_ref(out, del.entity, del.mod_scope, del.workspace_scope);
    out += ':';
    out.append(std::string_view(del.id));
    f.end_line();
}

void NodeWriters::operator()(const EntityDef& def) const {
    f.pair_line("## Entity", def.name);
    Indent sub(f);
    f.pair_line("source", def.source);
    f.pair_line("namespace", def.namespace_);
    f.pair_line("identity", def.identity);
    f.line("fields:");
    Indent field_lines(f);
    // The parser drops the '-' marks at the start of a field line and skips
    // a line that is exactly "fields:", so a name that starts with '-', and a
    // field "fields" without a type, go out behind one such mark.
    for (const EntityField& field : def.fields) {
        const std::string_view name = field.name;
        text::OutText& out = f.begin_line();
        if (name.starts_with('-') || (name == "fields" && unicode::trim(field.field_type).empty()))
            out += "- ";
        out.append(name);
        out += ": ";
        out.append(std::string_view(field.field_type));
        f.end_line();
    }
}

}  // namespace qev::format
