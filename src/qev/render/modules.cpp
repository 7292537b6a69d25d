// Templates of module definitions, invocations and use blocks.
#include "qev/render/templates.hpp"

namespace qev::render {

// A body pair keyed "_" is a bare line of its value. The module's kind,
// description, trigger and version mark are not written.
void NodeTemplates::operator()(const ModDef& m) const {
    out.line("mod:$", m.name);
    {
        Indent body(out);
        for (const auto& [key, value] : m.body) {
            if (std::string_view(key) == "_") {
                out.line(value);
            } else {
                out.line(key, ": ", value);
            }
        }
    }
    out.empty_line();
}

void NodeTemplates::operator()(const ModInvoke& m) const {
    out.begin_line();
    out.put("$", m.name);
    if (m.method) out.put(".", *m.method);
    if (m.args) out.put("(", *m.args, ")");
    out.end_line();
}

// The entity, source module, source workspace and alias are not written.
void NodeTemplates::operator()(const UseBlock& u) const {
    out.line("use ", u.mod_name, " config:");
    Indent config(out);
    render_pairs(u.config, out);
}

}  // namespace qev::render
