// Templates of validations, checks, gate definitions, policies, file scopes
// and webhooks.
#include "qev/render/templates.hpp"

namespace qev::render {

// The attachment meta is not written.
void NodeTemplates::operator()(const ValidateDef& v) const {
    out.line(depth, 0, "validate ", v.name, ":");
    render_children(v.children, depth + 1, out);
    out.empty_line();
}

// The attachment meta is not written.
void NodeTemplates::operator()(const CheckDef& c) const {
    out.line(depth, 0, "check: ", c.name);
    render_pairs(c.body, depth, out);
    out.empty_line();
}

void NodeTemplates::operator()(const GateDef& g) const {
    out.line(depth, 0, "gate:", g.name);
    render_children(g.children, depth + 1, out);
}

// Unlike the gates of tasks, issues and comments, a rule's gates keep their
// bodies: "{name body}", one after the other.
void NodeTemplates::operator()(const PolicyDef& p) const {
    out.line(depth, 0, "policy:");
    for (const PolicyRule& r : p.rules) {
        out.start_line(depth, 4);
        out.put("@", r.path);
        if (!r.gates.empty()) {
            out.put(": ");
            for (const Gate& g : r.gates) {
                out.put("{", g.name);
                if (g.body) out.put(" ", *g.body);
                out.put("}");
            }
        }
        out.end_line();
    }
}

void NodeTemplates::operator()(const FilesDef& f) const {
    out.line(depth, 0, "files:");
    for (const Text& path : f.paths) out.line(depth, 4, "@", path);
}

void NodeTemplates::operator()(const Webhook& w) const {
    out.start_line(depth);
    out.put("webhook: on:|", w.trigger, "| url: \"", w.url, "\"");
    if (w.payload) out.put(" payload: \"", *w.payload, "\"");
    out.end_line();
}

}  // namespace qev::render
