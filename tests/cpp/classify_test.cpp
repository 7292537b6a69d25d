#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "qev/parse/parser.hpp"

#include "test_support.hpp"

using namespace qev;
using namespace qev::parse;

namespace {

// Block-parses `source` at depth 0 without the canonicalisation pass.
Nodes parse_lines(std::string_view source) {
    ParseCtx ctx(qev::testing::test_arena());
    qev::testing::prepare(ctx, source);
    return ctx.parse_block(0, 0);
}

// The single node that `source` yields.
Node one(std::string_view source) {
    Nodes nodes = parse_lines(source);
    EXPECT_EQ(nodes.size(), 1u) << source;
    // When nothing was parsed, a Divider node is returned so that callers can still call get on
    // it; the EXPECT above has already recorded the failure.
    return nodes.empty() ? qev::testing::node(Divider{}) : std::move(nodes.front());
}

template <class T>
T payload(std::string_view source) {
    Node n = one(source);
    T* p = n.get<T>();
    EXPECT_NE(p, nullptr) << source << " gave " << n.kind_name();
    // On a kind mismatch, a default T is returned and the caller's remaining checks still run
    // against it.
    return p ? std::move(*p) : T{};
}

using qev::testing::kinds;

}  // namespace

// Which node kind one line becomes: the first matching test wins, and a
// keyword line that fails its extra condition falls through to later tests.
TEST(ClassifyKinds, FirstMatchingTestDecides) {
    struct Case {
        const char* line;
        const char* kind;
    };
    // Neighbouring cases mark boundaries. "define:@X" is a Define but "define: @X" is Prose.
    // "form:instal" is a Form, while "form:install" and "form:installer" are Prose. "gate:nam" is
    // a GateDef but "gate:name" is Prose. "## entity: X" and "##Entity: X" fall back to Group.
    // "status: a" stays Prose, while "status:/" is a StatusDef.
    const Case cases[] = {
        {"```", "CodeBlock"},
        {"```js // x", "CodeBlock"},
        {"// flow:", "Comment"},
        {"  //x", "Comment"},
        {"--", "Prose"},
        {"---", "Divider"},
        {"----------", "Divider"},
        {"--- // c", "Divider"},
        {"--- x", "Prose"},
        {"---[ ] x", "Task"},
        {"- [ ] x", "Prose"},
        {"+", "Spawn"},
        {"++", "Spawn"},
        {"+++", "Prose"},
        {"+ x", "Prose"},
        {"## Entity: X", "EntityDef"},
        {"## Entity : X", "EntityDef"},
        {"## entity: X", "Group"},
        {"##Entity: X", "Group"},
        {"## Metric: M", "MetricDef"},
        {"## Metric : M", "MetricDef"},
        {"#", "Group"},
        {"#x", "Group"},
        {"#(x)", "Prose"},
        {"#(x) = 1", "Prose"},
        {"define:@X", "Define"},
        {"define:$m.@X", "Define"},
        {"define: @X", "Prose"},
        {"mutate:@X", "Mutate"},
        {"mutate:X", "Prose"},
        {"delete:@X", "Delete"},
        {"delete:$m", "Delete"},
        {"delete:X", "Prose"},
        {"? @X", "Query"},
        {"?", "Prose"},
        {"?@X", "Prose"},
        {"?x = 1", "Variable"},
        {"states:", "States"},
        {"states: // c", "States"},
        {"states: x", "Prose"},
        {"validate x:", "Validate"},
        {"validate x: y", "Prose"},
        {"validate:", "Prose"},
        {"flow:", "Flow"},
        {"flow: x", "Prose"},
        {"check:x", "Check"},
        {"check:@x", "Prose"},
        {"form:instal", "Form"},
        {"form:install", "Prose"},
        {"form:installer", "Prose"},
        {"mod:$", "ModDef"},
        {"mod:", "ModInvoke"},
        {"mod:run x", "ModInvoke"},
        {"project: p", "Project"},
        {"project:x=1", "Project"},
        {"commands:", "Commands"},
        {"serve: web", "Serve"},
        {"git: commit", "Git"},
        {"snap: s", "Snap"},
        {"diff: d", "Diff"},
        {"history: h", "History"},
        {"status: a", "Prose"},
        {"status: a=1", "Prose"},
        {"status:/", "StatusDef"},
        {"status: //x", "Prose"},
        {"status: \"a//b\"", "StatusDef"},
        {"if :", "Conditional"},
        {"if x = 1:", "Conditional"},
        {"if:", "Prose"},
        {"if x", "Prose"},
        {"**a**", "Bold"},
        {"****", "Prose"},
        {"**a**b", "Prose"},
        {"**a", "Prose"},
        {"webhook: on x", "Webhook"},
        {"remember: r", "Remember"},
        {"recall: r", "Recall"},
        {"^", "Prose"},
        {"^x", "EmbedMarker"},
        {"files:", "FilesDef"},
        {"policy:", "PolicyDef"},
        {"gate:nam", "GateDef"},
        {"gate:name", "Prose"},
        {"gate:names", "Prose"},
        {"gate:name x", "Prose"},
        {"gate:name = 1", "Prose"},
        {"escalate: e", "Escalate"},
        {"use $m", "UseBlock"},
        {"use @E", "UseBlock"},
        {"use x", "Prose"},
        {"%", "Prose"},
        {"%p", "ProjectScope"},
        {"$", "ModInvoke"},
        {"$x = 1", "ModInvoke"},
        {"issue: i", "Issue"},
        {"comment: c", "ThreadComment"},
        {"[ ] x", "Task"},
        {"[ ] x = 5", "Task"},
        {"x = 5", "Variable"},
        {"x // y = 5", "Prose"},
        {"a b = c", "Prose"},
        {"routine: daily", "Routine"},
        {"routine:x=1", "Routine"},
        {"lattice_schema:a=1", "Variable"},
        {"symmetry:a=1", "Variable"},
        {"lattice_validates:", "LatticeValidates"},
        {"lattice_constraint:", "LatticeConstraint"},
        {"lattice_schema:", "LatticeSchema"},
        {"lattice_frontier:", "LatticeFrontier"},
        {"pressure_effect:", "PressureEffect"},
        {"unit_cell:", "UnitCell"},
        {"symmetry:", "Symmetry"},
        {"plain words", "Prose"},
        {"\xef\xbb\xbf# after a byte-order mark", "Prose"},
    };
    // Each source is one line without a newline and must yield exactly one node, whose kind is
    // compared by name.
    for (const Case& c : cases) {
        Nodes nodes = parse_lines(c.line);
        ASSERT_EQ(nodes.size(), 1u) << c.line;
        EXPECT_EQ(nodes[0].kind_name(), c.kind) << c.line;
    }
}

TEST(ClassifyLine, EndAndBlankLines) {
    // The first line holds only spaces and a carriage return, and is treated as blank.
    const std::string text = "  \r\nx";
    ParseCtx ctx(qev::testing::test_arena());
    qev::testing::prepare(ctx, text);
    EXPECT_FALSE(ctx.parse_line(0).has_value());  // blank: consumed, no node
    EXPECT_EQ(ctx.pos, 1u);
    EXPECT_TRUE(ctx.parse_line(0).has_value());
    EXPECT_EQ(ctx.pos, 2u);
    EXPECT_FALSE(ctx.parse_line(0).has_value());  // at the end: nothing consumed
    EXPECT_EQ(ctx.pos, 2u);
}

// The lone "$" yields a ModInvoke and consumes just its line, leaving "next" for the following
// call.
TEST(ClassifyLine, LoneDollarIsConsumedBeforeTheInvocationParser) {
    const std::string text = "$\nnext";
    ParseCtx ctx(qev::testing::test_arena());
    qev::testing::prepare(ctx, text);
    auto n = ctx.parse_line(0);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->kind_name(), "ModInvoke");
    EXPECT_EQ(ctx.pos, 1u);
}

TEST(ClassifyProse, TextKeepsCommentInlineReadsCode) {
    // Prose text is the whole trimmed line, comment included, but the inline parse sees only the
    // text before "//", giving one Text segment "x". The "=" after the comment does not make the
    // line a Variable.
    auto p = payload<Prose>("   x // y = 5  ");
    EXPECT_EQ(p.text, "x // y = 5");
    ASSERT_EQ(p.inline_.size(), 1u);
    const auto* t = std::get_if<inl::Text>(&p.inline_[0].v);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->value, "x");
}

TEST(ClassifyCodeBlock, LangIsTheTrimmedLineAfterTheBackquotes) {
    // The whole line is trimmed before the backquotes are removed, so the blank after the fence
    // stays in " js". A bare fence gives no language rather than an empty one, a run of five
    // backquotes is removed whole, and "// x" is kept.
    EXPECT_EQ(payload<CodeBlock>("```").lang, std::nullopt);
    EXPECT_EQ(payload<CodeBlock>("  ``` js  ").lang, " js");
    EXPECT_EQ(payload<CodeBlock>("```py // x").lang, "py // x");
    EXPECT_EQ(payload<CodeBlock>("`````sh").lang, "sh");
}

TEST(ClassifyCodeBlock, ContentIsRawUntilAFenceLine) {
    Nodes nodes = parse_lines(
        "```\n"
        "  indented\tx\n"
        "\n"
        "``not a fence\n"
        "   ````x closes\n"
        "after\n");
    ASSERT_EQ(kinds(nodes), (std::vector<std::string>{"CodeBlock", "Prose"}));
    const auto* b = nodes[0].get<CodeBlock>();
    // Lines keep their indentation, the tab here comes out as four spaces, and the blank line
    // stays. Two backquotes do not close the block. The indented "   ````x closes" does close it
    // despite the text after its backquotes.
    EXPECT_EQ(b->content, "  indented    x\n\n``not a fence");
    EXPECT_EQ(nodes[1].get<Prose>()->text, "after");

    // A closing fence right after the opening one gives empty content.
    EXPECT_EQ(payload<CodeBlock>("```\n```").content, "");
    // Never closed: every remaining line is content, blank ones included.
    EXPECT_EQ(payload<CodeBlock>("```\na\n\n  b  \n\n").content, "a\n\n  b  \n");
    // Content and closing lines are not bound by the opening line's indentation.
    EXPECT_EQ(payload<CodeBlock>("  ```\nx // y\n```").content, "x // y");
}

TEST(ClassifyComment, EveryLeadingSlashPairRemoved) {
    EXPECT_EQ(payload<Comment>("// a // b").text, "a // b");
    EXPECT_EQ(payload<Comment>("//").text, "");
    // Both slash pairs are removed before trimming, so "////  x  " leaves "x". With three slashes,
    // one is left over, giving "/ x".
    EXPECT_EQ(payload<Comment>("  ////  x  ").text, "x");
    EXPECT_EQ(payload<Comment>("/// x").text, "/ x");
}

TEST(ClassifyDividerSpawn, Payloads) {
    EXPECT_EQ(payload<Spawn>("+"), Spawn::Parallel);
    // The trailing comment is ignored, and "++" reads as Sequential where "+" reads as Parallel.
    EXPECT_EQ(payload<Spawn>("  ++ // c"), Spawn::Sequential);
    EXPECT_EQ(one("-----").kind_name(), "Divider");
}

TEST(ClassifyEntityDef, KeysThenFields) {
    Nodes nodes = parse_lines(
        "## Entity :  Customer  // c\n"
        "    source: crm\n"
        "    namespace: a\n"
        "\n"
        "    namespace: sales // later wins\n"
        "    identity: id\n"
        "    unknown: x\n"
        "    no colon here\n"
        "    fields:\n"
        "      - name: string\n"
        "      --x:\n"
        "      namespace: z\n"
        "      fields:\n"
        "      skipped\n"
        "      - a: b: c\n"
        "after\n");
    ASSERT_EQ(kinds(nodes), (std::vector<std::string>{"EntityDef", "Prose"}));
    const auto* e = nodes[0].get<EntityDef>();
    EXPECT_EQ(e->name, "Customer");
    EXPECT_EQ(e->source, "crm");
    EXPECT_EQ(e->namespace_, "sales");
    EXPECT_EQ(e->identity, "id");
    // After "fields:", even key-looking lines like "namespace: z" become fields. Leading dashes
    // are stripped from each name, and the type is the trimmed text after the first colon, as in
    // "b: c". The repeated "fields:" line and the colonless "skipped" add nothing.
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& f : e->fields) fields.emplace_back(f.name, f.field_type);
    EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{
                          {"name", "string"}, {"x", ""}, {"namespace", "z"}, {"a", "b: c"}}));
}

TEST(ClassifyEntityDef, WithoutBody) {
    // "source: x" is unindented, so it is not part of the entity and becomes a second node.
    Nodes nodes = parse_lines("## Entity:\nsource: x\n");
    ASSERT_EQ(nodes.size(), 2u);
    const auto* e = nodes[0].get<EntityDef>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, "");
    EXPECT_EQ(e->source, "");
    EXPECT_TRUE(e->fields.empty());
}

TEST(ClassifyDelete, EntityAndIdSplitAtFirstColonUntrimmed) {
    struct Case {
        const char* line;
        const char* entity;
        const char* id;
        std::optional<std::string> mod_scope, workspace_scope;
    };
    // A "$name." prefix fills mod_scope and "@workspace:name." fills workspace_scope before the
    // entity is read. Without an "@", as in "delete:$m", the whole text after the keyword is the
    // entity. The trailing comment is cut, so the last id is "1".
    const Case cases[] = {
        {"delete:@ X : 3", " X ", " 3", {}, {}},
        {"delete:@Task:a:b", "Task", "a:b", {}, {}},
        {"delete:@Task", "Task", "", {}, {}},
        {"delete:$m", "$m", "", {}, {}},
        {"delete:$billing.@Invoice:7", "Invoice", "7", "billing", {}},
        {"delete:@workspace:ws.@T:1 // gone", "T", "1", {}, "ws"},
    };
    for (const Case& c : cases) {
        auto d = payload<Delete>(c.line);
        EXPECT_EQ(d.entity, c.entity) << c.line;
        EXPECT_EQ(d.id, c.id) << c.line;
        EXPECT_EQ(d.mod_scope, c.mod_scope) << c.line;
        EXPECT_EQ(d.workspace_scope, c.workspace_scope) << c.line;
    }
}

TEST(ClassifyModInvoke, MethodBeforeFirstBlankArgsDoubleAsName) {
    struct Case {
        const char* line;
        const char* name;
        std::optional<std::string> method, args;
    };
    // The text after "mod:" up to the first blank is the method, and the trimmed remainder is both
    // args and name. "mod:x" has no blank, so args is absent and the name is empty. "mod: x" has a
    // blank first, so the method is empty.
    const Case cases[] = {
        {"mod:a b c", "b c", "a", "b c"},
        {"mod:x", "", "x", std::nullopt},
        {"mod: x", "x", "", "x"},
        {"mod:", "", "", std::nullopt},
        {"mod:a   b  // c", "b", "a", "b"},
    };
    for (const Case& c : cases) {
        auto m = payload<ModInvoke>(c.line);
        EXPECT_EQ(m.name, c.name) << c.line;
        EXPECT_EQ(m.method, c.method) << c.line;
        EXPECT_EQ(m.args, c.args) << c.line;
    }
}

TEST(ClassifyOneLine, RestAfterKeyword) {
    EXPECT_EQ(payload<Snap>("snap: \"v1\"").name, "v1");
    EXPECT_EQ(payload<Snap>("snap:snap: x").name, "x");
    // Quotes at both ends are stripped, two per side here, leaving the inner quote before "this".
    EXPECT_EQ(payload<Remember>("remember: \"\"keep \"this\"\"").content, "keep \"this");
    EXPECT_EQ(payload<RecallOp>("recall:  what was said  // c").query, "what was said");
    // Escalate keeps its quotes, while Snap above removes them.
    EXPECT_EQ(payload<Escalate>("escalate: \"lead\"").target, "\"lead\"");
    EXPECT_EQ(payload<Escalate>("escalate:").target, "");
    // Only the first caret is removed from the tag.
    EXPECT_EQ(payload<EmbedMarker>("^^").tag, "^");
    EXPECT_EQ(payload<EmbedMarker>("^ tag ").tag, "tag");
    EXPECT_EQ(payload<Bold>("**  a**").text, "  a");
    // Of the five asterisks, the two at each end are markers, leaving "*". The inner blanks of "**
    // a**" are kept.
    EXPECT_EQ(payload<Bold>("*****").text, "*");
    EXPECT_EQ(payload<Bold>("**a** // c").text, "a");
}

TEST(ClassifyOneLine, StatusOptions) {
    using V = std::vector<std::string>;
    // The options are split on "/", each trimmed and unquoted. A trailing "/" adds an empty last
    // option, and "status:/" gives two empty ones.
    EXPECT_EQ(payload<StatusDef>("status: a / b /").options, (V{"a", "b", ""}));
    EXPECT_EQ(payload<StatusDef>("status:/").options, (V{"", ""}));
    EXPECT_EQ(payload<StatusDef>("status: \"open\"/ \"done\" ").options, (V{"open", "done"}));
}

TEST(ClassifyOneLine, Diff) {
    // The split is at the first "from snap:", so the later one stays in from_snapshot. The match
    // is case-sensitive, as the "FROM SNAP:" case shows.
    auto d = payload<Diff>("diff: a from snap:b from snap: c");
    EXPECT_EQ(d.target, "a");
    EXPECT_EQ(d.from_snapshot, "b from snap: c");
    d = payload<Diff>("diff: a from snap:");
    EXPECT_EQ(d.target, "a");
    EXPECT_EQ(d.from_snapshot, "");
    d = payload<Diff>("diff: a FROM SNAP: b");
    EXPECT_EQ(d.target, "a FROM SNAP: b");
    EXPECT_EQ(d.from_snapshot, std::nullopt);
}

TEST(ClassifyOneLine, HistoryLimitIsAnUnsignedFourByteNumber) {
    struct Case {
        const char* line;
        const char* target;
        std::optional<std::uint32_t> limit;
    };
    // "limit:" is found even with no blank before it, as in "tlimit:2". The value must be whole
    // decimal digits, with at most one "+" and leading zeros allowed, and must fit in 32 bits, so
    // 4294967295 is accepted and 4294967296 is not. An overflowing, signed, empty, trailing-word
    // or repeated limit leaves limit unset, while the target is still read.
    const Case cases[] = {
        {"history: t", "t", std::nullopt},
        {"history: t limit: 007", "t", 7},
        {"history: tlimit:2", "t", 2},
        {"history: limit: 3", "", 3},
        {"history: t limit: +4294967295", "t", 4294967295u},
        {"history: t limit: 4294967296", "t", std::nullopt},
        {"history: t limit: 99999999999999999999", "t", std::nullopt},
        {"history: t limit: 5 x", "t", std::nullopt},
        {"history: t limit: -1", "t", std::nullopt},
        {"history: t limit: +", "t", std::nullopt},
        {"history: t limit: ++1", "t", std::nullopt},
        {"history: t limit:", "t", std::nullopt},
        {"history: t limit: \xd9\xa3", "t", std::nullopt},  // ARABIC-INDIC DIGIT THREE
        {"history: t limit: 1 limit: 2", "t", std::nullopt},
    };
    for (const Case& c : cases) {
        auto h = payload<HistoryOp>(c.line);
        EXPECT_EQ(h.target, c.target) << c.line;
        EXPECT_EQ(h.limit, c.limit) << c.line;
    }
}

TEST(ClassifyOneLine, Routine) {
    struct Case {
        const char* line;
        const char* trigger;
        const char* expr;
    };
    // When a pair of pipes follows, expr is the untrimmed text between the first two, and a colon
    // right before the first pipe is dropped from the trigger. With a single pipe, the trigger
    // keeps its colon and expr is the rest, "| a". Without pipes, expr is empty.
    const Case cases[] = {
        {"routine: daily | x + 1 |", "daily", " x + 1 "},
        {"routine: daily: | a", "daily:", "| a"},
        {"routine: weekly:| a |", "weekly", " a "},
        {"routine: a ||b||", "a", ""},
        {"routine: nightly", "nightly", ""},
        {"routine:routine: x", "x", ""},
    };
    for (const Case& c : cases) {
        auto r = payload<Routine>(c.line);
        EXPECT_EQ(r.trigger, c.trigger) << c.line;
        EXPECT_EQ(r.expr, c.expr) << c.line;
    }
}

// Keyword lines at any indentation nest as siblings of plain lines; each
// one-line construct takes exactly its own line.
TEST(ClassifyLine, OneLineConstructsTakeOnlyTheirLine) {
    Nodes nodes = parse_lines(
        "snap: a\n"
        "    diff: b\n"
        "  history: c\n"
        "remember: d\n"
        "    recall: e\n");
    EXPECT_EQ(kinds(nodes),
              (std::vector<std::string>{"Snap", "Diff", "History", "Remember", "Recall"}));
}

namespace {

// A line is a Variable exactly when the variable test says so, whatever
// white space stands around the name and the '='; the classifier decides
// most lines from their first word, so names with blanks, blanks of other
// kinds and malformed bytes before the '=' are where it could go wrong.
TEST(ClassifyVariable, LineIsAVariableExactlyWhenTheTestSaysSo) {
    // Fourteen pieces taken three at a time give 2744 lines. Each starts with "n" and ends with "v
    // w", so only the text around the name and the '=' varies.
    const std::string_view pieces[] = {"a",    "b_1",          " ",   "  ",  "=",          "==",
                                       "\x0B", "\xC2\xA0",     "\xA0", "|x|", "\"s t\"",     "@U",
                                       "!",    "\xE3\x80\x80"};
    for (std::string_view p : pieces)
        for (std::string_view q : pieces)
            for (std::string_view r : pieces) {
                const std::string code =
                    "n" + std::string(p) + std::string(q) + std::string(r) + "v w";
                const Nodes nodes = parse_lines(code);
                ASSERT_EQ(nodes.size(), 1u) << code;
                // The classifier's answer is compared with is_variable_line on the trimmed line,
                // and any disagreement fails with the line's text.
                EXPECT_EQ(nodes.front().get<Variable>() != nullptr, is_variable_line(trim(code)))
                    << code;
            }
}

}  // namespace
