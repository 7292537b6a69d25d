// Module definitions ("mod:$name" blocks), module invocations ("$name.method(args)")
// and use blocks ("use $module", "use @Entity from ... as @alias").
#include <cstring>

#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {


namespace {

constexpr std::string_view kTripleQuote = "\"\"\"";

// Reads a multi-line value after a line whose value was `"""`: every
// following line, whatever its indentation, trimmed, up to and including a
// closing `"""` line or the end of the text. Leading blank lines vanish. The
// lines are found first, then joined once into the arena (a value of one
// line is a slice of it).
Text read_multiline_value(ParseCtx& ctx) {
    std::size_t first = ctx.lines.size();  // the first line with text
    std::size_t to = ctx.pos, bytes = 0;
    for (; to < ctx.lines.size(); ++to) {
        const std::string_view l = trim(ctx.lines[to]);
        if (l == kTripleQuote) break;
        if (first < to) {
            bytes += 1 + l.size();  // a blank line after the first adds its '\n'
        } else if (!l.empty()) {
            first = to;
            bytes = l.size();
        }
    }
    ctx.pos = to < ctx.lines.size() ? to + 1 : to;  // the closing line is consumed
    if (first >= to) return Text();
    const std::string_view head = trim(ctx.lines[first]);
    if (bytes == head.size()) return ctx.text(head);
    char* const out = ctx.arena.allocate_array<char>(bytes);
    char* o = out;
    for (std::size_t k = first; k < to; ++k) {
        const std::string_view l = trim(ctx.lines[k]);
        if (k > first) *o++ = '\n';
        std::memcpy(o, l.data(), l.size());
        o += l.size();
    }
    return Text::slice({out, bytes});
}

const Text* first_value(const PairList& pairs, std::string_view key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return &v;
    return nullptr;
}

}  // namespace

Node ParseCtx::parse_mod_def() {
    const std::size_t head_indent = line_indent();
    const std::string_view rest = rest_after_keyword(line_code(), "mod:$");
    ++pos;

    ModDef def;
    def.versioned = rest.find(":v") != std::string_view::npos;
    // " :v" removed, then ":v" from what is left (in place when the first
    // pass already wrote the scratch text).
    std::string_view name = remove_all(rest, " :v", text_scratch);
    if (name.find(":v") != std::string_view::npos) {
        if (name.data() != text_scratch.data()) text_scratch.assign(name);
        for (std::size_t at = 0; (at = text_scratch.find(":v", at)) != std::string::npos;)
            text_scratch.erase(at, 2);
        name = text_scratch;
    }
    def.name = text(trim(name));

    // The body is read like read_body_lines, except that a `"""` value pulls in
    // the following lines whatever their indentation.
    while (auto l = next_body_line(head_indent)) {
        const std::string_view body_line = *l;
        auto kv = split_key_value(body_line);
        if (!kv) {
            def.body.emplace_back(arena, Text("_"), text(body_line));
            continue;
        }
        const Text value =
            kv->second == kTripleQuote ? read_multiline_value(*this) : text(kv->second);
        def.body.emplace_back(arena, text(kv->first), value);
    }

    // The values below slice the body's texts.
    if (const Text* kind = first_value(def.body, "kind")) def.kind = *kind;
    if (const Text* desc = first_value(def.body, "description"))
        def.description = Text::slice(strip_quotes(*desc));
    if (const Text* trigger = first_value(def.body, "trigger")) {
        Vec<Text> items;
        for_each_quoted_item(*trigger, '/', [&](std::string_view item) {
            items.emplace_back(arena, Text::slice(item));
        });
        def.trigger = std::move(items);
    }
    return Node(arena, std::move(def));
}

Node ParseCtx::parse_mod_invocation(std::string_view code) {
    while (!code.empty() && code.front() == '$') code.remove_prefix(1);

    ModInvoke inv;
    std::string_view head = code;
    if (std::size_t paren = code.find('('); paren != std::string_view::npos) {
        head = code.substr(0, paren);
        std::string_view args = code.substr(paren);
        while (!args.empty() && (args.front() == '(' || args.front() == ')')) args.remove_prefix(1);
        while (!args.empty() && (args.back() == '(' || args.back() == ')')) args.remove_suffix(1);
        inv.args = text(args);
    }
    if (std::size_t dot = head.find('.'); dot != std::string_view::npos) {
        inv.name = text(head.substr(0, dot));
        inv.method = text(head.substr(dot + 1));
    } else {
        inv.name = text(head);
    }
    return Node(arena, std::move(inv));
}

Node ParseCtx::parse_use_block() {
    const std::string_view rest = rest_after_keyword(line_code(), "use ");

    UseBlock use;
    if (rest.starts_with('@')) {
        std::string_view head = rest;
        std::optional<std::string_view> source;
        if (std::size_t from = rest.find(" from "); from != std::string_view::npos) {
            head = rest.substr(0, from);
            source = trim(rest.substr(from + 6));
        }
        std::string_view entity = trim(head);
        while (entity.starts_with('@')) entity.remove_prefix(1);
        use.entity = text(entity);

        if (!source) {
            use.mod_name = text(rest);
        } else {
            std::string_view module = *source;
            if (std::size_t as = source->find(" as @"); as != std::string_view::npos) {
                module = trim(source->substr(0, as));
                use.alias = text(trim(source->substr(as + 5)));
            }
            use.mod_name = text(module);
            if (module.starts_with('$')) {
                while (module.starts_with('$')) module.remove_prefix(1);
                use.from_mod = text(module);
            } else if (module.starts_with("@workspace:")) {
                use.from_workspace = text(module.substr(11));
            }
        }
    } else {
        // The first run of non-white-space characters.
        std::size_t end = 0;
        while (end < rest.size()) {
            std::size_t next = end;
            if (unicode::is_white_space(unicode::decode(rest, next))) break;
            end = next;
        }
        use.mod_name = text(rest.substr(0, end));
    }

    for (std::string_view body_line : read_body_lines(*this))
        if (auto kv = split_key_value(body_line))
            use.config.emplace_back(arena, text(kv->first), text(kv->second));
    return Node(arena, std::move(use));
}

}  // namespace qev::parse
