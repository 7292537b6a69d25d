// Sync declarations: the keyword form ("sync: name" with key lines) read while
// blocks are parsed, and the heading form (sub-headings of a "Sync" heading)
// rewritten by the canonicalisation pass.
#include <array>
#include <limits>
#include <utility>

#include "qev/describe.hpp"
#include "qev/parse/canonicalize.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

namespace {

// The body keys: the keys of the record's fields after `name`, in order.
static_assert(field_at<SyncDef, 0>.key == "name");
constexpr std::size_t kSyncKeyCount = field_count<SyncDef> - 1;
constexpr auto kSyncKeys = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, kSyncKeyCount>{field_at<SyncDef, I + 1>.key...};
}(std::make_index_sequence<kSyncKeyCount>{});

// The members of the body keys, in the same order.
std::array<Text*, kSyncKeyCount> sync_fields(SyncDef& def) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Text*, kSyncKeyCount>{field_at<SyncDef, I + 1>.find(def)...};
    }(std::make_index_sequence<kSyncKeyCount>{});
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
    std::array<bool, kSyncKeyCount> seen{};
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
