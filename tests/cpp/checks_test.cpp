/*
 * Tests how the parser reads check, validate, gate, policy, files and webhook definitions. Most
 * tests build a ParseCtx with ctx_over, call one parse_* method directly, and then check the
 * node's payload and ctx.pos, which the tests treat as the index of the next unread line. The
 * other tests run parse_ok and walk the resulting document tree. ctx_over's string must outlive
 * the context, so each test keeps its source in a named local or in an array that lives for the
 * whole loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qev/parse/parser.hpp"

#include "test_support.hpp"

using namespace qev;
using namespace qev::parse;

namespace {

using Texts = std::vector<std::string>;

// A parser context over `src`, which must outlive it.
ParseCtx ctx_over(const std::string& src) {
    // The arena comes from the test support, and prepare loads src into the context, so the tests
    // read ctx.pos from the first line onward.
    ParseCtx ctx(qev::testing::test_arena());
    qev::testing::prepare(ctx, src);
    return ctx;
}

using qev::testing::parse_ok;

using qev::testing::kinds;

// "\n" + `n` spaces + `text`.
std::string line_at(std::size_t n, std::string_view text) {
    // Writes n spaces, then text, then a newline, so line_at(2, "x") yields "  x\n". The nesting
    // tests raise n by one per call so that each line sits one column deeper than the last.
    std::string s(n, ' ');
    s += text;
    s += '\n';
    return s;
}

}  // namespace

// The header "check:check: lint // note" gives the name "lint": the repeated keyword and the
// trailing comment are both dropped. The blank line inside the block does not end it, so the later
// "id: B" still counts.
TEST(CheckDef, MetadataKeysAndBodyPairs) {
    const std::string src =
        "check:check: lint // note\n"
        "  id: A\n"
        "  targets: a, , b\n"
        "  owner: ann\n"
        "  ID: x\n"
        "  no colon here\n"
        "  time: 10:30 // c\n"
        "\n"
        "  id: B\n"
        "  blocks: q\n"
        "  requires: r1,r2\n"
        "  blocks:\n"
        "  depends_on: d\n"
        "  owner: bob\n"
        "after\n";
    ParseCtx ctx = ctx_over(src);
    Node node = ctx.parse_check();
    const CheckDef* check = node.get<CheckDef>();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->name, "lint");
    EXPECT_EQ(check->meta.id, "B");  // a later key line replaces the earlier one
    // The empty item between the commas in "a, , b" is dropped, and the blanks around each item
    // are trimmed.
    EXPECT_EQ(check->meta.targets, (Texts{"a", "b"}));
    EXPECT_EQ(check->meta.requires_, (Texts{"r1", "r2"}));
    // The bare "blocks:" line comes after "blocks: q" and, having no items, leaves the list empty.
    EXPECT_TRUE(check->meta.blocks.empty());
    EXPECT_EQ(check->meta.depends_on, (Texts{"d"}));
    // Keys that are not metadata stay in the body in source order, and the repeated "owner" is
    // kept twice. "ID" differs in case from "id", so it lands here too. "time" keeps everything
    // after its first colon, minus the comment. The line with no colon appears nowhere.
    const PairList body = qev::testing::pairs({{"owner", "ann"}, {"ID", "x"}, {"time", "10:30"}, {"owner", "bob"}});
    EXPECT_EQ(check->body, body);
    // The source has fifteen lines, and index 14 is the unindented "after", so the block stops
    // there.
    EXPECT_EQ(ctx.pos, 14u);
}

// A header with nothing after the keyword still gives a CheckDef: empty name, no id, empty body,
// and only its own line consumed.
TEST(CheckDef, EmptyBlock) {
    const std::string src = "check:\n";
    ParseCtx ctx = ctx_over(src);
    Node node = ctx.parse_check();
    const CheckDef* check = node.get<CheckDef>();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->name, "");
    EXPECT_FALSE(check->meta.id.has_value());
    EXPECT_TRUE(check->body.empty());
    EXPECT_EQ(ctx.pos, 1u);
}

// The name is the text after the keyword, with a repeated keyword and any trailing colons and
// blanks removed. The comment is not cut first, so "schema: // c" keeps its colon because that
// line does not end in one.
TEST(ValidateDef, Name) {
    const std::pair<std::string, std::string> cases[] = {
        {"validate schema::", "schema"},
        {"validate schema: // c", "schema: // c"},  // the keyword line keeps its comment
        {"validate validate  x :", "x"},
        {"validate  :", ""},
    };
    for (const auto& [line, name] : cases) {
        ParseCtx ctx = ctx_over(line);
        Node node = ctx.parse_validate(0);
        ASSERT_NE(node.get<ValidateDef>(), nullptr) << line;
        EXPECT_EQ(node.get<ValidateDef>()->name, name) << line;
        // Each case is a single line, so pos 1 shows that only the header was consumed.
        EXPECT_EQ(ctx.pos, 1u);
    }
}

// Plain key lines in the block fill the metadata, and the id keeps its "// kept" comment. The
// second depends_on line replaces the first. Lines starting with "[ ]" or "#" become Task and
// Group children even though their text reads "id:". Other key lines such as "note:" stay as
// prose. The unindented "after" becomes a top-level sibling.
TEST(ValidateDef, ProseKeyLinesBecomeMetadata) {
    const Document doc = parse_ok(
        "validate v:\n"
        "  id: V1 // kept\n"
        "  targets: a, b\n"
        "  [ ] id: a task\n"
        "  # id: a heading\n"
        "  note: kept\n"
        "  plain prose\n"
        "  depends_on: x\n"
        "  depends_on: y, z\n"
        "after\n");
    ASSERT_EQ(kinds(doc.nodes()), (Texts{"Validate", "Prose"}));
    const ValidateDef* v = doc.nodes()[0].get<ValidateDef>();
    EXPECT_EQ(v->name, "v");
    EXPECT_EQ(v->meta.id, "V1 // kept");
    EXPECT_EQ(v->meta.targets, (Texts{"a", "b"}));
    EXPECT_EQ(v->meta.depends_on, (Texts{"y", "z"}));
    ASSERT_EQ(kinds(v->children), (Texts{"Task", "Group", "Prose", "Prose"}));
    EXPECT_EQ(v->children[2].get<Prose>()->text, "note: kept");
    EXPECT_EQ(v->children[3].get<Prose>()->text, "plain prose");
}

// "gate:gate:" drops the repeated keyword. The task indented under "# Stage" nests inside that
// group, and the unindented second gate ends the first, leaving it with no children.
TEST(GateDef, NameAndChildNodes) {
    const Document doc = parse_ok(
        "gate:gate: review // c\n"
        "  # Stage\n"
        "    [ ] sign off\n"
        "  some prose\n"
        "gate: other\n");
    ASSERT_EQ(kinds(doc.nodes()), (Texts{"GateDef", "GateDef"}));
    const GateDef* g = doc.nodes()[0].get<GateDef>();
    EXPECT_EQ(g->name, "review // c");  // not comment-stripped
    ASSERT_EQ(kinds(g->children), (Texts{"Group", "Prose"}));
    EXPECT_EQ(kinds(g->children[0].get<Group>()->children), (Texts{"Task"}));
    EXPECT_EQ(doc.nodes()[1].get<GateDef>()->name, "other");
    EXPECT_TRUE(doc.nodes()[1].get<GateDef>()->children.empty());
}

// Under 100 nested headings a gate definition's children start again at
// depth 1, so 127 more levels nest below it.
TEST(GateDef, ChildrenRestartDepth) {
    // Each line is one column deeper than the last: 100 headings, then the gate at column 100,
    // then 200 more headings.
    std::string src;
    std::size_t indent = 0;
    for (int i = 0; i < 100; ++i) src += line_at(indent++, "# h");
    src += line_at(indent++, "gate: g");
    for (int i = 0; i < 200; ++i) src += line_at(indent++, "# n");
    const Document doc = parse_ok(src);

    const Nodes* level = &doc.nodes();
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(level->size(), 1u);
        level = &(*level)[0].get<Group>()->children;
    }
    ASSERT_EQ(level->size(), 1u);
    const GateDef* gate = (*level)[0].get<GateDef>();
    ASSERT_NE(gate, nullptr);
    level = &gate->children;
    // Groups read at depths 1 to 127; the last has no children, so the 73
    // deeper headings become its siblings.
    for (int i = 1; i < 127; ++i) {
        ASSERT_EQ(level->size(), 1u) << i;
        level = &(*level)[0].get<Group>()->children;
    }
    // The loop stopped inside the group at depth 126. Its list holds the depth-127 group plus the
    // 73 later headings, 1 + 73 = 74, and 126 + 74 = 200 accounts for every heading after the
    // gate.
    ASSERT_EQ(level->size(), 74u);
    for (const Node& n : *level) EXPECT_TRUE(n.get<Group>()->children.empty());
}

// Gate definitions nested in each other are bounded by the real nesting of
// blocks, not by the depth numbers: the parse returns, every line becomes a
// gate, and the chain stops at kMaxNesting levels.
TEST(GateDef, NestedGatesStayBounded) {
    constexpr std::size_t kLines = 12000;
    std::string src;
    // Line i carries i leading spaces, so the source runs to roughly kLines * kLines / 2 bytes.
    // Reserving that space up front spares repeated regrowth.
    src.reserve(kLines * (kLines / 2 + 8));
    for (std::size_t i = 0; i < kLines; ++i) src += line_at(i, "gate:g");
    const Document doc = parse_ok(src);

    std::size_t levels = 0, gates = 0;
    const Nodes* level = &doc.nodes();
    while (!level->empty()) {
        ++levels;
        gates += level->size();
        for (const Node& n : *level) ASSERT_NE(n.get<GateDef>(), nullptr);
        level = &level->back().get<GateDef>()->children;
        // Ends the walk once the chain is deeper than expected, so the failure is reported by the
        // counts below rather than by a long loop.
        if (levels > kMaxNesting + 1) break;
    }
    // All 12000 lines are gates, yet the chain of last children is only kMaxNesting levels deep,
    // so the deeper gates sit in the lists along this chain instead of nesting further.
    EXPECT_EQ(levels, kMaxNesting);
    EXPECT_EQ(gates, kLines);
}

// Only lines starting with "@" become rules. The header text is ignored, "docs/x: {g}" lacks the
// "@", and the comment-only line adds nothing.
TEST(PolicyDef, RulesFromAtLines) {
    const std::string src =
        "policy: ignored {x}\n"
        "  @src/api: {review} {owner ann} loose text\n"
        "  @docs\n"
        "  docs/x: {g}\n"
        "  // only a comment\n"
        "  @ lib : \n"
        "  @a/b: no gates // {cut}\n"
        "next\n";
    ParseCtx ctx = ctx_over(src);
    Node node = ctx.parse_policy_def();
    const PolicyDef* policy = node.get<PolicyDef>();
    ASSERT_NE(policy, nullptr);
    ASSERT_EQ(policy->rules.size(), 4u);
    EXPECT_EQ(policy->rules[0].path, "src/api");
    ASSERT_EQ(policy->rules[0].gates.size(), 2u);
    EXPECT_EQ(policy->rules[0].gates[0].name, "review");
    EXPECT_FALSE(policy->rules[0].gates[0].body.has_value());
    EXPECT_EQ(policy->rules[0].gates[1].name, "owner");
    // "{owner ann}" splits at its first blank into a gate name and a body, while "{review}" has no
    // body. The loose text after the braces is ignored.
    EXPECT_EQ(policy->rules[0].gates[1].body, "ann");
    EXPECT_EQ(policy->rules[1].path, "docs");
    EXPECT_TRUE(policy->rules[1].gates.empty());
    EXPECT_EQ(policy->rules[2].path, "lib");
    EXPECT_TRUE(policy->rules[2].gates.empty());
    EXPECT_EQ(policy->rules[3].path, "a/b");
    // "{cut}" stands after "//" and is removed with the comment before the braces are read.
    EXPECT_TRUE(policy->rules[3].gates.empty());
    // Index 7 is "next", the first unindented line after the block.
    EXPECT_EQ(ctx.pos, 7u);
}

TEST(FilesDef, Paths) {
    const std::string src =
        "files: ignored\n"
        "  @src/\n"
        "  src/\n"
        "  @ docs \n"
        "  // only a comment\n"
        "  a/b // c\n"
        "\n"
        " @x\n"
        "next\n";
    ParseCtx ctx = ctx_over(src);
    Node node = ctx.parse_files_def();
    ASSERT_NE(node.get<FilesDef>(), nullptr);
    // The comment-only line still adds a path, which is empty once its comment is cut, whereas the
    // blank line adds none. The "@" is optional, and " @x", indented by a single space, still
    // belongs to the block. pos 8 is "next".
    EXPECT_EQ(node.get<FilesDef>()->paths, (Texts{"src/", "src/", "docs", "", "a/b", "x"}));
    EXPECT_EQ(ctx.pos, 8u);
}

// The keys on:, url: and payload: are searched anywhere in the line after the comment is cut, and
// quotes around a value are removed. A trigger in pipes is the text between them; without pipes it
// runs to the line's end. url takes one word. payload takes the trimmed rest of the line, so in
// "payload: url: z" both payload and url are filled.
TEST(Webhook, KeysAnywhereInTheLine) {
    struct Case {
        std::string line;
        std::string trigger, url;
        Opt<Text> payload;
    };
    const Case cases[] = {
        {"webhook: on:|push| url: x payload: y", "push", "x", "y"},
        {"webhook: on:|push| url: \"https://h/p\" payload: \"a b\"", "push", "https://h/p", "a b"},
        {"webhook: url: x", "", "x", {}},
        {"webhook: on:deploy url: x", "deploy url: x", "x", {}},
        {"webhook: url: x version:1", "1", "x", {}},          // the on: of version:
        {"webhook: url: http://h/p", "", "http:", {}},         // comment cut first
        {"webhook:webhook: payload:  a  b  ", "", "", "a  b"},
        {"webhook: payload: url: z", "", "z", "url: z"},
        {"webhook: url:\xC2\xA0x\xC2\xA0y", "", "x", {}},      // no-break space ends the word
        {"webhook: url: \"\" on:", "", "", {}},
        {"webhook:", "", "", {}},
    };
    for (const Case& c : cases) {
        // An indented line follows each header so that pos 1 can show that parse_webhook reads
        // only its own line.
        const std::string src = c.line + "\n  indented: line\n";
        ParseCtx ctx = ctx_over(src);
        Node node = ctx.parse_webhook();
        const Webhook* hook = node.get<Webhook>();
        ASSERT_NE(hook, nullptr) << c.line;
        EXPECT_EQ(hook->trigger, c.trigger) << c.line;
        EXPECT_EQ(hook->url, c.url) << c.line;
        EXPECT_EQ(hook->payload, c.payload) << c.line;
        EXPECT_EQ(ctx.pos, 1u) << c.line;  // the lines below are not read
    }
}
