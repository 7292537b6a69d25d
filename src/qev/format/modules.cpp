// Module definitions, module invocations and use blocks.
#include "qev/format/writers.hpp"

namespace qev::format {

void NodeWriters::operator()(const ModDef& def) const {
    std::string& out = f.begin_line();
    append_after_keyword(out, "mod:$", def.name);
    if (def.versioned) out += "@versioned";
    f.end_line();
    Indent sub(f);
    // The parser takes kind, description and trigger from the body pairs and
    // keeps the pairs too: a key that the body holds is written once, there.
    auto in_body = [&](std::string_view key) {
        for (const auto& pair : def.body)
            if (std::string_view(pair.first) == key) return true;
        return false;
    };
    if (!in_body("kind")) f.opt_pair_line("kind", def.kind);
    if (!in_body("description")) f.opt_pair_line("description", def.description);
    if (def.trigger && !in_body("trigger")) {  // written whenever present, also when empty
        std::string& l = f.begin_line();
        l += "trigger: ";
        append_joined(l, *def.trigger, ", ");
        f.end_line();
    }
    // A body line without ':' is kept as the pair ("_", line); it goes out
    // as the bare line again (a value `"""` after a key would open a
    // multi-line value).
    for (const auto& [key, value] : def.body) {
        const std::string_view v = value;
        if (std::string_view(key) == "_" && !v.empty() && v.find(':') == std::string_view::npos) {
            f.line(v);
        } else {
            f.pair_line(key, v);
        }
    }
}

void NodeWriters::operator()(const ModInvoke& inv) const {
    std::string& out = f.begin_line();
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
    f.end_line();
}

void NodeWriters::operator()(const UseBlock& use) const {
    // The alias is written only together with an entity; the module and
    // workspace the entity comes from are already part of the module name.
    // A use line without " from " gives an entity that the module name
    // already holds: that line is written as it stood.
    const std::string_view mod_name = use.mod_name;
    const bool entity_named_alone = use.entity && !use.alias && mod_name.starts_with('@') &&
                                    mod_name.substr(1) == std::string_view(*use.entity);
    std::string& out = f.begin_line();
    out += "use ";
    if (use.entity && !entity_named_alone) {
        out += '@';
        out.append(std::string_view(*use.entity));
        out += " from ";
        out.append(mod_name);
        if (use.alias) {
            out += " as @";
            out.append(std::string_view(*use.alias));
        }
    } else {
        out.append(mod_name);
    }
    f.end_line();
    Indent sub(f);
    f.pair_lines(use.config);
}

}  // namespace qev::format
