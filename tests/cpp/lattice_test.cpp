/*
 * Tests the lattice block parsers (schema, frontier, validates, constraint, pressure effect, unit
 * cell, symmetry) and the key-line reader. They check which indented lines each block consumes,
 * which become typed fields and which stay as children. Most tests go through parse_one, which
 * runs one ParseCtx member at depth 0 and checks both the lines consumed and the payload type. The
 * depth tests call a parser at depth 127, or build a long indented chain with Chain and measure it
 * with chain_depth, to show which blocks carry their depth into their body and which restart it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qev/parse/canonicalize.hpp"
#include "qev/parse/parser.hpp"

#include "test_support.hpp"

using namespace qev;
using namespace qev::parse;

namespace {

using Names = std::vector<std::string>;

using qev::testing::Source;

using qev::testing::texts;

struct F {
    std::string name, type;
    bool required;
};

// Checks the size with ASSERT first, so a length mismatch stops the test before the loop indexes
// past the shorter vector; each failure is tagged with its index.
void expect_fields(const Vec<LatticeSchemaField>& got, const std::vector<F>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << i;
        EXPECT_EQ(got[i].field_type, want[i].type) << i;
        EXPECT_EQ(got[i].required, want[i].required) << i;
    }
}

// Checks that the parser stopped at line `consumed`. Returns a default T when the node holds
// another type, so the test can go on after the reported failure.
template <class T>
T parse_one(std::string_view src, Node (ParseCtx::*method)(unsigned), std::size_t consumed) {
    Source s(src);
    Node n = (s.ctx.*method)(0);
    EXPECT_EQ(s.ctx.pos, consumed) << src;
    const T* d = n.get<T>();
    EXPECT_NE(d, nullptr) << src;
    return d ? std::move(*n.get<T>()) : T{};
}

// `depth` nested lines of `keyword`, each indented four more than the one
// before. The lines are views into one shared buffer, so the text stays small
// however deep the chain is.
struct Chain {
    std::string buffer;
    ParseCtx ctx{qev::testing::test_arena()};
    // Line k is the buffer's suffix from column 4 * (depth - k), so it has 4k leading spaces: for
    // depth 3, the 12-space buffer gives the keyword at indents 0, 4 and 8. The lines point into
    // buffer, which is declared before ctx and so outlives it.
    Chain(std::string_view keyword, std::size_t depth)
        : buffer(std::string(4 * depth, ' ') + std::string(keyword)) {
        std::string_view all = buffer;
        for (std::size_t k = 0; k < depth; ++k) ctx.lines.push_back(all.substr(4 * (depth - k)));
    }
};

// Number of nested single-child levels below `n` reached through `children`.
template <class T>
std::size_t chain_depth(const Node& n) {
    std::size_t levels = 0;
    const Node* cur = &n;
    // Follows only the first child and stops at a node that is not a T or has no children, so a
    // chain of three schemas counts 3.
    while (const T* d = cur->get<T>()) {
        ++levels;
        if (d->children.empty()) break;
        cur = &d->children.front();
    }
    return levels;
}

}  // namespace

TEST(LatticeSchemaTest, FieldsFromKeyLines) {
    auto d = parse_one<LatticeSchemaDef>(
        "lattice_schema: header ignored\n"
        "    name: id // primary\n"
        "    type: uuid\n"
        "\n"
        "    required: true\n"
        "    note: see docs\n"
        "    name: label\n"
        "    name : other\n"
        "    [ ] review\n"
        "    x = 1\n"
        "next",
        &ParseCtx::parse_lattice_schema, 10);
    // The first field closes when the second name line arrives and keeps the type and required
    // lines that came after it, across the blank line. The comment stays in the value, and the
    // header text after the colon is dropped.
    expect_fields(d.fields, {{"id // primary", "uuid", true}, {"label", "", false}});
    // The space before the colon makes "name : other" an ordinary child; task and variable lines
    // become typed nodes, and the blank line is consumed without leaving a child.
    EXPECT_EQ(texts(d.children), (Names{"note: see docs", "name : other", "<Task>", "<Variable>"}));
}

TEST(LatticeSchemaTest, BodyNeedsFourMoreColumns) {
    Source s("lattice_schema:\n  name: id\n  type: uuid\n");
    Node n = s.ctx.parse_lattice_schema(0);
    EXPECT_EQ(s.ctx.pos, 1u);  // the two-column lines are left to the enclosing block
    const auto* d = n.get<LatticeSchemaDef>();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->fields.empty());
    EXPECT_TRUE(d->children.empty());
}

TEST(LatticeSchemaTest, PendingTypeAndRequired) {
    struct Case {
        std::vector<const char*> lines;
        std::vector<F> fields;
    };
    // Type and required go to the latest name, or wait for the next name if none came yet, and a
    // new name starts with neither. Only the exact text "true" sets required, and a later required
    // line overrides an earlier one. Type or required with no name leave no field and no child.
    for (const Case& c : {
             Case{{"name: a", "required: yes"}, {{"a", "", false}}},
             Case{{"name: a", "required: TRUE"}, {{"a", "", false}}},
             Case{{"name: a", "required: true", "required: false"}, {{"a", "", false}}},
             Case{{"name: a", "type: x", "type: y"}, {{"a", "y", false}}},
             Case{{"type: t", "required: true", "name: a", "name: b"},
                  {{"a", "t", true}, {"b", "", false}}},
             Case{{"type: t", "required: true"}, {}},
             Case{{"name:", "type:int"}, {{"", "int", false}}},
             Case{{"name: a", "required: true", "name: b", "type: u", "name: c"},
                  {{"a", "", true}, {"b", "u", false}, {"c", "", false}}},
         }) {
        std::string src = "lattice_schema:\n";
        // Four spaces is the least indent a body takes; the header line makes the consumed count
        // one more than the body lines.
        for (const char* l : c.lines) src += std::string("    ") + l + "\n";
        SCOPED_TRACE(src);
        auto d = parse_one<LatticeSchemaDef>(src, &ParseCtx::parse_lattice_schema,
                                             c.lines.size() + 1);
        expect_fields(d.fields, c.fields);
        EXPECT_TRUE(d.children.empty());
    }
}

TEST(LatticeFrontierTest, KeyLines) {
    auto d = parse_one<LatticeFrontierDef>(
        "lattice_frontier:\n"
        "    expected_schema: alpha\n"
        "    expected_schema: beta\n"
        "    missing_field: a, b\n"
        "    strategy: bfs\n"
        "    other: x\n"
        "    strategy: dfs\n",
        &ParseCtx::parse_lattice_frontier, 7);
    // Repeated expected_schema keeps the last; missing_field and strategy lines collect in order,
    // and a missing_field value is not split on commas.
    EXPECT_EQ(d.expected_schema, "beta");
    EXPECT_EQ(d.missing_fields, (Names{"a, b"}));
    EXPECT_EQ(d.exploration_strategy, (Names{"bfs", "dfs"}));
    EXPECT_EQ(texts(d.children), (Names{"other: x"}));

    auto empty =
        parse_one<LatticeFrontierDef>("lattice_frontier:", &ParseCtx::parse_lattice_frontier, 1);
    // A bare header consumes its own line and leaves the schema absent.
    EXPECT_FALSE(empty.expected_schema);
}

TEST(LatticeValidatesTest, SchemaBelongsToTheLatestArtifact) {
    auto d = parse_one<LatticeValidatesDef>(
        "lattice_validates:\n"
        "    schema: s0\n"
        "    - artifact: report\n"
        "    schema: s1\n"
        "    schema: s2\n"
        "    artifact: log\n"
        "    -artifact: no\n",
        &ParseCtx::parse_lattice_validates, 7);
    // An artifact opens on "- artifact:" or "artifact:", and each schema line replaces the schema
    // of the latest artifact. A schema before any artifact, and "-artifact:" without the space,
    // become children.
    ASSERT_EQ(d.artifacts.size(), 2u);
    EXPECT_EQ(d.artifacts[0].artifact, "report");
    EXPECT_EQ(d.artifacts[0].schema, "s2");
    EXPECT_TRUE(d.artifacts[0].checks.empty());
    EXPECT_EQ(d.artifacts[1].artifact, "log");
    EXPECT_FALSE(d.artifacts[1].schema);
    EXPECT_EQ(texts(d.children), (Names{"schema: s0", "-artifact: no"}));
}

TEST(LatticeConstraintTest, HeaderTypeRuleAndAppliesTo) {
    auto d = parse_one<LatticeConstraintDef>(
        "lattice_constraint:lattice_constraint: unique // main\n"
        "    rule: first\n"
        "    applies_to: x\n"
        "    rule: one per key\n"
        "    applies_to: orders, , items \n"
        "    rule : stays\n",
        &ParseCtx::parse_lattice_constraint, 6);
    // Every repeated "lattice_constraint:" prefix is taken off the header, and its comment stays
    // in the type.
    EXPECT_EQ(d.constraint_type, "unique // main");
    // Rule and applies_to keep their last line; applies_to splits on commas, trims each item and
    // drops the empty one.
    EXPECT_EQ(d.rule, "one per key");
    EXPECT_EQ(d.applies_to, (Names{"orders", "items"}));
    EXPECT_EQ(texts(d.children), (Names{"rule : stays"}));

    auto empty = parse_one<LatticeConstraintDef>("  lattice_constraint:  ",
                                                 &ParseCtx::parse_lattice_constraint, 1);
    // A header with only white space leaves the type absent; rule and applies_to stay empty.
    EXPECT_FALSE(empty.constraint_type);
    EXPECT_EQ(empty.rule, "");
    EXPECT_TRUE(empty.applies_to.empty());
}

TEST(PressureEffectTest, KeepsOnlyDynamicAndTarget) {
    auto d = parse_one<PressureEffectDef>(
        "pressure_effect: x\n"
        "    dynamic: growth\n"
        "    dynamic: decay\n"
        "    target: queue\n"
        "    other line\n",
        &ParseCtx::parse_pressure_effect, 5);
    // Dynamic keeps its last line; "other line" is consumed, five lines in all, but recorded
    // nowhere.
    EXPECT_EQ(d.dynamic, "decay");
    EXPECT_EQ(d.target, "queue");

    auto empty =
        parse_one<PressureEffectDef>("pressure_effect:\nx", &ParseCtx::parse_pressure_effect, 1);
    EXPECT_EQ(empty.dynamic, "");
    EXPECT_FALSE(empty.target);
}

TEST(UnitCellTest, EveryBodyLineIsAChild) {
    auto u = parse_one<UnitCellDef>("unit_cell: ignored text\n    name: a\n    b\n  c",
                                    &ParseCtx::parse_unit_cell, 3);
    EXPECT_EQ(texts(u.children), (Names{"name: a", "b"}));
    auto s = parse_one<SymmetryDef>("symmetry:\n        x\n    y", &ParseCtx::parse_symmetry, 3);
    // The eight-column "x" and the four-column "y" are both direct children; for the unit cell,
    // the two-column "c" is not body.
    EXPECT_EQ(texts(s.children), (Names{"x", "y"}));
}

TEST(LatticeDepthTest, ContainersCarryTheDepthOthersRestartIt) {
    // At depth 127 a unit cell's body is refused; a schema's body starts at 0.
    Source cell("unit_cell:\n    a\n");
    Node c = cell.ctx.parse_unit_cell(127);
    EXPECT_TRUE(c.get<UnitCellDef>()->children.empty());
    // Only the header is consumed, and the refused body line is left to the caller.
    EXPECT_EQ(cell.ctx.pos, 1u);

    Source schema("lattice_schema:\n    a\n");
    Node s = schema.ctx.parse_lattice_schema(127);
    EXPECT_EQ(texts(s.get<LatticeSchemaDef>()->children), (Names{"a"}));
}

TEST(LatticeFieldsTest, LastProseLineOfAKeyWins) {
    Nodes nodes;
    qev::testing::add(nodes, make_prose(qev::testing::test_ctx(), "rule: a"));
    qev::testing::add(nodes, make_prose(qev::testing::test_ctx(), "  rule :  b // c  "));
    qev::testing::add(nodes, make_prose(qev::testing::test_ctx(), "no colon"));
    qev::testing::add(nodes, Comment{"x: comment"});
    qev::testing::add(nodes, make_prose(qev::testing::test_ctx(), "k:v:w"));
    qev::testing::add(nodes, make_prose(qev::testing::test_ctx(), ": empty key"));
    // Keys that no prose line has (the comment's among them) stay absent.
    constexpr std::string_view keys[] = {"rule", "k", "", "x", "no colon"};
    std::optional<std::string_view> values[5];
    read_key_lines(nodes, keys, values);
    // Key and value are trimmed, so "rule :" matches here unlike in the schema parser. The last
    // matching line wins, and the value keeps its "//" part. A line splits at its first colon, so
    // a leading colon gives the empty key.
    EXPECT_EQ(values[0], "b // c");
    EXPECT_EQ(values[1], "v:w");
    EXPECT_EQ(values[2], "empty key");
    EXPECT_EQ(values[3], std::nullopt);
    EXPECT_EQ(values[4], std::nullopt);
}

// Through the classifier: lattice blocks nested in one another restart the
// depth, so only the nesting bound keeps the recursion finite. The chain is
// far deeper than that bound; the stack use itself is measured in
// nesting_test.cpp.
TEST(LatticeDepthTest, DeepChainOfSchemasIsBounded) {
    constexpr std::size_t kLines = 2000;
    static_assert(kLines > 4 * kMaxNesting);
    Chain chain("lattice_schema:", kLines);
    Nodes nodes = chain.ctx.parse_block(0, 0);
    EXPECT_TRUE(chain.ctx.at_end());
    ASSERT_EQ(nodes.size(), 1u);
    // More than 127 levels shows the depth restarting in each schema; fewer than 2000 shows the
    // nesting bound cutting the chain off.
    const std::size_t levels = chain_depth<LatticeSchemaDef>(nodes.front());
    EXPECT_GT(levels, 127u);
    EXPECT_LT(levels, kLines);
    auto r = canonicalize_node(qev::testing::test_arena(), std::move(nodes.front()));
    EXPECT_TRUE(r);
}

TEST(LatticeDepthTest, BodyUnderDeepHeadingsGetsFreshDepth) {
    // 100 nested headings, then a lattice block, then 200 further headings.
    auto nested = [](std::string_view keyword) {
        std::string src;
        std::size_t indent = 0;
        // Each heading sits one column deeper than the last, so it nests under the one before. The
        // lattice line lands at column 100, and its body starts at column 104.
        for (int i = 0; i < 100; ++i, ++indent) src += std::string(indent, ' ') + "# h\n";
        src += std::string(indent, ' ') + std::string(keyword) + "\n";
        indent += 4;
        for (int i = 0; i < 200; ++i, ++indent) src += std::string(indent, ' ') + "# g\n";
        return src;
    };
    // Levels of "g" headings that nest under the first one, and the count of
    // direct children of the lattice block.
    auto inner = [](const Nodes& body) {
        const Node* cur = &body.front();
        std::size_t levels = 0;
        // Follows the first child through nested groups, as chain_depth does for lattice nodes.
        while (const Group* g = cur->get<Group>()) {
            ++levels;
            if (g->children.empty()) break;
            cur = &g->children.front();
        }
        return std::pair{levels, body.size()};
    };
    auto lattice_body = [](const Document& doc) -> const Nodes& {
        const Node* cur = &doc.nodes().front();
        while (const Group* g = cur->get<Group>()) cur = &g->children.front();
        if (const auto* s = cur->get<LatticeSchemaDef>()) return s->children;
        return cur->get<SymmetryDef>()->children;
    };

    auto schema = qev::parse::parse(nested("lattice_schema:"));
    ASSERT_TRUE(schema);
    // Depths 0 to 127 nest: 128 levels, the last without children, and the
    // remaining 72 headings are its siblings.
    EXPECT_EQ(inner(lattice_body(schema.value())), (std::pair<std::size_t, std::size_t>{128, 1}));

    auto symmetry = qev::parse::parse(nested("symmetry:"));
    ASSERT_TRUE(symmetry);
    // The body starts at depth 101: headings at depths 101 to 127 nest.
    EXPECT_EQ(inner(lattice_body(symmetry.value())), (std::pair<std::size_t, std::size_t>{27, 1}));
}
