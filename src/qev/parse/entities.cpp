// Entity definition blocks ("define:") and mutation blocks ("mutate:").
#include <utility>

#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {


namespace {

// The keyword line's code with every leading repetition of `keyword`
// removed; the rest is not trimmed again.
std::string_view header_after(std::string_view code, std::string_view keyword) {
    std::string_view h = code;
    while (h.starts_with(keyword)) h.remove_prefix(keyword.size());
    return h;
}

// Letters, digits, '-' and '_' only, and not empty: the shape of a record id
// that turns a mutate body into a batch.
bool is_record_id(std::string_view s) {
    if (s.empty()) return false;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '-' || s[i] == '_') {
            ++i;
            continue;
        }
        if (!unicode::is_alphanumeric(unicode::decode(s, i))) return false;
    }
    return true;
}

// A line split at its first two ':' when it has them: (id, key, rest).
struct ThreeParts {
    std::string_view first, second, rest;
};
std::optional<ThreeParts> split_three(std::string_view line) {
    std::size_t a = line.find(':');
    if (a == std::string_view::npos) return std::nullopt;
    std::size_t b = line.find(':', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    return ThreeParts{line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)};
}

Vec<BatchRecord> read_batch(ParseCtx& ctx, std::span<const std::string_view> body) {
    Arena& arena = ctx.arena;
    Vec<BatchRecord> batch;
    for (std::string_view line : body) {
        if (auto parts = split_three(line)) {
            std::string_view id = trim(parts->first);
            std::pair<Text, Text> pair{ctx.text(trim(parts->second)), ctx.text(trim(parts->rest))};
            BatchRecord* record = nullptr;
            for (BatchRecord& r : batch)
                if (r.id == id) {
                    record = &r;
                    break;
                }
            if (record) {
                record->fields.push_back(arena, std::move(pair));
            } else {
                BatchRecord fresh{ctx.text(id), {}};
                fresh.fields.push_back(arena, std::move(pair));
                batch.push_back(arena, std::move(fresh));
            }
        } else if (auto kv = split_key_value(line)) {
            // One ':' continues the latest record; before any record it is dropped.
            if (!batch.empty())
                batch.back().fields.emplace_back(arena, ctx.text(kv->first), ctx.text(kv->second));
        }
    }
    return batch;
}

}  // namespace

Node ParseCtx::parse_define() {
    Define def;
    if (at_end()) return Node(arena, std::move(def));
    const std::string_view header = header_after(line_code(), "define:");
    const EntityScope scope = extract_entity_scope(header);
    def.mod_scope = opt_text(scope.mod_scope);
    def.workspace_scope = opt_text(scope.workspace_scope);

    const Text e = text(scope.entity);
    const std::size_t from_at = e.find(" from @");
    if (from_at != std::string_view::npos) def.from_scope = Text::slice(trim(e.substr(from_at + 6)));
    // The name ends at " from @", the atoms at any " from " (words after it
    // are never atoms): one read when both end at the same place.
    const std::size_t from = e.find(" from ");
    auto [name, atoms] = parse_name_and_atoms(arena, e.substr(0, from_at));
    def.entity = name;
    def.atoms = from == from_at ? std::move(atoms) : parse_name_and_atoms(arena, e.substr(0, from)).second;

    const auto fields = lend<FieldDef>();  // gathered, then kept at their exact number
    for (std::string_view l : read_body_lines(*this))
        if (auto field = parse_field_def(*this, l)) fields->push_back(std::move(*field));
    def.fields = exact_list(arena, *fields);
    return Node(arena, std::move(def));
}

Node ParseCtx::parse_mutate() {
    Mutate mut;
    if (at_end()) return Node(arena, std::move(mut));
    const std::string_view header = header_after(line_code(), "mutate:");
    const EntityScope scope = extract_entity_scope(header);
    mut.mod_scope = opt_text(scope.mod_scope);
    mut.workspace_scope = opt_text(scope.workspace_scope);

    // Only the first gate is kept: read it alone.
    const Text entity = text(scope.entity);
    if (entity.find('{') != std::string_view::npos) {
        Vec<Gate> gates = extract_gates(arena, entity);
        if (!gates.empty()) mut.gate = std::move(gates.front());
    }
    const std::string_view t = remove_gates(entity, text_scratch);
    const std::size_t colon = t.find(':');
    mut.entity = text(t.substr(0, colon));
    if (colon != std::string_view::npos) {
        std::string_view id = trim(t.substr(colon + 1));
        if (!id.empty()) mut.id = text(id);
    }

    const auto& body = read_body_lines(*this);
    bool batch_mode = false;
    if (!mut.id)
        for (std::string_view l : body)
            if (auto parts = split_three(l); parts && is_record_id(trim(parts->first))) {
                batch_mode = true;
                break;
            }
    if (batch_mode) {
        mut.batch = read_batch(*this, body);
    } else {
        for (std::string_view l : body)
            if (auto kv = split_key_value(l))
                mut.fields.emplace_back(arena, text(kv->first), text(kv->second));
    }
    return Node(arena, std::move(mut));
}

}  // namespace qev::parse
