// Rule blocks: attachment metadata, validations, checks, gate definitions,
// policies, file scopes and webhooks.
#include "qev/format/writers.hpp"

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
        out += '@';
        out.append(std::string_view(rule.path));
        append_gates(out, rule.gates);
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

void NodeWriters::operator()(const Webhook& hook) const {
    text::OutText& out = f.begin_line();
    out += "webhook: ";
    out.append(std::string_view(hook.trigger));
    out += ' ';
    out.append(std::string_view(hook.url));
    f.end_line();
    Indent sub(f);
    f.opt_pair_line("payload", hook.payload);
}

}  // namespace qev::format
