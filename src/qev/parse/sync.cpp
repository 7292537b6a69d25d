// Sync declarations: the keyword form ("sync: name" with key lines) read while
// blocks are parsed, and the heading form (sub-headings of a "Sync" heading)
// rewritten by the canonicalisation pass.
#include <array>
#include <limits>

#include "qev/parse/canonicalize.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

namespace {

// The seven body keys, in field order after `name`.
constexpr std::array<std::string_view, 7> kSyncKeys{"class",  "source",   "identity", "mode",
                                                    "target", "schedule", "scope"};

std::array<Text*, 7> sync_fields(SyncDef& def) {
    return {&def.class_, &def.source, &def.identity, &def.mode,
            &def.target, &def.schedule, &def.scope};
}

bool is_valid_sync_class(std::string_view c) {
    return c.empty() || c == "canon" || c == "ops" || c == "data";
}

}  // namespace

std::optional<Node> ParseCtx::parse_sync() {
    const std::size_t line_no = pos + 1;
    const std::string_view name = rest_after_keyword(line_code(), "sync:");

    if (name.empty() && !error) {
        ++pos;  // only the header: the lines under it are left to the enclosing block
        ParseError e;
        e.code = "E_SYNC_MISSING_NAME";
        e.message = "sync: declaration on line " + std::to_string(line_no) + " has no name";
        e.line = line_no > std::numeric_limits<std::uint32_t>::max()
                     ? std::numeric_limits<std::uint32_t>::max()
                     : static_cast<std::uint32_t>(line_no);
        record_error(std::move(e));
        return std::nullopt;
    }

    SyncDef def;
    def.name = text(name);
    std::array<bool, 7> seen{};
    auto fields = sync_fields(def);
    for (std::string_view body_line : read_body_lines(*this)) {
        auto kv = split_key_value(body_line);
        if (!kv) continue;
        for (std::size_t k = 0; k < kSyncKeys.size(); ++k) {
            if (kv->first == kSyncKeys[k] && !seen[k]) {  // the first value of a key wins
                seen[k] = true;
                *fields[k] = text(kv->second);
            }
        }
    }
    return std::optional<Node>(std::in_place, arena, std::move(def));
}

Result<SyncDef, ParseError> parse_sync_def(Group group) { return parse_sync_def_from(group); }

Result<SyncDef, ParseError> parse_sync_def_from(Group& group) {
    // The heading form reads prose lines as written; the last value of a key wins.
    std::array<std::optional<std::string_view>, kSyncKeys.size()> values;
    read_key_lines(group.children, kSyncKeys, values.data());

    if (const auto& c = values[0]; c && !is_valid_sync_class(*c)) {  // "class"
        ParseError e;
        e.code = "E_SYNC_INVALID_CLASS";
        const std::string_view name = group.name;
        e.message = "Invalid sync class '";
        e.message.append(*c);
        e.message += "' in sync declaration '";
        e.message.append(name);
        e.message += "'; expected canon, ops, or data";
        e.declaration = std::string(name);
        return Err{std::move(e)};
    }

    // The values are views of the children's prose texts, which the group's
    // document owns: slices of them. The group itself is not changed.
    SyncDef def;
    def.name = group.name;
    auto fields = sync_fields(def);
    for (std::size_t k = 0; k < kSyncKeys.size(); ++k)
        if (values[k]) *fields[k] = Text::slice(*values[k]);
    return def;
}

}  // namespace qev::parse
