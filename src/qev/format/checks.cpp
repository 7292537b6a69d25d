// Rule blocks: attachment metadata, validations, checks, gate definitions,
// policies, file scopes and webhooks.
#include "qev/format/formatter.hpp"

namespace qev::format {

void emit_attachment_meta_lines(Formatter& f, const AttachmentMeta& meta, unsigned depth) {
    f.opt_pair_line(depth, "id", meta.id);
    f.list_line(depth, "targets", meta.targets);
    f.list_line(depth, "requires", meta.requires_);
    f.list_line(depth, "blocks", meta.blocks);
    f.list_line(depth, "depends_on", meta.depends_on);
}

void Formatter::emit_validate(const ValidateDef& validate, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "validate ";
    out.append(std::string_view(validate.name));
    out += ':';
    end_line();
    emit_attachment_meta_lines(*this, validate.meta, depth + 1);
    emit_nodes(validate.children, depth + 1);
}

void Formatter::emit_check(const CheckDef& check, unsigned depth) {
    pair_line(depth, "check", check.name);
    emit_attachment_meta_lines(*this, check.meta, depth + 1);
    pair_lines(depth + 1, check.body);
}

void Formatter::emit_gate_def(const GateDef& gate, unsigned depth) {
    pair_line(depth, "gate", gate.name);
    emit_nodes(gate.children, depth + 1);
}

void Formatter::emit_policy_def(const PolicyDef& policy, unsigned depth) {
    line(depth, "policy:");
    for (const PolicyRule& rule : policy.rules) {
        std::string& out = begin_line(depth + 1);
        out += '@';
        out.append(std::string_view(rule.path));
        append_gates(out, rule.gates);
        end_line();
    }
}

void Formatter::emit_files_def(const FilesDef& files, unsigned depth) {
    line(depth, "files:");
    for (const Text& path : files.paths) {
        std::string& out = begin_line(depth + 1);
        out += '@';
        out.append(std::string_view(path));
        end_line();
    }
}

void Formatter::emit_webhook(const Webhook& hook, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "webhook: ";
    out.append(std::string_view(hook.trigger));
    out += ' ';
    out.append(std::string_view(hook.url));
    end_line();
    opt_pair_line(depth + 1, "payload", hook.payload);
}

}  // namespace qev::format
