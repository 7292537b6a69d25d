// The canonicalisation pass: after block parsing, the heading forms of sync
// declarations and lattice blocks become the node kinds of their keyword
// forms. The tree is rewritten bottom-up, so every rewrite sees finished
// children; the first invalid sync class ends the pass.
//
// The pass works in place: a node is rebuilt only where a rewrite applies,
// and leaves are skipped on their kind alone. The recursion follows the
// tree's depth, which the block reader's nesting bound keeps finite.
#include <string_view>
#include <type_traits>

#include "qev/children.hpp"
#include "qev/parse/canonicalize.hpp"
#include "qev/parse/lattice_rules.hpp"
#include "qev/parse/parser.hpp"

namespace qev::parse {

namespace {

std::optional<ParseError> canonicalize_in_place(Arena& arena, Node& node);

// Canonicalises every node of `nodes` in place; the first error ends it. The
// kind test reads only the list itself, so leaves cost no visit to their
// payload.
std::optional<ParseError> canonicalize_list(Arena& arena, Nodes& nodes) {
    for (Node& n : nodes) {
        if (!canonicalize_may_change(n)) continue;
        if (auto err = canonicalize_in_place(arena, n)) return err;
    }
    return std::nullopt;
}

// Replaces every Group child of a "Sync" heading by its SyncDef. A child that
// fails stays as it was, for a later pass to find again.
std::optional<ParseError> rewrite_sync_children(Arena& arena, Nodes& children) {
    for (Node& child : children) {
        Group* g = child.get<Group>();
        if (!g) continue;
        auto r = parse_sync_def_from(*g);
        if (!r) return std::move(r).error();
        child = Node(arena, std::move(r).value());
    }
    return std::nullopt;
}

// The lattice builder for a level-2 heading name, or null.
using GroupRewrite = Node (*)(Arena&, Group);
GroupRewrite lattice_rewrite(const Group& group) {
    if (group.depth != 2) return nullptr;
    const std::string_view name = group.name;
    if (name == "Schema") return canonicalize_schema;
    if (name == "Frontier") return canonicalize_frontier;
    if (name == "Validates") return canonicalize_validates;
    if (name == "Constraint") return canonicalize_constraint;
    if (name == "Pressure Effect") return canonicalize_pressure_effect;
    if (name == "Unit Cell") return canonicalize_unit_cell;
    if (name == "Symmetry") return canonicalize_symmetry;
    return nullptr;
}

// The rewrites of a group node itself (its children already done): the
// "Sync" children, then the lattice heading.
std::optional<ParseError> rewrite_group_node(Arena& arena, Node& node, Group& g) {
    if (std::string_view(g.name) == "Sync")
        if (auto err = rewrite_sync_children(arena, g.children)) return err;
    if (GroupRewrite rewrite = lattice_rewrite(g)) node = rewrite(arena, std::move(g));
    return std::nullopt;
}

// Rewrites `node` where it stands: every child list of a kind that the pass
// visits first, then (for a group) its own rewrites. Only a rewritten node is
// rebuilt; all others stay put.
std::optional<ParseError> canonicalize_in_place(Arena& arena, Node& node) {
    std::optional<ParseError> err;
    node.visit([&](auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (kind_facts<T>.canonical == kind_table::Canonical::kVisit) {
            for_each_child_list(payload, [&](std::string_view, Nodes& list) {
                if (!err) err = canonicalize_list(arena, list);
            });
        }
    });
    if (err) return err;
    if (Group* g = node.get<Group>()) return rewrite_group_node(arena, node, *g);
    return std::nullopt;
}

}  // namespace

Node canonicalize_schema(Arena& arena, Group group) {
    return Node(arena, lattice::build_schema(arena, std::move(group.children)));
}

Node canonicalize_frontier(Arena& arena, Group group) {
    return Node(arena, lattice::build_frontier(arena, std::move(group.children)));
}

Node canonicalize_validates(Arena& arena, Group group) {
    return Node(arena, lattice::build_validates(arena, std::move(group.children)));
}

// The key-line values below are views of the children's prose texts, which
// the group's document owns: the record texts are slices of them.
Node canonicalize_constraint(Arena& arena, Group group) {
    // Values come from the key lines (last line wins, keys trimmed), while
    // only lines starting exactly with "rule:" or "applies_to:" are removed.
    constexpr std::string_view kKeys[] = {"rule", "applies_to"};
    std::optional<std::string_view> values[2];
    read_key_lines(group.children, kKeys, values);
    LatticeConstraintDef def;
    if (values[0]) def.rule = Text::slice(*values[0]);
    if (values[1]) def.applies_to = split_list_texts(arena, Text::slice(*values[1]), ',');
    std::size_t kept = 0;
    for (Node& n : group.children) {
        if (const Prose* p = n.get<Prose>()) {
            std::string_view text = p->text;
            if (text.starts_with("rule:") || text.starts_with("applies_to:")) continue;
        }
        keep_node(group.children, kept, n);
    }
    def.children = kept_nodes(group.children, kept);
    return Node(arena, std::move(def));
}

Node canonicalize_pressure_effect(Arena& arena, Group group) {
    constexpr std::string_view kKeys[] = {"dynamic", "target"};
    std::optional<std::string_view> values[2];
    read_key_lines(group.children, kKeys, values);
    PressureEffectDef def;
    if (values[0]) def.dynamic = Text::slice(*values[0]);
    if (values[1]) def.target = Text::slice(*values[1]);
    return Node(arena, std::move(def));
}

Node canonicalize_unit_cell(Arena& arena, Group group) {
    return Node(arena, UnitCellDef{std::move(group.children)});
}

Node canonicalize_symmetry(Arena& arena, Group group) {
    return Node(arena, SymmetryDef{std::move(group.children)});
}

Result<Node, ParseError> canonicalize_node(Arena& arena, Node node) {
    if (auto err = canonicalize_in_place(arena, node)) return Err{std::move(*err)};
    return node;
}

std::optional<ParseError> canonicalize_nodes(Arena& arena, Nodes& nodes) {
    return canonicalize_list(arena, nodes);
}

bool canonicalize_rewrites(const Group& group) {
    return std::string_view(group.name) == "Sync" || lattice_rewrite(group) != nullptr;
}

void ParseCtx::canonicalize_finished(Node& node) {
    // After a failure the rewrites stop here: a later one could take the
    // failed heading into its own result (a SyncDef keeps no children), so
    // the whole pass must find it in the tree as it was.
    if (!rewrite_headings || canonicalize_failed) return;
    Group* g = node.get<Group>();
    if (!g) return;
    if (GroupRewrite rewrite = lattice_rewrite(*g)) {
        // The group's box was the last thing built: it is given back before
        // the record that replaces it is.
        Group group = std::move(*g);
        arena.release(g, sizeof(Group));
        node = rewrite(arena, std::move(group));
        return;
    }
    if (std::string_view(g->name) == "Sync" && rewrite_group_node(arena, node, *g))
        canonicalize_failed = true;
}

}  // namespace qev::parse
