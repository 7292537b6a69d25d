// The canonicalisation: the rewrite of the headings that name a record of
// their own ("Sync", the level-2 lattice headings) into that record, read
// from their key lines and children. The streaming parse runs it on each
// node as it is finished (ParseCtx::canonicalize_finished); a tree read
// whole gets it from canonicalize_nodes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "qev/arena.hpp"
#include "qev/kinds.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev::parse {

// Filtering a node list in place while reading it front to back: keep_node
// moves a kept node down to position `kept`, kept_nodes cuts the rest off.
// The kept nodes need no second list (and leave no dropped one behind).
inline void keep_node(Nodes& list, std::size_t& kept, Node& n) {
    if (&list[kept] != &n) list[kept] = std::move(n);
    ++kept;
}
inline Nodes kept_nodes(Nodes& list, std::size_t kept) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
    return std::move(list);
}

// The values of the key lines among the Prose nodes of a list, keys and
// values trimmed: values[k] is the value of the last line whose key is
// keys[k] (a view of its prose text), or stays as it was when none has it
// (lattice.cpp).
void read_key_lines(const Nodes& nodes, std::span<const std::string_view> keys,
                    std::optional<std::string_view>* values);

// ---- sync.cpp
Result<SyncDef, ParseError> parse_sync_def(Group group);
// The same, taking from `group` only when it succeeds (a failed group stays
// as it was).
Result<SyncDef, ParseError> parse_sync_def_from(Group& group);

// ---- lattice.cpp / canonicalize.cpp
// The rewrites build their nodes in `arena`, the arena of the group's
// document; their texts slice the group's.
Node canonicalize_schema(Arena& arena, Group group);
Node canonicalize_frontier(Arena& arena, Group group);
Node canonicalize_validates(Arena& arena, Group group);
Node canonicalize_constraint(Arena& arena, Group group);
Node canonicalize_pressure_effect(Arena& arena, Group group);
Node canonicalize_unit_cell(Arena& arena, Group group);
Node canonicalize_symmetry(Arena& arena, Group group);
Result<Node, ParseError> canonicalize_node(Arena& arena, Node node);
// The pass over a whole node list, in place; the first error ends it (the
// list is then partly rewritten and is to be dropped).
std::optional<ParseError> canonicalize_nodes(Arena& arena, Nodes& nodes);
// True for a group that the pass rewrites or whose children it rewrites (a
// "Sync" heading, a level-2 lattice heading). Only such groups make the pass
// change anything or fail, so without one it need not run at all.
bool canonicalize_rewrites(const Group& group);
// False for the kinds that the pass returns unchanged (leaves, and the kinds
// whose children it does not visit), so callers can skip them without a move.
inline bool canonicalize_may_change(const Node& node) { return kCanonicalVisitKind[node.kind()]; }

}  // namespace qev::parse
