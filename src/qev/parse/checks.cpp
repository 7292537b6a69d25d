// Rule blocks: checks, validations, gate definitions, policies, file scopes
// and webhooks.
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

// The first occurrence of `key` anywhere in `text` and the text after it.
std::optional<std::string_view> after_key(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    return text.substr(at + key.size());
}

// The text up to its first white space character.
std::string_view first_word(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = i;
        if (unicode::is_white_space(unicode::decode(text, next))) break;
        i = next;
    }
    return text.substr(0, i);
}

namespace {


// Applies one key line to the attachment metadata when the key is one of the
// five attachment keys; a later line with the same key replaces the earlier
// one. Returns false for any other key.
bool apply_meta(ParseCtx& ctx, AttachmentMeta& meta, std::string_view key, std::string_view value) {
    if (key == "id") {
        meta.id = ctx.text(value);
    } else if (key == "targets") {
        meta.targets = split_list_texts(ctx.arena, ctx.text(value), ',');
    } else if (key == "requires") {
        meta.requires_ = split_list_texts(ctx.arena, ctx.text(value), ',');
    } else if (key == "blocks") {
        meta.blocks = split_list_texts(ctx.arena, ctx.text(value), ',');
    } else if (key == "depends_on") {
        meta.depends_on = split_list_texts(ctx.arena, ctx.text(value), ',');
    } else {
        return false;
    }
    return true;
}


}  // namespace

Node ParseCtx::parse_check() {
    CheckDef check;
    check.name = text(rest_after_keyword(line_code(), "check:"));
    for (std::string_view body_line : read_body_lines(*this)) {
        auto kv = split_key_value(body_line);
        if (!kv) continue;
        if (!apply_meta(*this, check.meta, kv->first, kv->second))
            check.body.emplace_back(arena, text(kv->first), text(kv->second));
    }
    return Node(arena, std::move(check));
}

Node ParseCtx::parse_validate(unsigned depth) {
    const std::string_view raw = line();
    // The keyword line is not comment-stripped: a comment stays in the name.
    std::string_view name = trim(raw);
    while (name.starts_with("validate ")) name.remove_prefix(9);
    while (name.ends_with(':')) name.remove_suffix(1);

    ValidateDef validate;
    validate.name = text(trim(name));
    ++pos;
    // Prose children written as attachment key lines become metadata; the
    // prose text keeps its comment, so a comment stays in the value.
    auto meta_line = [&](Node& child) {
        if (const Prose* prose = child.get<Prose>()) {
            auto kv = split_key_value(prose->text);
            if (kv && apply_meta(*this, validate.meta, kv->first, kv->second)) return Route::Dropped;
        }
        return Route::Keep;
    };
    validate.children = parse_block(indentation(raw) + 1, depth + 1, meta_line);
    return Node(arena, std::move(validate));
}

Node ParseCtx::parse_gate_def(unsigned) {
    const std::string_view raw = line();
    // The keyword line is not comment-stripped: a comment stays in the name.
    GateDef gate{text(rest_after_keyword(trim(raw), "gate:")), {}};
    ++pos;
    // Children restart at depth 1; the block reader's own nesting count keeps
    // gate definitions nested inside each other bounded.
    gate.children = parse_block(indentation(raw) + 1, 1);
    return Node(arena, std::move(gate));
}

Node ParseCtx::parse_policy_def() {
    PolicyDef policy;
    for (std::string_view body_line : read_body_lines(*this)) {
        if (!body_line.starts_with('@')) continue;
        const std::string_view a = body_line.substr(1);
        const std::size_t colon = a.find(':');
        if (colon == std::string_view::npos) {
            policy.rules.push_back(arena, PolicyRule{text(trim(a)), {}});
        } else {
            policy.rules.push_back(arena,
                                   PolicyRule{text(trim(a.substr(0, colon))),
                                              extract_gates(arena, text(trim(a.substr(colon + 1))))});
        }
    }
    return Node(arena, std::move(policy));
}

Node ParseCtx::parse_files_def() {
    FilesDef files;
    for (std::string_view body_line : read_body_lines(*this))
        files.paths.emplace_back(arena, text(body_line.starts_with('@') ? trim(body_line.substr(1))
                                                                        : body_line));
    return Node(arena, std::move(files));
}

Node ParseCtx::parse_webhook() {
    const std::string_view r = rest_after_keyword(line_code(), "webhook:");
    ++pos;
    // The three keys are looked up independently, anywhere in the line.
    Webhook hook;
    if (auto on = after_key(r, "on:")) hook.trigger = text(extract_pipe_expr(*on));
    if (auto url = after_key(r, "url:")) hook.url = text(strip_quotes(first_word(trim(*url))));
    if (auto payload = after_key(r, "payload:")) hook.payload = text(strip_quotes(trim(*payload)));
    return Node(arena, std::move(hook));
}

}  // namespace qev::parse
