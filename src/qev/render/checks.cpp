// Templates of validations, checks, gate definitions, policies, file scopes
// and webhooks.
#include "qev/render/templates.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::render {

namespace {

void meta_list(std::string_view key, const Vec<Text>& items, Output& out) {
    if (items.empty()) return;
    out.begin_line();
    // "key: =..." would be a variable line.
    out.put(key, std::string_view(items.front()).starts_with('=') ? " : " : ": ");
    render_list(items, ", ", "", "", out);
    out.end_line();
}

// The attachment meta as key lines: "id: ...", and the lists joined by ", ".
void render_meta(const AttachmentMeta& m, Output& out) {
    if (m.id) render_key_line("id", *m.id, out);
    meta_list("targets", m.targets, out);
    meta_list("requires", m.requires_, out);
    meta_list("blocks", m.blocks, out);
    meta_list("depends_on", m.depends_on, out);
}

}  // namespace

// The attachment meta lines go before the children. The parser cuts every
// ':' at the end of the line, and every "validate " at its start: a name that
// ends in one takes a blank first, one that begins with the keyword a blank
// before it.
void NodeTemplates::operator()(const ValidateDef& v) const {
    const std::string_view name = v.name;
    out.line(name.starts_with("validate ") ? "validate  " : "validate ", name, name.ends_with(':') ? " :" : ":");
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
    out.begin_line();
    put_keyword("gate:", g.name, out, "name");
    out.end_line();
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

// "webhook: on:|trigger| url: "url" payload: "payload""; where a value holds
// a key or the line's marks, the first of the other spellings that reads
// back.
void NodeTemplates::operator()(const Webhook& w) const {
    // The usual values hold no mark of the line (no quote or bar, no key):
    // the template as it stands.
    const auto plain = [](std::string_view v) {
        return v.find_first_of("\"|") == std::string_view::npos && v.find("on:") == std::string_view::npos &&
               v.find("url:") == std::string_view::npos && v.find("payload:") == std::string_view::npos &&
               unicode::trim(v).size() == v.size();
    };
    const bool usual = plain(w.trigger) && plain(w.url) && !w.url.empty() &&
                       parse::first_word(w.url).size() == w.url.size() && (!w.payload || plain(*w.payload));
    if (!usual) {
        if (std::optional<std::string> line = parse::ReadBack().webhook_line(w, false)) return out.line(*line);
    }
    out.begin_line();
    out.put("webhook: on:|", w.trigger, "| url: \"", w.url, "\"");
    if (w.payload) out.put(" payload: \"", *w.payload, "\"");
    out.end_line();
}

}  // namespace qev::render
