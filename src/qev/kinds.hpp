// The node kinds, one row each in kind order (the order of the alternatives
// of Node's variant, which types.hpp checks against this table): the kind's
// name in JSON and messages, its spacing class in the fmt layout, and whether
// the canonicalisation pass looks into it. Every list of kinds that the
// writers, the reader and the parser need is derived from these rows, so a
// new kind is one row here besides its record, description and templates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qev {

namespace kind_table {

// How fmt separates a top-level node from its neighbours: two block nodes in
// a row get one empty line between them; a plain node is never separated.
// The class goes by kind alone: Webhook, PressureEffect and Serve are plain
// although they write sub-lines, BoundDef, BuildDef and RunDef although they
// have children.
enum class Spacing : std::uint8_t { kPlain, kBlock };

// Whether the canonicalisation pass visits a node of the kind: the groups it
// rewrites and the kinds whose child lists it rewrites. Leaves, and the
// kinds whose children it leaves alone, are passed by untouched.
enum class Canonical : std::uint8_t { kPass, kVisit };

struct KindRow {
    std::string_view name;
    Spacing spacing;
    Canonical canonical;
};

inline constexpr Spacing P = Spacing::kPlain;
inline constexpr Spacing B = Spacing::kBlock;
inline constexpr Canonical pass = Canonical::kPass;
inline constexpr Canonical visit = Canonical::kVisit;

inline constexpr std::array<KindRow, 56> kRows{{
    {"Group", B, visit},          {"Task", P, visit},
    {"Prose", P, pass},           {"Comment", P, pass},
    {"Spawn", P, pass},           {"Divider", P, pass},
    {"Define", B, pass},          {"Mutate", B, pass},
    {"Delete", P, pass},          {"Query", B, pass},
    {"Variable", P, pass},        {"Flow", B, pass},
    {"States", B, pass},          {"Validate", B, visit},
    {"Check", B, pass},           {"Form", B, pass},
    {"ModDef", B, pass},          {"ModInvoke", P, pass},
    {"Git", B, pass},             {"Conditional", B, visit},
    {"Snap", P, pass},            {"Diff", P, pass},
    {"History", P, pass},         {"StatusDef", P, pass},
    {"Routine", P, pass},         {"Bold", P, pass},
    {"Webhook", P, pass},         {"UseBlock", B, pass},
    {"Remember", P, pass},        {"Recall", P, pass},
    {"EmbedMarker", P, pass},     {"FilesDef", B, pass},
    {"PolicyDef", B, pass},       {"Escalate", P, pass},
    {"SyncDef", B, pass},         {"EntityDef", B, pass},
    {"MetricDef", B, pass},       {"GateDef", B, visit},
    {"LatticeValidates", B, visit}, {"LatticeConstraint", B, visit},
    {"LatticeSchema", B, visit},  {"LatticeFrontier", B, visit},
    {"PressureEffect", P, pass},  {"UnitCell", B, visit},
    {"Symmetry", B, visit},       {"CodeBlock", B, pass},
    {"Serve", P, pass},           {"Issue", B, visit},
    {"ThreadComment", B, visit},  {"Commands", B, pass},
    {"Project", B, pass},         {"ProjectScope", B, visit},
    {"BoundDef", P, pass},        {"BuildDef", P, pass},
    {"RunDef", P, pass},          {"Directive", P, pass},
}};

template <class Pred>
constexpr std::array<bool, kRows.size()> flags(Pred pred) {
    std::array<bool, kRows.size()> out{};
    for (std::size_t i = 0; i < kRows.size(); ++i) out[i] = pred(kRows[i]);
    return out;
}

template <class Pred>
constexpr std::size_t count(Pred pred) {
    std::size_t n = 0;
    for (const KindRow& row : kRows) n += pred(row) ? 1 : 0;
    return n;
}

static_assert(count([](const KindRow& r) { return r.spacing == P; }) == 25,
              "25 plain kinds, 31 block kinds");
static_assert(count([](const KindRow& r) { return r.canonical == visit; }) == 14);

}  // namespace kind_table

// The kind names, by kind index.
inline constexpr std::array<std::string_view, kind_table::kRows.size()> kNodeKindNames = [] {
    std::array<std::string_view, kind_table::kRows.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = kind_table::kRows[i].name;
    return names;
}();

// Per kind index: written as a plain node by fmt (see kind_table::Spacing).
inline constexpr auto kPlainKind =
    kind_table::flags([](const kind_table::KindRow& r) { return r.spacing == kind_table::Spacing::kPlain; });
// Per kind index: visited by the canonicalisation pass.
inline constexpr auto kCanonicalVisitKind =
    kind_table::flags([](const kind_table::KindRow& r) { return r.canonical == kind_table::Canonical::kVisit; });

}  // namespace qev
