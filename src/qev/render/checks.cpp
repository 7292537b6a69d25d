// Templates of validations, checks, gate definitions, policies, file scopes
// and webhooks.
#include "qev/render/templates.hpp"

namespace qev::render {

namespace {

void meta_list(std::string_view key, const Vec<Text>& items, Output& out) {
    if (items.empty()) return;
    out.begin_line();
    out.put(key, ": ");
    render_list(items, ", ", "", "", out);
    out.end_line();
}

// The attachment meta as key lines: "id: ...", and the lists joined by ", ".
void render_meta(const AttachmentMeta& m, Output& out) {
    if (m.id) out.line("id: ", *m.id);
    meta_list("targets", m.targets, out);
    meta_list("requires", m.requires_, out);
    meta_list("blocks", m.blocks, out);
    meta_list("depends_on", m.depends_on, out);
}

}  // namespace

// The attachment meta lines go before the children.
void NodeTemplates::operator()(const ValidateDef& v) const {
    out.line("validate ", v.name, ":");
    {
        Indent body(out);
        render_meta(v.meta, out);
        render_nodes(v.children, out);
    }
    out.empty_line();
}

// The attachment meta lines follow the body pairs.
void NodeTemplates::operator()(const CheckDef& c) const {
    out.line("check: ", c.name);
    {
        Indent body(out);
        render_pairs(c.body, out);
        render_meta(c.meta, out);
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
