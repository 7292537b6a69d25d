// Rule blocks: attachment metadata, validations, checks, gate definitions,
// policies, file scopes and webhooks.
#include <string>
#include <vector>

#include "qev/describe.hpp"
#include "qev/format/readback.hpp"
#include "qev/format/writers.hpp"
#include "qev/parse/parser.hpp"

namespace qev::format {

void emit_attachment_meta_lines(Formatter& f, const AttachmentMeta& meta, MetaLines lines) {
    // A validation reads these lines from its running-text children, a check
    // from its raw body lines.
    const bool prose = lines == MetaLines::Prose;
    auto list = [&](std::string_view key, const Vec<Text>& items) {
        prose ? f.prose_list_line(key, items) : f.list_line(key, items);
    };
    if (meta.id) prose ? f.prose_pair_line("id", *meta.id) : f.pair_line("id", *meta.id);
    list("targets", meta.targets);
    list("requires", meta.requires_);
    list("blocks", meta.blocks);
    list("depends_on", meta.depends_on);
}

void NodeWriters::operator()(const ValidateDef& validate) const {
    text::OutText& out = f.begin_line();
    out += "validate ";
    // The parser drops every "validate " at the start: a name that begins
    // with one follows a second blank, which the parser trims after them.
    if (validate.name.starts_with("validate ")) out += ' ';
    out.append(std::string_view(validate.name));
    // The parser drops every colon at the end of the line: a name that ends
    // in one keeps it behind a blank, which the parser trims.
    out += validate.name.ends_with(':') ? " :" : ":";
    f.end_line();
    Indent sub(f);
    emit_attachment_meta_lines(f, validate.meta, MetaLines::Prose);
    f.nodes(validate.children);
}

void NodeWriters::operator()(const CheckDef& check) const {
    f.pair_line("check", check.name);
    Indent sub(f);
    emit_attachment_meta_lines(f, check.meta, MetaLines::Raw);
    f.pair_lines(check.body);
}

void NodeWriters::operator()(const GateDef& gate) const {
    f.pair_line("gate", gate.name);
    f.children(gate.children);
}

void NodeWriters::operator()(const PolicyDef& policy) const {
    f.line("policy:");
    Indent sub(f);
    for (const PolicyRule& rule : policy.rules) {
        text::OutText& out = f.begin_line();
        const std::size_t start = out.size();
        out += '@';
        out.append(std::string_view(rule.path));
        // The parser reads a rule's gates only after a colon behind the path.
        // Text between the colon and the gates is not read: where a quote or
        // bar of the path or of a gate would leave a comment mark of a gate
        // unprotected, a bar or quote there keeps it.
        if (!rule.gates.empty()) {
            out += ':';
            const std::size_t colon = out.size();
            append_gates(out, rule.gates);
            const std::string_view line = std::string_view(out).substr(start);
            if (line.find("//") != std::string_view::npos && parse::strip_comment(line).size() != line.size()) {
                for (std::string_view mark : {" |", " \""}) {
                    out.resize(colon);
                    out += mark;
                    append_gates(out, rule.gates);
                    const std::string_view other = std::string_view(out).substr(start);
                    if (parse::strip_comment(other).size() == other.size() &&
                        gates_read_back(std::string_view(out).substr(colon), rule.gates))
                        break;
                    if (mark == " \"") {
                        out.resize(colon);
                        append_gates(out, rule.gates);
                    }
                }
            }
        }
        f.end_line();
    }
}

void NodeWriters::operator()(const FilesDef& files) const {
    f.line("files:");
    Indent sub(f);
    for (const Text& path : files.paths) {
        text::OutText& out = f.begin_line();
        out += '@';
        out.append(std::string_view(path));
        f.end_line();
    }
}

std::optional<std::string> webhook_line(const Webhook& hook) { return ReadBack().webhook_line(hook, true); }

namespace {

// Values without the keys, quotes and bars read back in the plainest
// spelling.
bool plain_webhook_value(std::string_view v) {
    bool colon = false;
    for (const char c : v) {
        if (c == '"' || c == '|') return false;
        colon = colon || c == ':';
    }
    return !colon || (v.find("on:") == std::string_view::npos && v.find("url:") == std::string_view::npos &&
                      v.find("payload:") == std::string_view::npos);
}

bool plain_webhook(const Webhook& hook) {
    return plain_webhook_value(hook.trigger) && plain_webhook_value(hook.url) &&
           (!hook.payload || plain_webhook_value(*hook.payload));
}

}  // namespace

void NodeWriters::operator()(const Webhook& hook) const {
    if (plain_webhook(hook)) {
        text::OutText& out = f.begin_line();
        out += "webhook:";
        if (!hook.trigger.empty()) {
            out += " on:|";
            out.append(std::string_view(hook.trigger));
            out += '|';
        }
        if (!hook.url.empty()) {
            out += " url: \"";
            out.append(std::string_view(hook.url));
            out += '"';
        }
        if (hook.payload) {
            out += " payload: \"";
            out.append(std::string_view(*hook.payload));
            out += '"';
        }
        f.end_line();
        return;
    }
    if (std::optional<std::string> line = webhook_line(hook)) return f.line(*line);
    f.line(parse::webhook_spellings(hook, true).front());
}

}  // namespace qev::format
