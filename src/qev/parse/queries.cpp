// Queries ("query:" blocks and "? " lines) and metric blocks ("## Metric:").
#include <cstring>
#include <utility>

#include "qev/parse/numbers.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {


namespace {

constexpr std::string_view kFromSnap = " from snap:";
constexpr std::string_view kWhere = " where ";

// Split at every ',', items trimmed, empty items kept.
Vec<Text> split_keep_empty(Arena& arena, Text text) {
    Vec<Text> items;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(',', start);
        std::size_t len = at == std::string_view::npos ? at : at - start;
        items.emplace_back(arena, Text::slice(trim(text.substr(start, len))));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return items;
}

// The query head: entity with scopes, plural, filter and snapshot.
Query read_query_head(ParseCtx& ctx, std::string_view head) {
    Query q;
    // The snapshot may stand before or after the filter; the head is rebuilt
    // without it so the filter is found the same way in both orders (in the
    // arena: the filter's text slices it).
    std::string_view t = head;
    if (std::size_t snap = head.find(kFromSnap); snap != std::string_view::npos) {
        std::string_view r = trim(head.substr(snap + kFromSnap.size()));
        if (std::size_t w = r.find(kWhere); w != std::string_view::npos) {
            q.from_snapshot = ctx.text(trim(r.substr(0, w)));
            const std::string_view parts[] = {head.substr(0, snap), kWhere,
                                              r.substr(w + kWhere.size())};
            std::size_t bytes = 0;
            for (std::string_view part : parts) bytes += part.size();
            char* const out = ctx.arena.allocate_array<char>(bytes);
            char* o = out;
            for (std::string_view part : parts) {
                std::memcpy(o, part.data(), part.size());
                o += part.size();
            }
            t = std::string_view(out, bytes);
        } else {
            q.from_snapshot = ctx.text(r);
            t = head.substr(0, snap);
        }
    }
    const Text rest = t.data() == head.data() ? ctx.text(trim(t)) : Text::slice(trim(t));
    const EntityScope scope = extract_entity_scope(rest);
    if (scope.mod_scope) q.mod_scope = Text::slice(*scope.mod_scope);
    if (scope.workspace_scope) q.workspace_scope = Text::slice(*scope.workspace_scope);

    std::string_view p = scope.entity;
    if (std::size_t w = p.find(kWhere); w != std::string_view::npos) {
        q.filter = Text::slice(p.substr(w + kWhere.size()));
        p = p.substr(0, w);
    }
    q.plural = p.find("(s)") != std::string_view::npos;
    q.entity = q.plural ? ctx.text(trim(remove_all(p, "(s)", ctx.text_scratch)))
                        : Text::slice(trim(p));
    return q;
}

}  // namespace

std::optional<Query> parse_query_from_lines(ParseCtx& ctx,
                                            std::span<const std::string_view> lines) {
    if (lines.empty()) return std::nullopt;
    Query q = read_query_head(ctx, lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view l = trim(lines[i]);
        if (l.starts_with("sort:")) {
            q.sort = ctx.text(trim(l.substr(5)));
        } else if (l.starts_with("limit:")) {
            q.limit = numbers::read_u32(trim(l.substr(6)));
        } else if (l.starts_with("include:")) {
            q.include = split_keep_empty(ctx.arena, ctx.text(l.substr(8)));
        }
    }
    return q;
}

std::optional<Node> ParseCtx::parse_query_block() {
    // Only the keyword line's indentation counts; its text is not read.
    auto q = parse_query_from_lines(*this, read_body_lines(*this));
    if (!q) return std::nullopt;
    return std::optional<Node>(std::in_place, arena, std::move(*q));
}

Node ParseCtx::parse_inline_query() {
    if (at_end()) return Node(arena, Query{});
    std::string_view rest = rest_after_keyword(line_code(), "? ");
    ++pos;
    Query q = read_query_head(*this, rest);
    return Node(arena, std::move(q));
}

Node ParseCtx::parse_metric_block(std::string_view name) {
    MetricDef m;
    m.name = text(name);
    if (at_end()) return Node(arena, std::move(m));
    const std::size_t head = line_indent();
    ++pos;
    bool formula_mode = false;
    // The formula of a "|" block is gathered in the scratch text, kept once.
    std::string& formula = text_scratch;
    // A blank line is an empty line of the formula being gathered.
    auto blank = [&](std::string_view) {
        if (formula_mode) formula += '\n';
        return true;
    };
    while (const auto ind = body_line(head, blank)) {
        const std::string_view trimmed = trim_end(line().substr(*ind));
        ++pos;
        if (formula_mode) {
            // Formula lines are kept as written (trimmed), comments included.
            if (!formula.empty()) formula += '\n';
            formula += trimmed;
            continue;
        }
        auto kv = split_key_value(strip_comment(trimmed));
        if (!kv) continue;
        auto [key, value] = *kv;
        if (key == "source") {
            m.source = text(value);
        } else if (key == "grain") {
            m.grain = text(value);
        } else if (key == "dimensions") {
            while (value.starts_with('[')) value.remove_prefix(1);
            while (value.ends_with(']')) value.remove_suffix(1);
            m.dimensions = split_list_texts(arena, text(value), ',');
        } else if (key == "formula") {
            if (value == "|" || value.empty()) {
                if (!formula_mode) formula.assign(m.formula);
                formula_mode = true;
            } else {
                m.formula = text(value);
            }
        } else if (key == "cross_source") {
            m.cross_source = value == "true";
        }
    }
    // A one-line formula is a slice; a gathered one is copied once.
    m.formula = formula_mode ? text(trim(formula)) : Text::slice(trim(m.formula));
    return Node(arena, std::move(m));
}

}  // namespace qev::parse
