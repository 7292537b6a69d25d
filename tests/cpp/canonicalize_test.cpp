/*
 * Tests the pass that rewrites level-two headings with fixed names into lattice records, and the
 * group children of a "Sync" heading into SyncDef records. Small helpers build Groups of prose
 * lines in the shared test arena and send each one through canonicalize_node on its own. The later
 * tests run whole sources through the parser instead. Those check that headings nest by
 * indentation only, and that an invalid sync class fails the whole document even when the rewrite
 * runs as blocks close.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qev/children.hpp"
#include "qev/parse/canonicalize.hpp"
#include "qev/parse/parser.hpp"

#include "test_support.hpp"

using namespace qev;
using namespace qev::parse;

namespace {

using Names = std::vector<std::string>;
using qev::testing::add;
using qev::testing::node;
using qev::testing::test_arena;
using qev::testing::txt;

// Built in the test arena, which lives as long as the program, so the node can join any list.
Node prose(std::string_view line) { return make_prose(qev::testing::test_ctx(), line); }

Nodes prose_lines(std::initializer_list<std::string_view> lines) {
    Nodes out;
    for (std::string_view l : lines) out.push_back(test_arena(), prose(l));
    return out;
}

// `depth` is the heading level that the name rules check; the name is copied into the test arena,
// and the children are moved in (an empty list by default).
Group group(std::uint8_t depth, std::string_view name, Nodes children = {}) {
    Group g;
    g.depth = depth;
    g.name = txt(name);
    g.children = std::move(children);
    return g;
}

// EXPECT_TRUE records a failure but lets the test go on. The Divider returned on failure makes
// later get<...>() calls find no record, so the ASSERTs that follow stop the test.
Node canon(Node n) {
    auto r = canonicalize_node(test_arena(), std::move(n));
    EXPECT_TRUE(r);
    return r ? std::move(r).value() : node(Divider{});
}

// Returns "(no error)" on success, so comparing against an expected message still fails with a
// readable value.
std::string error_of(Node n) {
    auto r = canonicalize_node(test_arena(), std::move(n));
    return r ? std::string("(no error)") : r.error().message;
}

using qev::testing::texts;

// The exact message the pass reports for a class outside canon, ops and data; `value` is the class
// as written and `name` is the sub-heading's name.
std::string bad_class(std::string_view value, std::string_view name) {
    return "Invalid sync class '" + std::string(value) + "' in sync declaration '" +
           std::string(name) + "'; expected canon, ops, or data";
}

}  // namespace

TEST(CanonicalizeTest, LatticeHeadingsByNameAtLevelTwoOnly) {
    struct Case {
        std::uint8_t depth;
        const char* name;
        const char* kind;
    };
    // Matching is exact: depth 2 only, case-sensitive, no trailing space, a single space in "Unit
    // Cell", and the spaced form "Pressure Effect". "Sync" here has no children, so it stays a
    // plain Group.
    for (const Case& c : {
             Case{2, "Schema", "LatticeSchema"},
             Case{2, "Frontier", "LatticeFrontier"},
             Case{2, "Validates", "LatticeValidates"},
             Case{2, "Constraint", "LatticeConstraint"},
             Case{2, "Pressure Effect", "PressureEffect"},
             Case{2, "Unit Cell", "UnitCell"},
             Case{2, "Symmetry", "Symmetry"},
             Case{1, "Schema", "Group"},
             Case{3, "Schema", "Group"},
             Case{2, "schema", "Group"},
             Case{2, "Schema ", "Group"},
             Case{2, "Unit  Cell", "Group"},
             Case{2, "PressureEffect", "Group"},
             Case{2, "Sync", "Group"},
         }) {
        Node n = canon(node(group(c.depth, c.name)));
        EXPECT_EQ(n.kind_name(), c.kind) << int(c.depth) << " " << c.name;
    }
}

TEST(CanonicalizeTest, SchemaFrontierValidatesUseTheKeyLineRules) {
    // The three key lines make a single field, and all of them are used up, so no children remain.
    Group schema = group(2, "Schema", prose_lines({"name: id", "type: int", "required: true"}));
    schema.atoms.push_back(test_arena(), Atom{"on", Text("x")});
    Node s = canon(node(std::move(schema)));
    const auto* sd = s.get<LatticeSchemaDef>();
    ASSERT_NE(sd, nullptr);
    ASSERT_EQ(sd->fields.size(), 1u);
    EXPECT_EQ(sd->fields[0].name, "id");
    EXPECT_EQ(sd->fields[0].field_type, "int");
    EXPECT_TRUE(sd->fields[0].required);
    EXPECT_TRUE(sd->children.empty());

    // The value after "expected_schema:" keeps its "//" text whole. A key the block does not know
    // ("x: y") stays as a child.
    Node f = canon(node(group(2, "Frontier",
                              prose_lines({"strategy: bfs", "expected_schema: a // b", "x: y"}))));
    const auto* fd = f.get<LatticeFrontierDef>();
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->expected_schema, "a // b");
    EXPECT_EQ(fd->exploration_strategy, (Names{"bfs"}));
    EXPECT_EQ(texts(fd->children), (Names{"x: y"}));

    // "schema: s0" comes before any "artifact:" line and so stays a child. The "schema: s" after
    // "artifact: a" sets that artifact's schema.
    Node v = canon(
        node(group(2, "Validates", prose_lines({"schema: s0", "artifact: a", "schema: s"}))));
    const auto* vd = v.get<LatticeValidatesDef>();
    ASSERT_NE(vd, nullptr);
    ASSERT_EQ(vd->artifacts.size(), 1u);
    EXPECT_EQ(vd->artifacts[0].schema, "s");
    EXPECT_EQ(texts(vd->children), (Names{"schema: s0"}));
}

TEST(CanonicalizeTest, ConstraintValuesFromFieldMapChildrenByPrefix) {
    // Per the expectations, the last matching line wins for rule and applies_to. The spaced "rule
    // : last one" both sets rule and stays among the children. Empty items in "a,,b" are dropped.
    Nodes children = prose_lines({"rule: unique ids", "applies_to: orders, items", "severity: high",
                                  "rule : last one", "applies_to:a,,b"});
    // A Comment whose text looks like a key line is not read as one; it stays a child, shown as
    // "<Comment>".
    add(children, Comment{"rule: comment"});
    Node n = canon(node(group(2, "Constraint", std::move(children))));
    const auto* d = n.get<LatticeConstraintDef>();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->constraint_type);
    EXPECT_EQ(d->rule, "last one");
    EXPECT_EQ(d->applies_to, (Names{"a", "b"}));
    EXPECT_EQ(texts(d->children), (Names{"severity: high", "rule : last one", "<Comment>"}));

    // With no lines, rule is an empty text and applies_to an empty list, not absent values.
    Node empty = canon(node(group(2, "Constraint")));
    EXPECT_EQ(empty.get<LatticeConstraintDef>()->rule, "");
    EXPECT_TRUE(empty.get<LatticeConstraintDef>()->applies_to.empty());
}

TEST(CanonicalizeTest, PressureEffectDropsAllChildren) {
    // Every child goes, including the unknown key line and the Task added below; only dynamic and
    // target are read from them.
    Nodes children = prose_lines({"dynamic: decay // slow", "target: queue", "other: x"});
    add(children, Task{});
    Node n = canon(node(group(2, "Pressure Effect", std::move(children))));
    const auto* d = n.get<PressureEffectDef>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dynamic, "decay // slow");
    EXPECT_EQ(d->target, "queue");

    // Absent lines leave dynamic as an empty text but target absent.
    Node empty = canon(node(group(2, "Pressure Effect")));
    EXPECT_EQ(empty.get<PressureEffectDef>()->dynamic, "");
    EXPECT_FALSE(empty.get<PressureEffectDef>()->target);
}

TEST(CanonicalizeTest, ContainersKeepCanonicalisedChildren) {
    Nodes children = prose_lines({"name: a"});
    // The nested Schema heading is rewritten too, so the container keeps its children in their
    // canonical form.
    add(children, group(2, "Schema", prose_lines({"name: b"})));
    Node n = canon(node(group(2, "Unit Cell", std::move(children))));
    const auto* d = n.get<UnitCellDef>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texts(d->children), (Names{"name: a", "<LatticeSchema>"}));
}

TEST(CanonicalizeTest, SyncHeadingRewritesOnlyItsGroupChildren) {
    // The Sync heading sits at depth 3, and its sub-headings at depths 2 and 5, so neither the
    // Sync heading's own level nor its children's levels matter. Prose is kept as it is, and a
    // lattice name becomes its lattice record rather than a SyncDef.
    Nodes children;
    add(children, prose("class: data"));
    add(children, group(2, "orders", prose_lines({"class: ops", "target: lake"})));
    add(children, group(2, "Schema", prose_lines({"name: id"})));
    add(children, group(5, "events"));
    Node n = canon(node(group(3, "Sync", std::move(children))));
    const Group* g = n.get<Group>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(texts(g->children),
              (Names{"class: data", "<SyncDef>", "<LatticeSchema>", "<SyncDef>"}));
    const SyncDef* orders = g->children[1].get<SyncDef>();
    EXPECT_EQ(orders->name, "orders");
    EXPECT_EQ(orders->class_, "ops");
    EXPECT_EQ(orders->target, "lake");
    EXPECT_EQ(g->children[3].get<SyncDef>()->name, "events");
}

TEST(CanonicalizeTest, FirstBadClassInVisitingOrder) {
    // Within one "Sync" heading, the first bad sub-heading in source order.
    Nodes flat;
    add(flat, group(2, "a", prose_lines({"class: x"})));
    add(flat, group(2, "b", prose_lines({"class: y"})));
    // Both sub-headings carry a bad class; only "a", the first in source order, is reported.
    EXPECT_EQ(error_of(node(group(1, "Sync", std::move(flat)))), bad_class("x", "a"));

    // Descendants are finished before their ancestors' rewrite: a nested
    // "Sync" heading inside the second sub-heading is reported first.
    Nodes inner;
    add(inner, group(2, "deep", prose_lines({"class: z"})));
    Nodes outer;
    add(outer, group(2, "a", prose_lines({"class: x"})));
    add(outer, group(2, "b", {}));
    add(outer.back().get<Group>()->children, group(3, "Sync", std::move(inner)));
    // "a" is also bad, but the inner Sync inside "b" is finished first, so "deep" is the one
    // named.
    EXPECT_EQ(error_of(node(group(1, "Sync", std::move(outer)))), bad_class("z", "deep"));
}

TEST(CanonicalizeTest, RewritesEveryChildListOfTheKindsItVisits) {
    // A lattice heading in every node list of a node of every kind: rewritten
    // in the lists of the kinds that the pass visits, kept as it is in the
    // others.
    const Node schema = node(group(2, "Schema", prose_lines({"name: x"})));
    // Each kind's default payload gets a copy of `schema` in every one of its node lists; the
    // count of filled lists is not needed here.
    qev::testing::for_each_kind_node(schema, [](Node& n, std::size_t) {
        const std::string kind(n.kind_name());
        // kCanonicalVisitKind, indexed by kind, says whether the pass visits that kind's child
        // lists.
        const Names want{kCanonicalVisitKind[n.kind()] ? "<LatticeSchema>" : "<Group>"};
        Node out = canon(std::move(n));
        // Rewriting a node's children never changes the kind of the node itself.
        EXPECT_EQ(out.kind_name(), kind);
        for_each_child_list(out, [&](std::string_view key, const Nodes& list) {
            EXPECT_EQ(texts(list), want) << kind << " " << key;
        });
    });
}

// Through the whole parser: heading forms nest by indentation only.
TEST(CanonicalizeParseTest, HeadingFormsInDocuments) {
    // The lines under "## orders" are indented beneath it, so they belong to it; its class and
    // target are read, and the task is dropped. "## Schema" at column 0 is a top-level sibling of
    // "# Data", not its child. The two spaces in "Unit  Cell", which canonicalize_node on its own
    // leaves as a Group, are still expected to give UnitCellDef here.
    auto r = qev::parse::parse(
        "# Sync\n"
        "  ## orders\n"
        "    class: ops\n"
        "    target: lake\n"
        "    [ ] dropped task\n"
        "# Data\n"
        "## Schema\n"
        "  name: id\n"
        "  note: kept\n"
        "## Unit  Cell\n"
        "  x\n"
        "symmetry:\n"
        "    ## Frontier\n"
        "      strategy: bfs\n"
        "[ ] task\n"
        "  ## Pressure Effect\n"
        "    dynamic: decay\n");
    ASSERT_TRUE(r) << r.error().message;
    const Nodes& nodes = r.value().nodes();
    // The six top-level nodes: Sync, Data, Schema, Unit Cell, the symmetry block and the task.
    ASSERT_EQ(nodes.size(), 6u);
    const Group* sync = nodes[0].get<Group>();
    ASSERT_NE(sync, nullptr);
    ASSERT_EQ(sync->children.size(), 1u);
    const SyncDef* orders = sync->children[0].get<SyncDef>();
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->class_, "ops");
    EXPECT_EQ(orders->target, "lake");
    EXPECT_NE(nodes[1].get<Group>(), nullptr);
    const auto* schema = nodes[2].get<LatticeSchemaDef>();
    ASSERT_NE(schema, nullptr);
    ASSERT_EQ(schema->fields.size(), 1u);
    EXPECT_EQ(texts(schema->children), (Names{"note: kept"}));
    const auto* cell = nodes[3].get<UnitCellDef>();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(texts(cell->children), (Names{"x"}));
    // Headings inside keyword blocks and task bodies are rewritten too.
    const auto* sym = nodes[4].get<SymmetryDef>();
    ASSERT_NE(sym, nullptr);
    ASSERT_EQ(texts(sym->children), (Names{"<LatticeFrontier>"}));
    EXPECT_EQ(sym->children[0].get<LatticeFrontierDef>()->exploration_strategy, (Names{"bfs"}));
    const Task* task = nodes[5].get<Task>();
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(texts(task->children), (Names{"<PressureEffect>"}));
    EXPECT_EQ(task->children[0].get<PressureEffectDef>()->dynamic, "decay");
}

TEST(CanonicalizeParseTest, InvalidClassFailsTheWholeDocument) {
    // The prose before the heading does not save the document; the error code is
    // E_SYNC_INVALID_CLASS, and the display prefixes the message with "parse_error: ".
    auto r = qev::parse::parse("intro\n# Sync\n  ## orders\n    class: hourly\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "E_SYNC_INVALID_CLASS");
    EXPECT_EQ(r.error().display(), "parse_error: " + bad_class("hourly", "orders"));

    auto flat = qev::parse::parse("# Sync\n## orders\nclass: hourly\n");
    EXPECT_TRUE(flat);  // unindented lines are siblings: nothing is rewritten
}

// The rewrites run as each heading's block closes; these documents check that
// the outcome is still the one of a pass over the finished tree.
TEST(CanonicalizeParseTest, InvalidClassIsJudgedOnTheFinishedTree) {
    struct Case {
        std::string src;
        std::optional<std::string> failing;  // declaration of the reported error
    };
    const std::vector<Case> cases = {
        // The outer "Sync" would read the failed one as a plain SyncDef child.
        {"# Sync\n ## Sync\n  # Sync\n     class: hourly\n", "Sync"},
        // Dropped by their construct before the tree is finished: no error.
        {"pressure_effect:\n    # Sync\n      ## feed\n        class: hourly\n", std::nullopt},
        {"[ ] t\n  match:\n  # Sync\n    ## feed\n      class: hourly\n", std::nullopt},
        // Kept under a match arm: the error stands.
        {"[ ] t\n  match:\n  ok:\n  # Sync\n    ## feed\n      class: hourly\n", "feed"},
        // The first failure in bottom-up order wins over a later one.
        {"# Sync\n  ## a\n    class: x\n  ## b\n    class: y\n", "a"},
    };
    // A document that fails must name the expected declaration; documents that succeed are checked
    // for success only.
    for (const Case& c : cases) {
        auto r = qev::parse::parse(c.src);
        EXPECT_EQ(r.ok(), !c.failing) << c.src;
        if (!r.ok() && c.failing) {
            EXPECT_EQ(r.error().declaration, c.failing) << c.src;
        }
    }
}
