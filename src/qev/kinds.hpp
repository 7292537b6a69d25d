// The node kinds: one row per kind, keyed by its payload type, in kind order.
// The row order is the order of the alternatives of Node's variant, so a
// kind's position here is its kind index. Everything that differs by kind is
// read from this table: Node's variant and the kind of a payload type
// (types.hpp), the kind names of the JSON writer, the JSON reader and
// messages, fmt's spacing of top-level nodes, the canonicalisation pass,
// to_json's data object and the document index. Whether a kind holds nodes
// follows from its record's description (children.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "qev/records.hpp"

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

// Whether to_json's data object writes nodes of the kind; a kind left out is
// left out with everything below it.
enum class Data : std::uint8_t { kLeftOut, kWritten };

// Whether the document index records nodes of the kind; a skipped kind
// records nothing and the index does not look at the nodes below it.
enum class Index : std::uint8_t { kSkipped, kRecorded };

struct Facts {
    std::string_view name;  // in JSON and in messages
    Spacing spacing;
    Canonical canonical;
    Data data;
    Index index;
};

// One row: the payload type of the kind (a record, the Spawn enum or
// Divider) and its facts.
template <class T>
struct Row {
    using Payload = T;
    Facts facts;
};

template <class T>
constexpr Row<T> row(std::string_view name, Spacing s, Canonical c, Data d, Index i) {
    return {{name, s, c, d, i}};
}

inline constexpr Spacing plain = Spacing::kPlain;
inline constexpr Spacing block = Spacing::kBlock;
inline constexpr Canonical pass = Canonical::kPass;
inline constexpr Canonical visit = Canonical::kVisit;
inline constexpr Data left_out = Data::kLeftOut;
inline constexpr Data written = Data::kWritten;
inline constexpr Index skipped = Index::kSkipped;
inline constexpr Index recorded = Index::kRecorded;

inline constexpr std::tuple kRows{
    row<Group>("Group", block, visit, written, recorded),
    row<Task>("Task", plain, visit, written, recorded),
    row<Prose>("Prose", plain, pass, written, recorded),
    row<Comment>("Comment", plain, pass, left_out, skipped),
    row<Spawn>("Spawn", plain, pass, left_out, skipped),
    row<Divider>("Divider", plain, pass, left_out, skipped),
    row<Define>("Define", block, pass, written, skipped),
    row<Mutate>("Mutate", block, pass, left_out, skipped),
    row<Delete>("Delete", plain, pass, left_out, skipped),
    row<Query>("Query", block, pass, left_out, skipped),
    row<Variable>("Variable", plain, pass, left_out, recorded),
    row<Flow>("Flow", block, pass, left_out, recorded),
    row<StatesDef>("States", block, pass, left_out, skipped),
    row<ValidateDef>("Validate", block, visit, left_out, recorded),
    row<CheckDef>("Check", block, pass, left_out, skipped),
    row<FormDef>("Form", block, pass, left_out, recorded),
    row<ModDef>("ModDef", block, pass, left_out, recorded),
    row<ModInvoke>("ModInvoke", plain, pass, left_out, recorded),
    row<GitOp>("Git", block, pass, left_out, skipped),
    row<Conditional>("Conditional", block, visit, left_out, recorded),
    row<Snap>("Snap", plain, pass, left_out, skipped),
    row<Diff>("Diff", plain, pass, left_out, skipped),
    row<HistoryOp>("History", plain, pass, left_out, skipped),
    row<StatusDef>("StatusDef", plain, pass, left_out, skipped),
    row<Routine>("Routine", plain, pass, left_out, skipped),
    row<Bold>("Bold", plain, pass, left_out, skipped),
    row<Webhook>("Webhook", plain, pass, left_out, skipped),
    row<UseBlock>("UseBlock", block, pass, left_out, skipped),
    row<Remember>("Remember", plain, pass, left_out, recorded),
    row<RecallOp>("Recall", plain, pass, left_out, recorded),
    row<EmbedMarker>("EmbedMarker", plain, pass, left_out, recorded),
    row<FilesDef>("FilesDef", block, pass, left_out, recorded),
    row<PolicyDef>("PolicyDef", block, pass, left_out, recorded),
    row<Escalate>("Escalate", plain, pass, left_out, recorded),
    row<SyncDef>("SyncDef", block, pass, left_out, skipped),
    row<EntityDef>("EntityDef", block, pass, left_out, skipped),
    row<MetricDef>("MetricDef", block, pass, left_out, skipped),
    row<GateDef>("GateDef", block, visit, left_out, skipped),
    row<LatticeValidatesDef>("LatticeValidates", block, visit, left_out, skipped),
    row<LatticeConstraintDef>("LatticeConstraint", block, visit, left_out, skipped),
    row<LatticeSchemaDef>("LatticeSchema", block, visit, left_out, skipped),
    row<LatticeFrontierDef>("LatticeFrontier", block, visit, left_out, skipped),
    row<PressureEffectDef>("PressureEffect", plain, pass, left_out, skipped),
    row<UnitCellDef>("UnitCell", block, visit, left_out, skipped),
    row<SymmetryDef>("Symmetry", block, visit, left_out, skipped),
    row<CodeBlock>("CodeBlock", block, pass, written, skipped),
    row<ServeDef>("Serve", plain, pass, left_out, skipped),
    row<IssueDef>("Issue", block, visit, left_out, skipped),
    row<ThreadComment>("ThreadComment", block, visit, left_out, skipped),
    row<CommandsDef>("Commands", block, pass, left_out, skipped),
    row<ProjectDef>("Project", block, pass, left_out, skipped),
    row<ProjectScope>("ProjectScope", block, visit, left_out, skipped),
    row<BoundDef>("BoundDef", plain, pass, left_out, skipped),
    row<BuildDef>("BuildDef", plain, pass, left_out, skipped),
    row<RunDef>("RunDef", plain, pass, left_out, skipped),
    row<DirectiveDef>("Directive", plain, pass, left_out, skipped),
};

using Rows = std::remove_const_t<decltype(kRows)>;

template <class T, class... Rs>
constexpr std::size_t index_in(const std::tuple<Rs...>*) {
    constexpr bool hits[] = {std::is_same_v<T, typename Rs::Payload>...};
    for (std::size_t i = 0; i < sizeof...(Rs); ++i)
        if (hits[i]) return i;
    return sizeof...(Rs);
}

template <template <class...> class L, class R>
struct ApplyPayloads;
template <template <class...> class L, class... Rs>
struct ApplyPayloads<L, std::tuple<Rs...>> {
    using type = L<typename Rs::Payload...>;
};

}  // namespace kind_table

using KindFacts = kind_table::Facts;

inline constexpr std::size_t kNodeKindCount = std::tuple_size_v<kind_table::Rows>;

// The payload type of kind I (Spawn for the Spawn kind, Divider for the
// Divider kind).
template <std::size_t I>
using NodePayload = typename std::tuple_element_t<I, kind_table::Rows>::Payload;

// L<payload types...>, in kind order.
template <template <class...> class L>
using WithNodePayloads = typename kind_table::ApplyPayloads<L, kind_table::Rows>::type;

// The kind index of payload type T; kNodeKindCount when T is no kind's.
template <class T>
inline constexpr std::size_t kind_index =
    kind_table::index_in<T>(static_cast<kind_table::Rows*>(nullptr));

template <class T>
concept NodePayloadType = kind_index<T> < kNodeKindCount;

// The facts of every kind, by kind index.
inline constexpr std::array<KindFacts, kNodeKindCount> kKindFacts =
    std::apply([](const auto&... r) { return std::array<KindFacts, kNodeKindCount>{r.facts...}; },
               kind_table::kRows);

// The facts of the kind whose payload type is T.
template <NodePayloadType T>
inline constexpr const KindFacts& kind_facts = kKindFacts[kind_index<T>];

// {f.template operator()<NodePayload<I>>()...}: a value per kind, by kind
// index, computed from the payload type.
template <class F>
constexpr auto per_kind(F f) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array{f.template operator()<NodePayload<I>>()...};
    }(std::make_index_sequence<kNodeKindCount>{});
}

// Every payload type has one row, and every name one kind.
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
    return ((kind_index<NodePayload<I>> == I) && ...);
}(std::make_index_sequence<kNodeKindCount>{}));
static_assert([] {
    for (std::size_t i = 0; i < kNodeKindCount; ++i)
        for (std::size_t j = i + 1; j < kNodeKindCount; ++j)
            if (kKindFacts[i].name == kKindFacts[j].name) return false;
    return true;
}());

// The kind names, by kind index.
inline constexpr std::array<std::string_view, kNodeKindCount> kNodeKindNames = [] {
    std::array<std::string_view, kNodeKindCount> names{};
    for (std::size_t i = 0; i < kNodeKindCount; ++i) names[i] = kKindFacts[i].name;
    return names;
}();

// Per kind index: written as a plain node by fmt.
inline constexpr std::array<bool, kNodeKindCount> kPlainKind =
    per_kind([]<class T>() { return kind_facts<T>.spacing == kind_table::Spacing::kPlain; });

// Per kind index: visited by the canonicalisation pass.
inline constexpr std::array<bool, kNodeKindCount> kCanonicalVisitKind =
    per_kind([]<class T>() { return kind_facts<T>.canonical == kind_table::Canonical::kVisit; });

}  // namespace qev
