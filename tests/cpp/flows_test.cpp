/*
 * Tests flow edge parsing: parse_flow_edges on single lines by table, and parse_flow and
 * parse_states on prepared multi-line texts. Each test checks the edges and, for blocks, the line
 * index where parsing stopped. expect_edges compares every edge member in order, tracing the case
 * text and edge index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qev/parse/parser.hpp"
#include "test_support.hpp"

using namespace qev;
using namespace qev::parse;

namespace {

using Names = std::vector<std::string>;

// An expected edge; the optional texts are absent unless given.
struct Edge {
    Names from, to;
    bool parallel = false;
    // The member order matches the aggregate initialisers in the tables. For example, {{"new"},
    // {"done"}, false, {}, {}, "2d"} sets only wait.
    std::optional<std::string> label = {}, gate = {}, wait = {}, timeout = {};
};

void expect_edges(const Vec<FlowEdge>& got, const std::vector<Edge>& want,
                  std::string_view what) {
    // Checking the size first makes the indexing below stay in range. On a mismatch, ASSERT_EQ
    // leaves only this helper, not the calling test.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << what << " edge " << i);
        EXPECT_EQ(got[i].from, want[i].from);
        EXPECT_EQ(got[i].to, want[i].to);
        EXPECT_EQ(got[i].parallel, want[i].parallel);
        EXPECT_EQ(got[i].label, want[i].label);
        EXPECT_EQ(got[i].gate, want[i].gate);
        EXPECT_EQ(got[i].wait, want[i].wait);
        EXPECT_EQ(got[i].timeout, want[i].timeout);
    }
}

// A parser context over `src`, which must outlive it.
ParseCtx ctx_over(const std::string& src) {
    ParseCtx ctx(qev::testing::test_arena());
    qev::testing::prepare(ctx, src);
    return ctx;
}

}  // namespace

TEST(FlowEdges, OneLine) {
    struct Case {
        std::string line;
        std::vector<Edge> edges;
    };
    // A line with n arrows gives up to n edges, each target list becoming the next edge's sources.
    // "--text-->" gives a label; a "wait:" or "timeout:" label keeps its text as that field, with
    // any |...| bars taken off. Braces make a gate that keeps them. A '+' just before the arrow's
    // dashes marks it parallel, even inside a label ("label+"). "->" and "||>" give nothing.
    const Case cases[] = {
        {"new, open --> done", {{{"new", "open"}, {"done"}}}},
        {"new +--> done", {{{"new"}, {"done"}, true}}},
        {"a +---> b", {{{"a"}, {"b"}, true}}},  // "+-" also marks parallel
        {"new --approved--> done", {{{"new"}, {"done"}, false, "approved"}}},
        {"new --wait:|2d|--> done", {{{"new"}, {"done"}, false, {}, {}, "2d"}}},
        {"new --timeout:|1h|--> done", {{{"new"}, {"done"}, false, {}, {}, {}, "1h"}}},
        {"new --{review}--> done", {{{"new"}, {"done"}, false, {}, "{review}"}}},
        {"a --{g} x--> b", {{{"a"}, {"b"}, false, {}, "{g} x"}}},
        {"new ---> done", {{{"new"}, {"done"}}}},
        {"new --x--y--> done", {{{"new"}, {"done"}, false, "x"}}},
        {"new -- label --> done", {{{"new"}, {"done"}, false, "label"}}},
        {"new -- x -- --> done", {{{"new"}, {"done"}, false, " x "}}},
        {"new --timeout: 5m--> done", {{{"new"}, {"done"}, false, {}, {}, {}, " 5m"}}},
        {"new --timeout:--> done", {{{"new"}, {"done"}, false, {}, {}, {}, ""}}},
        {"new --label+--> done", {{{"new"}, {"done"}, true, "label+"}}},
        {"new ----> done", {{{"new"}, {"done"}}}},  // nothing between or after the "--"
        {"--new --> done", {{{"--new"}, {"done"}}}},
        {"--> done", {{{}, {"done"}}}},
        {"new -->", {{{"new"}, {}}}},
        {"new, , open --> done ,", {{{"new", "open"}, {"done"}}}},
        {"[ ] t --> x", {{{"[ ] t"}, {"x"}}}},
        {"é, ü --> ß", {{{"é", "ü"}, {"ß"}}}},
        {"new --> open --> done", {{{"new"}, {"open"}}, {{"open"}, {"done"}}}},
        {"new --> open --note--> done",
         {{{"new"}, {"open"}}, {{"open"}, {"done"}, false, "note"}}},
        {"a +--> b --wait:|1d|--> c",
         {{{"a"}, {"b"}, true}, {{"b"}, {"c"}, false, {}, {}, "1d"}}},
        // The last part keeps everything but its list separators.
        {"a --> b --x", {{{"a"}, {"b --x"}}}},
        // A candidate with neither side is dropped, its neighbours are not.
        {"a --> --> b", {{{"a"}, {}}, {{}, {"b"}}}},
        {"-->", {}},
        {"--> -->", {}},
        {"new -> done", {}},
        {"a ||> b", {}},
        {"just text", {}},
        {"", {}},
    };
    // Each line is parsed alone with a shared test context, so no case depends on another.
    for (const Case& c : cases) expect_edges(parse_flow_edges(qev::testing::test_ctx(), c.line), c.edges, c.line);
}

TEST(FlowBlock, ReadsIndentedBodyOnly) {
    const std::string src =
        "  flow:\n"
        "    a --> b // note\n"
        "\n"
        "    # heading --> gone\n"
        "    [ ] t --> x\n"
        "    c -> d\n"
        "    // a --> commented\n"
        "      x --> y --> z\n"
        "    p --wait:|x // y|--> q\n"
        "    r --> \"s // t\"\n"
        "\n"
        "  after --> ignored\n";
    ParseCtx ctx = ctx_over(src);
    Node node = ctx.parse_flow();
    const Flow* flow = node.get<Flow>();
    ASSERT_NE(flow, nullptr);
    EXPECT_FALSE(flow->name.has_value());
    // "c -> d" and "// a --> commented" give no edges, and a deeper line is still read. The "//"
    // cut leaves text in quotes or |...| alone. A "#" at the start is kept as part of the source
    // name.
    expect_edges(flow->edges,
                 {{{"a"}, {"b"}},
                  {{"# heading"}, {"gone"}},
                  {{"[ ] t"}, {"x"}},
                  {{"x"}, {"y"}},
                  {{"y"}, {"z"}},
                  {{"p"}, {"q"}, false, {}, {}, "x // y"},
                  {{"r"}, {"\"s // t\""}}},
                 "flow");
    // The line back at the block's own indentation stays for the enclosing block.
    EXPECT_EQ(ctx.pos, 11u);
    // Lines without an arrow are skipped, not reported as errors.
    EXPECT_FALSE(ctx.error.has_value());
}

TEST(FlowBlock, EmptyBodyAndEndOfText) {
    const std::string src = "flow:\nnext\n";
    ParseCtx ctx = ctx_over(src);
    Node node = ctx.parse_flow();
    ASSERT_NE(node.get<Flow>(), nullptr);
    EXPECT_TRUE(node.get<Flow>()->edges.empty());
    EXPECT_EQ(ctx.pos, 1u);

    const std::string last = "flow:";
    ParseCtx end = ctx_over(last);
    ASSERT_NE(end.parse_flow().get<Flow>(), nullptr);
    EXPECT_EQ(end.pos, 1u);
}

TEST(StatesBlock, EdgesBecomeTransitions) {
    const std::string src =
        "states:\n"
        " draft --> review --approve--> published\n"
        " review +--> draft\n"
        "x\n";
    ParseCtx ctx = ctx_over(src);
    Node node = ctx.parse_states();
    const StatesDef* states = node.get<StatesDef>();
    ASSERT_NE(states, nullptr);
    expect_edges(states->transitions,
                 {{{"draft"}, {"review"}},
                  {{"review"}, {"published"}, false, "approve"},
                  {{"review"}, {"draft"}, true}},
                 "states");
    EXPECT_EQ(ctx.pos, 3u);
}
