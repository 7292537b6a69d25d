// The canonicalisation pass: after block parsing, the heading forms of sync
// declarations and lattice blocks become the node kinds of their keyword
// forms. The tree is rewritten bottom-up, so every rewrite sees finished
// children; the first invalid sync class ends the pass.
//
// The recursion follows the tree's depth, which the block reader's nesting
// bound keeps finite. Nodes are taken by value and moved, never copied.
#include <type_traits>

#include "qev/parse/lattice_rules.hpp"
#include "qev/parse/parser.hpp"

namespace qev::parse {

namespace {

// Canonicalises every node of `nodes` in place; the first error ends it.
std::optional<ParseError> canonicalize_list(Nodes& nodes) {
    for (Node& n : nodes) {
        if (!canonicalize_may_change(n)) continue;
        auto r = canonicalize_node(std::move(n));
        if (!r) return std::move(r).error();
        n = std::move(r).value();
    }
    return std::nullopt;
}

// Replaces every Group child of a "Sync" heading by its SyncDef.
std::optional<ParseError> rewrite_sync_children(Nodes& children) {
    for (Node& child : children) {
        Group* g = child.get<Group>();
        if (!g) continue;
        auto r = parse_sync_def(std::move(*g));
        if (!r) return std::move(r).error();
        child = Node(std::move(r).value());
    }
    return std::nullopt;
}

Node rewrite_group(Group group) {
    if (group.depth != 2) return Node(std::move(group));
    const std::string_view name = group.name;
    if (name == "Schema") return canonicalize_schema(std::move(group));
    if (name == "Frontier") return canonicalize_frontier(std::move(group));
    if (name == "Validates") return canonicalize_validates(std::move(group));
    if (name == "Constraint") return canonicalize_constraint(std::move(group));
    if (name == "Pressure Effect") return canonicalize_pressure_effect(std::move(group));
    if (name == "Unit Cell") return canonicalize_unit_cell(std::move(group));
    if (name == "Symmetry") return canonicalize_symmetry(std::move(group));
    return Node(std::move(group));
}

}  // namespace

Node canonicalize_schema(Group group) {
    return Node(lattice::build_schema(std::move(group.children)));
}

Node canonicalize_frontier(Group group) {
    return Node(lattice::build_frontier(std::move(group.children)));
}

Node canonicalize_validates(Group group) {
    return Node(lattice::build_validates(std::move(group.children)));
}

Node canonicalize_constraint(Group group) {
    // Values come from the field map (last line wins, keys trimmed), while
    // only lines starting exactly with "rule:" or "applies_to:" are removed.
    const auto fields = extract_lattice_fields(group.children);
    LatticeConstraintDef def;
    if (auto it = fields.find("rule"); it != fields.end()) def.rule = it->second;
    if (auto it = fields.find("applies_to"); it != fields.end())
        for (std::string_view item : split_list(it->second, ',')) def.applies_to.emplace_back(item);
    for (Node& n : group.children) {
        if (const Prose* p = n.get<Prose>()) {
            std::string_view text = p->text;
            if (text.starts_with("rule:") || text.starts_with("applies_to:")) continue;
        }
        def.children.push_back(std::move(n));
    }
    return Node(std::move(def));
}

Node canonicalize_pressure_effect(Group group) {
    const auto fields = extract_lattice_fields(group.children);
    PressureEffectDef def;
    if (auto it = fields.find("dynamic"); it != fields.end()) def.dynamic = it->second;
    if (auto it = fields.find("target"); it != fields.end()) def.target = it->second;
    return Node(std::move(def));
}

Node canonicalize_unit_cell(Group group) {
    return Node(UnitCellDef{std::move(group.children)});
}

Node canonicalize_symmetry(Group group) {
    return Node(SymmetryDef{std::move(group.children)});
}

bool canonicalize_may_change(const Node& node) {
    switch (node.kind()) {
        case NodeKinds::index_of<Group>():
        case NodeKinds::index_of<Task>():
        case NodeKinds::index_of<ValidateDef>():
        case NodeKinds::index_of<Conditional>():
        case NodeKinds::index_of<GateDef>():
        case NodeKinds::index_of<IssueDef>():
        case NodeKinds::index_of<ThreadComment>():
        case NodeKinds::index_of<ProjectScope>():
        case NodeKinds::index_of<LatticeValidatesDef>():
        case NodeKinds::index_of<LatticeConstraintDef>():
        case NodeKinds::index_of<LatticeSchemaDef>():
        case NodeKinds::index_of<LatticeFrontierDef>():
        case NodeKinds::index_of<UnitCellDef>():
        case NodeKinds::index_of<SymmetryDef>():
            return true;
        default:
            return false;
    }
}

Result<Node, ParseError> canonicalize_node(Node node) {
    std::optional<ParseError> err;
    if (Group* g = node.get<Group>()) {
        if ((err = canonicalize_list(g->children))) return Err{std::move(*err)};
        if (g->name == "Sync" && (err = rewrite_sync_children(g->children)))
            return Err{std::move(*err)};
        return rewrite_group(std::move(*g));
    }
    if (Task* t = node.get<Task>()) {
        if ((err = canonicalize_list(t->children))) return Err{std::move(*err)};
        if (t->on_pass && (err = canonicalize_list(*t->on_pass))) return Err{std::move(*err)};
        if (t->on_fail && (err = canonicalize_list(*t->on_fail))) return Err{std::move(*err)};
        if (t->match_arms)
            for (MatchArm& arm : *t->match_arms)
                if ((err = canonicalize_list(arm.children))) return Err{std::move(*err)};
        return node;
    }
    // The other kinds that hold child nodes: only their `children` list.
    node.visit(
        [&](auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, ValidateDef> || std::is_same_v<T, Conditional> ||
                          std::is_same_v<T, GateDef> || std::is_same_v<T, IssueDef> ||
                          std::is_same_v<T, ThreadComment> || std::is_same_v<T, ProjectScope> ||
                          std::is_same_v<T, LatticeValidatesDef> ||
                          std::is_same_v<T, LatticeConstraintDef> ||
                          std::is_same_v<T, LatticeSchemaDef> ||
                          std::is_same_v<T, LatticeFrontierDef> || std::is_same_v<T, UnitCellDef> ||
                          std::is_same_v<T, SymmetryDef>) {
                err = canonicalize_list(payload.children);
            }
        });
    if (err) return Err{std::move(*err)};
    return node;
}

}  // namespace qev::parse
