// Heading groups, variable lines and conditional blocks.
#include <cstdint>

#include "qev/parse/canonicalize.hpp"
#include "qev/parse/keywords.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

namespace {

bool is_live_bars(std::string_view s) {
    return s.size() >= 4 && s.starts_with("||") && s.ends_with("||");
}
bool is_bars(std::string_view s) {
    return s.size() >= 2 && s.starts_with('|') && s.ends_with('|');
}

}  // namespace

std::optional<Node> ParseCtx::parse_group(unsigned depth) {
    const std::size_t indent = line_indent();
    const std::string_view h = line_code();
    ++pos;

    // The level is a one-byte counter: it wraps at 256, and the number of '#'
    // removed from the text is the wrapped count.
    std::uint8_t level = 0;
    for (std::size_t i = 0; i < h.size() && h[i] == '#'; ++i) ++level;
    const std::string_view rest = trim(h.substr(level));

    Group g;
    g.depth = level;
    const Text rest_text = text(rest);
    g.gates = extract_gates(arena, rest_text);
    // The name and atoms are read with the gates cut out: from the text
    // before them when they trail it, else from a copy, kept once.
    Text named = rest_text;
    if (rest.find('{') != std::string_view::npos) {
        if (auto before = before_trailing_gates(rest)) {
            named = rest_text.substr(0, before->size());
        } else {
            const std::string_view cut = remove_gates(rest, text_scratch);
            if (cut.data() != rest.data()) named = Text::copy(arena, cut);
        }
    }
    auto [name, atoms] = parse_name_and_atoms(arena, named);
    g.name = name;
    g.atoms = std::move(atoms);
    const bool rewrites = canonicalize_rewrites(g);
    if (rewrites) rewrite_headings = true;
    // A group that no rewrite replaces goes out in pieces when its block
    // streams; the header stays in the arena until its children are done.
    if (!rewrites && streaming_here()) {
        const bool opened = writing();
        if (opened) sink->open_group(g);
        stream_block(indent + 1, depth + 1);
        if (opened) sink->close_group();
        return std::nullopt;
    }
    g.children = parse_block(indent + 1, depth + 1);
    return std::optional<Node>(std::in_place, arena, std::move(g));
}

bool is_variable_line(std::string_view code) {
    // Without an '=' nothing is a variable: the usual case, decided first.
    const std::size_t eq = scan::find_byte(code, '=');
    if (eq == code.size() || eq == 0) return false;
    if (keywords::refused_as_variable(code)) return false;

    const char before = code[eq - 1];
    if (before == '!' || before == '<' || before == '>' || before == '~') return false;
    if (eq + 1 < code.size() && code[eq + 1] == '=') return false;
    return trim(code.substr(0, eq)).find(' ') == std::string_view::npos;
}

std::optional<Node> try_parse_variable(ParseCtx& ctx, std::string_view code) {
    if (!is_variable_line(code)) return std::nullopt;
    const std::size_t eq = code.find('=');
    const std::string_view name = trim(code.substr(0, eq));

    const Text w = ctx.text(trim(code.substr(eq + 1)));
    VarValue value;
    if (is_live_bars(w)) {
        value.v.emplace<VarValue::Compute>(Compute{w.substr(2, w.size() - 4), true});
    } else if (w.starts_with('@')) {
        value.v.emplace<VarValue::Ref>(parse_ref_at(ctx.arena, w).first);
    } else if (is_bars(w)) {
        value.v.emplace<VarValue::Compute>(Compute{w.substr(1, w.size() - 2), false});
    } else {
        value.v.emplace<VarValue::Literal>(w);
    }
    return std::optional<Node>(std::in_place, ctx.arena,
                               Variable{ctx.text(name), std::move(value)});
}

Node ParseCtx::parse_conditional(unsigned depth) {
    const std::size_t indent = line_indent();
    std::string_view x = line_code();
    ++pos;
    while (x.starts_with("if ")) x.remove_prefix(3);
    while (x.ends_with(':')) x.remove_suffix(1);
    x = trim(x);

    Conditional cond;
    if (is_live_bars(x)) {
        cond.condition = Compute{text(x.substr(2, x.size() - 4)), true};
    } else if (is_bars(x)) {
        cond.condition = Compute{text(x.substr(1, x.size() - 2)), false};
    } else {
        cond.condition = Compute{text(x), false};  // also the empty condition
    }
    cond.children = parse_block(indent + 1, depth + 1);
    return Node(arena, std::move(cond));
}

}  // namespace qev::parse
