// Queries ("query:" blocks and "? " lines) and metric blocks ("## Metric:").
#include <utility>

#include "qev/parse/numbers.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {


namespace {

constexpr std::string_view kFromSnap = " from snap:";
constexpr std::string_view kWhere = " where ";

// Split at every ',', items trimmed, empty items kept.
Vec<Text> split_keep_empty(std::string_view text) {
    Vec<Text> items;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(',', start);
        std::size_t len = at == std::string_view::npos ? at : at - start;
        items.emplace_back(trim(text.substr(start, len)));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return items;
}

// The query head: entity with scopes, plural, filter and snapshot.
Query read_query_head(std::string_view head) {
    Query q;
    // The snapshot may stand before or after the filter; the head is rebuilt
    // without it so the filter is found the same way in both orders.
    std::string rebuilt;
    std::string_view t = head;
    if (std::size_t snap = head.find(kFromSnap); snap != std::string_view::npos) {
        std::string_view r = trim(head.substr(snap + kFromSnap.size()));
        if (std::size_t w = r.find(kWhere); w != std::string_view::npos) {
            q.from_snapshot = Text(trim(r.substr(0, w)));
            rebuilt.append(head.substr(0, snap));
            rebuilt.append(kWhere);
            rebuilt.append(r.substr(w + kWhere.size()));
            t = rebuilt;
        } else {
            q.from_snapshot = Text(r);
            t = head.substr(0, snap);
        }
    }
    const EntityScope scope = extract_entity_scope(trim(t));
    q.mod_scope = to_opt(scope.mod_scope);
    q.workspace_scope = to_opt(scope.workspace_scope);

    std::string_view p = scope.entity;
    if (std::size_t w = p.find(kWhere); w != std::string_view::npos) {
        q.filter = Text(p.substr(w + kWhere.size()));
        p = p.substr(0, w);
    }
    q.plural = p.find("(s)") != std::string_view::npos;
    q.entity = q.plural ? Text(trim(remove_all(p, "(s)"))) : Text(trim(p));
    return q;
}

}  // namespace

std::optional<Query> parse_query_from_lines(const std::vector<std::string_view>& lines) {
    if (lines.empty()) return std::nullopt;
    Query q = read_query_head(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view l = trim(lines[i]);
        if (l.starts_with("sort:")) {
            q.sort = Text(trim(l.substr(5)));
        } else if (l.starts_with("limit:")) {
            q.limit = numbers::read_u32(trim(l.substr(6)));
        } else if (l.starts_with("include:")) {
            q.include = split_keep_empty(l.substr(8));
        }
    }
    return q;
}

std::optional<Node> ParseCtx::parse_query_block() {
    // Only the keyword line's indentation counts; its text is not read.
    auto q = parse_query_from_lines(read_body_lines(*this));
    if (!q) return std::nullopt;
    return Node(std::move(*q));
}

Node ParseCtx::parse_inline_query() {
    if (at_end()) return Node(Query{});
    std::string_view rest = rest_after_keyword(line_code(), "? ");
    ++pos;
    return Node(std::move(*parse_query_from_lines({rest})));
}

Node ParseCtx::parse_metric_block(std::string_view name) {
    MetricDef m;
    m.name = Text(name);
    if (at_end()) return Node(std::move(m));
    const std::size_t head = indentation(line());
    ++pos;
    bool formula_mode = false;
    for (; !at_end(); ++pos) {
        std::string_view raw = line();
        const bool blank = is_blank(raw);
        if (!blank && indentation(raw) <= head) break;
        if (formula_mode) {
            // Formula lines are kept as written (trimmed), comments included.
            if (blank) {
                m.formula += '\n';
            } else {
                if (!m.formula.empty()) m.formula += '\n';
                m.formula += trim(raw);
            }
            continue;
        }
        if (blank) continue;
        auto kv = split_key_value(strip_comment(trim(raw)));
        if (!kv) continue;
        auto [key, value] = *kv;
        if (key == "source") {
            m.source = Text(value);
        } else if (key == "grain") {
            m.grain = Text(value);
        } else if (key == "dimensions") {
            while (value.starts_with('[')) value.remove_prefix(1);
            while (value.ends_with(']')) value.remove_suffix(1);
            m.dimensions = split_list_texts(value, ',');
        } else if (key == "formula") {
            if (value == "|" || value.empty()) {
                formula_mode = true;
            } else {
                m.formula = Text(value);
            }
        } else if (key == "cross_source") {
            m.cross_source = value == "true";
        }
    }
    m.formula = Text(trim(m.formula));
    return Node(std::move(m));
}

}  // namespace qev::parse
