// Entity references, entity definition lines ("define:") with their field
// declarations, mutations, deletions and "## Entity:" blocks.
#include "qev/format/formatter.hpp"

namespace qev::format {

void append_entity_ref(std::string& out, std::string_view entity, const Opt<Text>& mod_scope,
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

std::string format_entity_ref(std::string_view entity, const Opt<Text>& mod_scope,
                              const Opt<Text>& workspace_scope) {
    std::string out;
    append_entity_ref(out, entity, mod_scope, workspace_scope);
    return out;
}

void Formatter::emit_define(const Define& def, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "define:";
    append_entity_ref(out, def.entity, def.mod_scope, def.workspace_scope);
    append_atoms(out, def.atoms);
    if (def.from_scope) {
        out += " from @";
        out.append(std::string_view(*def.from_scope));
    }
    end_line();
    for (const FieldDef& field : def.fields) {
        append_field_def(begin_line(depth + 1), field);
        end_line();
    }
}

void Formatter::emit_mutate(const Mutate& mut, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "mutate:";
    append_entity_ref(out, mut.entity, mut.mod_scope, mut.workspace_scope);
    if (mut.id) {
        out += ':';
        out.append(std::string_view(*mut.id));
    }
    if (mut.gate) {
        out += ' ';
        append_gate(out, *mut.gate);
    }
    end_line();
    // A batch replaces the mutation's own fields, also when it is empty.
    if (!mut.batch) {
        pair_lines(depth + 1, mut.fields);
        return;
    }
    // The parser reads a batch from lines "id: key: value", one per field.
    for (const BatchRecord& record : *mut.batch) {
        for (const auto& [key, value] : record.fields) {
            std::string& out = begin_line(depth + 1);
            out.append(std::string_view(record.id));
            out += ": ";
            out.append(std::string_view(key));
            out += ": ";
            out.append(std::string_view(value));
            end_line();
        }
    }
}

void Formatter::emit_delete(const Delete& del, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "delete:";
    append_entity_ref(out, del.entity, del.mod_scope, del.workspace_scope);
    out += ':';
    out.append(std::string_view(del.id));
    end_line();
}

void Formatter::emit_entity_def(const EntityDef& def, unsigned depth) {
    pair_line(depth, "## Entity", def.name);
    pair_line(depth + 1, "source", def.source);
    pair_line(depth + 1, "namespace", def.namespace_);
    pair_line(depth + 1, "identity", def.identity);
    line(depth + 1, "fields:");
    for (const EntityField& field : def.fields) pair_line(depth + 2, field.name, field.field_type);
}

}  // namespace qev::format
