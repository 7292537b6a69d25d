// Templates of validations, checks, gate definitions, policies, file scopes
// and webhooks.
#include "qev/render/templates.hpp"

#include <optional>
#include <string>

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
// ':' at the end of the line: a name that ends in one takes a blank first.
void NodeTemplates::operator()(const ValidateDef& v) const {
    out.line("validate ", v.name, std::string_view(v.name).ends_with(':') ? " :" : ":");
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

namespace {

// Whether the parser reads `line` back into the webhook: it looks up each
// key's first occurrence anywhere in the line.
bool webhook_reads_back(std::string_view line, const Webhook& w) {
    const std::string_view r = parse::rest_after_keyword(parse::strip_comment(line), "webhook:");
    const auto on = parse::after_key(r, "on:");
    const auto url = parse::after_key(r, "url:");
    const auto payload = parse::after_key(r, "payload:");
    return on && parse::extract_pipe_expr(*on) == std::string_view(w.trigger) && url &&
           parse::strip_quotes(parse::first_word(unicode::trim(*url))) == std::string_view(w.url) &&
           (w.payload ? payload && parse::strip_quotes(unicode::trim(*payload)) == std::string_view(*w.payload)
                      : !payload);
}

}  // namespace

// "webhook: on:|trigger| url: "url" payload: "payload""; where a value holds
// another key, the url goes first, so that each key's first occurrence is
// its own (the payload runs to the end of the line).
void NodeTemplates::operator()(const Webhook& w) const {
    // The usual values hold no mark of the line (no quote or bar, no key):
    // the template as it stands.
    const auto plain = [](std::string_view v) {
        return v.find_first_of("\"|") == std::string_view::npos && v.find("on:") == std::string_view::npos &&
               v.find("url:") == std::string_view::npos && v.find("payload:") == std::string_view::npos &&
               unicode::trim(v).size() == v.size();
    };
    if (plain(w.trigger) && plain(w.url) && !w.url.empty() && parse::first_word(w.url).size() == w.url.size() &&
        (!w.payload || plain(*w.payload))) {
        out.begin_line();
        out.put("webhook: on:|", w.trigger, "| url: \"", w.url, "\"");
        if (w.payload) out.put(" payload: \"", *w.payload, "\"");
        out.end_line();
        return;
    }
    const std::string on = "on:|" + std::string(std::string_view(w.trigger)) + "|";
    const std::string url = "url: \"" + std::string(std::string_view(w.url)) + "\"";
    std::string payload;
    if (w.payload) payload = " payload: \"" + std::string(std::string_view(*w.payload)) + "\"";
    std::string line = "webhook: " + on + " " + url + payload;
    if (!webhook_reads_back(line, w)) {
        std::string other = "webhook: " + url + " " + on + payload;
        if (webhook_reads_back(other, w)) line = std::move(other);
    }
    out.line(line);
}

}  // namespace qev::render
