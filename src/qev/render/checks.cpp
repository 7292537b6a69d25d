// Templates of validations, checks, gate definitions, policies, file scopes
// and webhooks.
#include "qev/render/templates.hpp"

namespace qev::render {

// The attachment meta is not written.
void NodeTemplates::operator()(const ValidateDef& v) const {
    out.line("validate ", v.name, ":");
    render_children(v.children, out);
    out.empty_line();
}

// The attachment meta is not written.
void NodeTemplates::operator()(const CheckDef& c) const {
    out.line("check: ", c.name);
    {
        Indent body(out);
        render_pairs(c.body, out);
    }
    out.empty_line();
}

void NodeTemplates::operator()(const GateDef& g) const {
    out.line("gate:", g.name);
    render_children(g.children, out);
}

// Unlike the gates of tasks, issues and comments, a rule's gates keep their
// bodies: "{name body}", one after the other.
void NodeTemplates::operator()(const PolicyDef& p) const {
    out.line("policy:");
    Indent rules(out);
    for (const PolicyRule& r : p.rules) {
        out.begin_line();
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
    out.line("files:");
    Indent paths(out);
    for (const Text& path : f.paths) out.line("@", path);
}

void NodeTemplates::operator()(const Webhook& w) const {
    out.begin_line();
    out.put("webhook: on:|", w.trigger, "| url: \"", w.url, "\"");
    if (w.payload) out.put(" payload: \"", *w.payload, "\"");
    out.end_line();
}

}  // namespace qev::render
