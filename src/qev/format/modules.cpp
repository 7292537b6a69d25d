// Module definitions, module invocations and use blocks.
#include "qev/format/formatter.hpp"

namespace qev::format {

void Formatter::emit_mod_def(const ModDef& def, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "mod:$";
    out.append(std::string_view(def.name));
    if (def.versioned) out += "@versioned";
    end_line();
    const unsigned d = depth + 1;
    // The parser takes kind, description and trigger from the body pairs and
    // keeps the pairs too: a key that the body holds is written once, there.
    auto in_body = [&](std::string_view key) {
        for (const auto& pair : def.body)
            if (std::string_view(pair.first) == key) return true;
        return false;
    };
    if (!in_body("kind")) opt_pair_line(d, "kind", def.kind);
    if (!in_body("description")) opt_pair_line(d, "description", def.description);
    if (def.trigger && !in_body("trigger")) {  // written whenever present, also when empty
        std::string& l = begin_line(d);
        l += "trigger: ";
        append_joined(l, *def.trigger, ", ");
        end_line();
    }
    pair_lines(d, def.body);
}

void Formatter::emit_mod_invoke(const ModInvoke& inv, unsigned depth) {
    std::string& out = begin_line(depth);
    out += '$';
    out.append(std::string_view(inv.name));
    if (inv.method) {
        out += '.';
        out.append(std::string_view(*inv.method));
    }
    if (inv.args) {
        out += '(';
        out.append(std::string_view(*inv.args));
        out += ')';
    }
    end_line();
}

void Formatter::emit_use_block(const UseBlock& use, unsigned depth) {
    // The alias is written only together with an entity; the module and
    // workspace the entity comes from are already part of the module name.
    std::string& out = begin_line(depth);
    out += "use ";
    const bool entity_named_alone = use.entity && !use.alias &&
                                    std::string_view(use.mod_name).starts_with('@') &&
                                    std::string_view(use.mod_name).substr(1) == std::string_view(*use.entity);
    if (use.entity && !entity_named_alone) {
        out += '@';
        out.append(std::string_view(*use.entity));
        out += " from ";
        out.append(std::string_view(use.mod_name));
        if (use.alias) {
            out += " as @";
            out.append(std::string_view(*use.alias));
        }
    } else {
        out.append(std::string_view(use.mod_name));
    }
    end_line();
    pair_lines(depth + 1, use.config);
}

}  // namespace qev::format
