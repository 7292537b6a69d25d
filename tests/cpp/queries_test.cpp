/*
 * Tests the query and metric parsers. A head line gives the entity, plural mark, filter, snapshot
 * and scopes; later lines set sort, limit and include. Query blocks and inline queries are checked
 * for the node they give and for where they leave the parse position. Metric blocks read keys
 * until a "formula: |" line turns the rest of the block into formula text. `query_of` and
 * `metric_of` return an empty value after a recorded failure, so each case's field checks still
 * run. The last group parses whole documents and compares the kinds of the top-level nodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qev/parse/parser.hpp"

#include "test_support.hpp"

namespace {

using qev::Opt;
using qev::parse::ParseCtx;
using Texts = std::vector<std::string>;

using qev::testing::Source;

// Parses the lines with the test context. When parsing fails, the EXPECT records the failure and a
// default Query is returned, so the caller's field comparisons report against empty values instead
// of reading an empty optional.
qev::Query query_of(std::vector<std::string_view> lines) {
    auto q = qev::parse::parse_query_from_lines(qev::testing::test_ctx(), lines);
    EXPECT_TRUE(q.has_value());
    return q ? std::move(*q) : qev::Query{};
}

TEST(QueryHead, EntityPluralFilterSnapshotAndScopes) {
    struct Case {
        const char* head;
        const char* entity;
        bool plural;
        Opt<std::string> filter, from_snapshot, mod_scope, workspace_scope;
    };
    // The order of the where and snapshot clauses does not matter. In "@Task where a from snap:s1
    // where b" the snapshot clause is taken out and the text on both sides joins into the filter
    // "a where b". The filter keeps one leading blank and loses trailing ones: " a = 1". The "(s)"
    // marks are taken out of the entity, so "@Ta(s)sk(s)" gives "Task", plural. An upper-case
    // "FROM SNAP:" is not a keyword, so the whole text becomes the entity.
    const Case cases[] = {
        {"@Task(s)", "Task", true, {}, {}, {}, {}},
        {"@Task where status = open", "Task", false, "status = open", {}, {}, {}},
        {"@Task(s) from snap:weekly where done", "Task", true, "done", "weekly", {}, {}},
        {"@Task(s) where done from snap:weekly", "Task", true, "done", "weekly", {}, {}},
        {"$crm.@Contact(s)", "Contact", true, {}, {}, "crm", {}},
        {"@workspace:sales.@Lead", "Lead", false, {}, {}, {}, "sales"},
        {"Task", "Task", false, {}, {}, {}, {}},
        {"@Task where  a = 1 ", "Task", false, " a = 1", {}, {}, {}},
        {"@Task(s) where x(s) = 1", "Task", true, "x(s) = 1", {}, {}, {}},
        {"@Ta(s)sk(s)   where y", "Task", true, "y", {}, {}, {}},
        {"@Task from snap:", "Task", false, {}, "", {}, {}},
        {"@Task from snap:  s1   where  b ", "Task", false, " b", "s1", {}, {}},
        {"@Task where a from snap:s1 where b", "Task", false, "a where b", "s1", {}, {}},
        {"$m.@X(s) where y from snap:s", "X", true, "y", "s", "m", {}},
        {"@Task FROM SNAP:s", "Task FROM SNAP:s", false, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        qev::Query q = query_of({c.head});
        EXPECT_EQ(q.entity, c.entity);
        EXPECT_EQ(q.plural, c.plural);
        EXPECT_EQ(q.filter, c.filter);
        EXPECT_EQ(q.from_snapshot, c.from_snapshot);
        EXPECT_EQ(q.mod_scope, c.mod_scope);
        EXPECT_EQ(q.workspace_scope, c.workspace_scope);
        // A head line on its own never sets any of the settings.
        EXPECT_FALSE(q.sort || q.limit || q.include);
    }
    // An empty list of lines gives no query at all, unlike any non-empty head, which at least
    // gives an entity.
    EXPECT_FALSE(qev::parse::parse_query_from_lines(qev::testing::test_ctx(), {}).has_value());
}

TEST(QuerySettings, LaterLinesSetSortLimitInclude) {
    // Keys are case-sensitive, so "Sort: x" and "LIMIT: 3" are ignored, as are "@Other" and
    // "whatever". The indented "  sort:  " is still read and sets an empty sort. That is why limit
    // stays 10.
    qev::Query q = query_of({"@Task(s)", "sort: due desc", "limit: 10", "include: owner, tags",
                             "@Other", "Sort: x", "  sort:  ", "LIMIT: 3", "whatever"});
    EXPECT_EQ(q.entity, "Task");
    EXPECT_EQ(q.sort, "");  // the later, empty sort replaces the first
    EXPECT_EQ(q.limit, 10u);
    EXPECT_EQ(q.include, (Texts{"owner", "tags"}));
}

// The accepted range is 0 to 4294967295, with an optional plus sign and leading zeros. Going past
// it, a minus sign, words, an empty value or an inner blank give no limit. The last limit line
// decides: a bad later line clears a good earlier value, and a good later line replaces a bad one.
TEST(QuerySettings, LimitReadsAnUnsignedFourByteNumber) {
    struct Case {
        std::vector<std::string_view> lines;
        Opt<std::uint32_t> limit;
    };
    const Case cases[] = {
        {{"X", "limit: 10"}, 10u},
        {{"X", "limit: +5"}, 5u},
        {{"X", "limit:007"}, 7u},
        {{"X", "limit: 4294967295"}, 4294967295u},
        {{"X", "limit: 4294967296"}, {}},
        {{"X", "limit: -1"}, {}},
        {{"X", "limit: ten"}, {}},
        {{"X", "limit:"}, {}},
        {{"X", "limit: 1 0"}, {}},
        {{"X", "limit: 5", "limit: x"}, {}},
        {{"X", "limit: x", "limit: 5"}, 5u},
    };
    for (const Case& c : cases) {
        // Labels each case with its last line, the one whose effect is checked.
        SCOPED_TRACE(std::string(c.lines.back()));
        EXPECT_EQ(query_of(c.lines).limit, c.limit);
    }
}

TEST(QuerySettings, IncludeKeepsEmptyItemsAndLastLineWins) {
    // Items are split on commas and trimmed, but empty items are kept, unlike metric dimensions.
    // Quotes stay part of an item. An empty value gives one empty item, and a later include line
    // replaces the whole list.
    EXPECT_EQ(query_of({"X", "include: a,,b"}).include, (Texts{"a", "", "b"}));
    EXPECT_EQ(query_of({"X", "include:"}).include, (Texts{""}));
    EXPECT_EQ(query_of({"X", "include: \"q\" , r,"}).include, (Texts{"\"q\"", "r", ""}));
    EXPECT_EQ(query_of({"X", "include: a", "include: b"}).include, (Texts{"b"}));
}

TEST(QueryBlock, BodyLinesFormTheQuery) {
    // The text after "query:" on the keyword line is dropped, and the first body line is the head.
    // A trailing "// b" comment is cut from the filter. The empty line and the deeper "sort: due"
    // are still part of the body.
    Source s(
        "query: @Ignored(s)\n"
        "  @Task(s) where a // b\n"
        "\n"
        "    sort: due\n"
        "  limit: 3\n"
        "next\n");
    auto n = s.ctx.parse_query_block();
    // Position 5 is the "next" line: the block ends at the first line back at the keyword's
    // indentation and leaves that line unread.
    EXPECT_EQ(s.ctx.pos, 5u);
    ASSERT_TRUE(n.has_value());
    const qev::Query* q = n->get<qev::Query>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->entity, "Task");
    EXPECT_TRUE(q->plural);
    EXPECT_EQ(q->filter, "a");
    EXPECT_EQ(q->sort, "due");
    EXPECT_EQ(q->limit, 3u);
}

TEST(QueryBlock, FirstBodyLineIsTheHeadEvenWhenItLooksLikeASetting) {
    Source s("query:\n  sort: due\n  limit: 3\n");
    auto n = s.ctx.parse_query_block();
    ASSERT_TRUE(n.has_value());
    const qev::Query* q = n->get<qev::Query>();
    ASSERT_NE(q, nullptr);
    // Setting keys are only read on lines after the head, so "sort: due" becomes the entity text
    // while the next line still sets the limit.
    EXPECT_EQ(q->entity, "sort: due");
    EXPECT_FALSE(q->sort.has_value());
    EXPECT_EQ(q->limit, 3u);
}

TEST(QueryBlock, WithoutBodyGivesNoNodeButConsumesTheLine) {
    Source s("  query:@Task(s)\n\n  sort: x\n");
    EXPECT_FALSE(s.ctx.parse_query_block().has_value());
    // Position 2 means the query line and the empty line after it were passed, and "  sort: x", at
    // the keyword's own indentation, was left as a line outside the block.
    EXPECT_EQ(s.ctx.pos, 2u);
}

TEST(QueryInline, ReadsOnlyItsOwnLine) {
    Source s("? ? @Task(s) where done // c\n  sort: x\nnext\n");
    qev::Node n = s.ctx.parse_inline_query();
    // Only the one line is consumed: the indented "sort: x" after an inline query is never read as
    // a setting. The leading "? " marks and the trailing comment are cut from the head.
    EXPECT_EQ(s.ctx.pos, 1u);
    const qev::Query* q = n.get<qev::Query>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->entity, "Task");
    EXPECT_TRUE(q->plural);
    EXPECT_EQ(q->filter, "done");
    EXPECT_FALSE(q->sort.has_value());
}

// The block's name comes from the argument, not the heading text, so every result here is named
// "M". `pos`, when given, receives the parse position after the block.
qev::MetricDef metric_of(std::string_view src, std::size_t* pos = nullptr) {
    Source s(src);
    qev::Node n = s.ctx.parse_metric_block("M");
    if (pos) *pos = s.ctx.pos;
    qev::MetricDef* m = n.get<qev::MetricDef>();
    EXPECT_NE(m, nullptr);
    return m ? std::move(*m) : qev::MetricDef{};
}

TEST(MetricBlock, KeysThenFormulaMode) {
    std::size_t pos = 0;
    // The trailing comment is cut from the source, and the later grain wins. Brackets and empty
    // items are dropped from the dimensions. Lines without a colon and unknown keys are ignored.
    // After "formula: |", every following indented line is formula text, so "grain: month" does
    // not set the grain, and "// kept" stays. The block stops at "other", the line at index 14.
    qev::MetricDef m = metric_of(
        "## Metric: Revenue\n"
        "  source: billing // c\n"
        "  grain: day\n"
        "  grain: week\n"
        "  dimensions: [[region, , product]]\n"
        "  no colon\n"
        "  cross_source: true\n"
        "  unknown: z\n"
        "  formula: |\n"
        "    a // kept\n"
        "\n"
        "    + b\n"
        "  grain: month\n"
        "\n"
        "other\n",
        &pos);
    EXPECT_EQ(pos, 14u);
    EXPECT_EQ(m.name, "M");
    EXPECT_EQ(m.source, "billing");
    EXPECT_EQ(m.grain, "week");
    EXPECT_EQ(m.dimensions, (Texts{"region", "product"}));
    EXPECT_TRUE(m.cross_source);
    // Formula lines lose the block indentation and are joined with line feeds. The inner empty
    // line stays as an empty line.
    EXPECT_EQ(m.formula, "a // kept\n\n+ b\ngrain: month");
}

TEST(MetricBlock, KeyValueCases) {
    struct Case {
        const char* body;
        const char* formula;
        Texts dimensions;
        bool cross_source;
    };
    // A block formula loses its leading and trailing empty lines and the blanks around "y". A
    // second formula line replaces the first. cross_source is true only for the exact lower-case
    // "true", with a trailing comment cut off. A later "no" sets it back to false.
    const Case cases[] = {
        {"  formula: a + b\n", "a + b", {}, false},
        {"  formula: x\n  formula:\n  y\n", "x\ny", {}, false},
        {"  formula: |\n\n\n   y  \n\n", "y", {}, false},
        {"  formula: a\n  formula: b\n", "b", {}, false},
        {"  dimensions: region, product\n", "", {"region", "product"}, false},
        {"  dimensions: []\n", "", {}, false},
        {"  dimensions: a\n  dimensions: b\n", "", {"b"}, false},
        {"  cross_source: TRUE\n", "", {}, false},
        {"  cross_source: yes\n", "", {}, false},
        {"  cross_source: true\n  cross_source: no\n", "", {}, false},
        {"  cross_source: true // x\n", "", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        qev::MetricDef m = metric_of(std::string("## Metric: M\n") + c.body);
        EXPECT_EQ(m.formula, c.formula);
        EXPECT_EQ(m.dimensions, c.dimensions);
        EXPECT_EQ(m.cross_source, c.cross_source);
        // None of these bodies names a source or grain, so both must stay unset.
        EXPECT_FALSE(m.source || m.grain);
    }
}

TEST(MetricBlock, LineAtKeywordIndentEndsTheBlock) {
    std::size_t pos = 0;
    // The heading is indented by two, so "  formula: |" at the same indentation already ends the
    // block after the heading line. The formula stays empty and the position stops at 1.
    qev::MetricDef m = metric_of("  ## Metric: M\n  formula: |\n    x\n", &pos);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(m.formula, "");
}

}  // namespace

namespace {

// Parses a whole document and returns the kind name of each top-level node. The list is empty,
// with a recorded failure, when parsing fails.
std::vector<std::string> kinds_of(std::string_view src) {
    auto r = qev::parse::parse(src);
    EXPECT_TRUE(r.ok());
    std::vector<std::string> kinds;
    if (r.ok())
        for (const auto& n : r.value().nodes()) kinds.emplace_back(n.kind_name());
    return kinds;
}

TEST(QueryInline, InDocumentIndentedSettingsStaySiblings) {
    // In a document, an inline "? " query still takes no settings: its indented lines become Prose
    // siblings. A "query:" line without a body leaves no node, so only "next" remains. A query
    // block with a body becomes one Query node.
    EXPECT_EQ(kinds_of("? @Task(s)\n  sort: due\n  limit: 3\n"),
              (Texts{"Query", "Prose", "Prose"}));
    EXPECT_EQ(kinds_of("query:@Task(s)\nnext\n"), (Texts{"Prose"}));
    EXPECT_EQ(kinds_of("query:\n  @Task\n  sort: due\nnext\n"), (Texts{"Query", "Prose"}));
}

}  // namespace
