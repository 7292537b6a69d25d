/*
 * Tests how issue and comment blocks are read: a header line, then indented key lines stored in
 * IssueDef or ThreadComment, with "|" block values and nested issue or comment lines becoming
 * children. read_block calls parse_issue or parse_thread_comment on a prepared context, so a test
 * can also check how many lines were taken. The nesting tests instead parse whole documents with
 * parse_ok and flatten children with describe. Key-value rules covered include cleaning of values,
 * the first pair of a key winning, decimal estimates, list splitting and the depth limit on
 * nesting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "qev/parse/parser.hpp"

#include "test_support.hpp"

namespace {

using namespace qev;
using Strings = std::vector<std::string>;

// Runs `parse_issue` / `parse_thread_comment` on the first line of `src` at
// `depth`, as the classifier would; `consumed` is ParseCtx.pos afterwards.
template <class T>
struct Read {
    T value;
    // The tests compare this with line counts, for example 1 for a lone header line.
    std::size_t consumed = 0;
};

// The run-time check on T picks the method, since both return a Node. If the node does not hold a
// T, the test fails and a default-constructed T is returned, so the caller's checks run against
// empty fields instead of dereferencing null.
template <class T>
Read<T> read_block(std::string_view src, unsigned depth = 0) {
    parse::ParseCtx ctx(qev::testing::test_arena());
    qev::testing::prepare(ctx, src);
    Node node = std::is_same_v<T, IssueDef> ? ctx.parse_issue(depth)
                                            : ctx.parse_thread_comment(depth);
    Read<T> r;
    T* payload = node.get<T>();
    EXPECT_NE(payload, nullptr) << src;
    if (payload) r.value = std::move(*payload);
    r.consumed = ctx.pos;
    return r;
}

// These helpers drop the consumed count for tests that only look at fields.
IssueDef issue_of(std::string_view src) { return read_block<IssueDef>(src).value; }
ThreadComment comment_of(std::string_view src) { return read_block<ThreadComment>(src).value; }

using qev::testing::parse_ok;

Strings gate_names(const Vec<Gate>& gates) {
    Strings out;
    for (const Gate& g : gates) out.emplace_back(g.name);
    return out;
}

// A comment prints as "comment " followed by its body, so a comment with no body shows as "comment
// " with a trailing space, the form the nesting tests expect.
std::string describe(const Node& n) {
    if (const Prose* p = n.get<Prose>()) return std::string(p->text);
    if (const IssueDef* i = n.get<IssueDef>()) return std::string("issue ").append(i->title);
    if (const ThreadComment* c = n.get<ThreadComment>()) return std::string("comment ").append(c->body);
    return std::string(n.kind_name());
}

Strings describe(const Nodes& nodes) {
    Strings out;
    for (const Node& n : nodes) out.push_back(describe(n));
    return out;
}

// ---------------------------------------------------------------- header

TEST(IssueHeader, TitleKeepsGatesAndDropsComment) {
    // The title keeps gate text such as "{review}" while the gate is also collected. Text after
    // "//" leaves the title, but gates written there still count. A repeated "issue:" prefix and
    // surrounding spaces are removed. A header alone takes one line.
    struct Case {
        std::string_view src;
        std::string title;
        Strings gates;
    };
    const Case cases[] = {
        {"issue: Fix login {review}", "Fix login {review}", {"review"}},
        {"issue: Login fails // {later}", "Login fails", {"later"}},
        {"issue:issue: X", "X", {}},
        {"  issue:   Spaced   ", "Spaced", {}},
        {"issue:", "", {}},
    };
    for (const Case& c : cases) {
        Read<IssueDef> r = read_block<IssueDef>(c.src);
        EXPECT_EQ(r.value.title, c.title) << c.src;
        EXPECT_EQ(gate_names(r.value.gates), c.gates) << c.src;
        EXPECT_EQ(r.consumed, 1u) << c.src;
    }
}

TEST(IssueHeader, CommentHeaderTextIsNotKeptButGatesAre) {
    // The text after "comment:" is not stored as the body; only its gates are read, and the
    // optional fields stay unset.
    ThreadComment c = comment_of("comment: Looks good {ok}");
    EXPECT_EQ(c.body, "");
    EXPECT_EQ(gate_names(c.gates), Strings{"ok"});
    EXPECT_FALSE(c.on || c.author || c.created_at);
}

// ---------------------------------------------------------------- key lines

TEST(IssueKeys, EachKeyStoresItsCleanedValue) {
    // Each key cleans its value in its own way. status and priority lose leading colons while on
    // and assignee keep them. Quotes and pipes are stripped, an unknown key is skipped and a line
    // with no colon is ignored; neither becomes a child.
    IssueDef i = issue_of(
        "issue: X\n"
        "    id: :\"|#12|\"\n"
        "    on: :web\n"
        "    status: ::open\n"
        "    priority: :high\n"
        "    assignee: :ann\n"
        "    estimate: 2.5\n"
        "    milestone: \"v1 \"\n"
        "    due_date: ||2024-05-01|\n"
        "    colour: red\n"
        "    no colon here\n");
    EXPECT_EQ(i.id, "#12");  // ':' first, then quotes, then pipes
    // on, assignee, estimate, milestone and due_date live in rare.
    EXPECT_EQ(i.rare->on, ":web");
    EXPECT_EQ(i.status, "open");
    EXPECT_EQ(i.priority, "high");
    EXPECT_EQ(i.rare->assignee, ":ann");
    EXPECT_EQ(i.rare->estimate, 2.5);
    EXPECT_EQ(i.rare->milestone, "v1 ");
    EXPECT_EQ(i.rare->due_date, "2024-05-01");
    EXPECT_FALSE(i.description);
    EXPECT_TRUE(i.labels.empty());
    EXPECT_TRUE(i.children.empty());
}

// The first pair of a key wins even when its value fails to parse: "estimate: soon" leaves the
// estimate empty and the later "4" is not taken.
TEST(IssueKeys, FirstPairOfAKeyWins) {
    IssueDef i = issue_of(
        "issue: X\n"
        "    status: :open\n"
        "    status: closed\n"
        "    estimate: soon\n"
        "    estimate: 4\n"
        "    description: \"One line\"\n"
        "    description: Other\n");
    EXPECT_EQ(i.status, "open");
    EXPECT_FALSE(i.rare->estimate);  // the first estimate does not read as a number
    EXPECT_EQ(i.description, "One line");
}

// Accepts a sign, a leading '.', exponents, and the words Infinity and NaN. A unit suffix, a
// second dot, hex or an empty value leave the estimate unset.
TEST(IssueKeys, EstimateReadsDecimalFloatsOnly) {
    struct Case {
        std::string_view value;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"2.5", 2.5}, {"-1e3", -1000.0}, {".5", 0.5},  {"+7", 7.0},
        {"3h", {}},   {"1.2.3", {}},     {"0x10", {}}, {"", {}},
    };
    for (const Case& c : cases) {
        IssueDef i = issue_of("issue: X\n  estimate: " + std::string(c.value) + "\n");
        EXPECT_EQ(i.rare->estimate, c.expected) << c.value;
    }
    IssueDef inf = issue_of("issue: X\n  estimate: -Infinity\n");
    ASSERT_TRUE(inf.rare->estimate);
    EXPECT_TRUE(std::isinf(*inf.rare->estimate) && *inf.rare->estimate < 0);
    IssueDef nan = issue_of("issue: X\n  estimate: NaN\n");
    ASSERT_TRUE(nan.rare->estimate);
    EXPECT_TRUE(std::isnan(*nan.rare->estimate));
}

// Brackets are stripped only at the very start and end of the whole value, and then the value is
// split at commas. Each item is trimmed before its leading colons go, so ": ux" keeps its space.
// Items left empty are dropped.
TEST(IssueKeys, ListValuesDropBracketsColonsAndEmptyItems) {
    struct Case {
        std::string_view value;
        Strings expected;
    };
    const Case cases[] = {
        {"[:api, :ux]", {"api", "ux"}},
        {"api", {"api"}},
        {"[]", {}},
        {"[:api, : ux, ,]", {"api", " ux"}},  // the blank after ':' stays
        {"[[a, b]]", {"a", "b"}},
        {"[[a]], ::b", {"a]]", "b"}},  // only the value's own ends lose brackets
        {":, :", {}},
    };
    for (const Case& c : cases) {
        IssueDef i = issue_of("issue: X\n    labels: " + std::string(c.value) + "\n");
        EXPECT_EQ(i.labels, c.expected) << c.value;
        // Comment reactions follow the same list rules, so the same table applies to them.
        ThreadComment t = comment_of("comment:\n    reactions: " + std::string(c.value) + "\n");
        EXPECT_EQ(t.reactions, c.expected) << c.value;
    }
}

TEST(IssueKeys, CommentFields) {
    // Only leading colons are removed, so ":+1:" becomes "+1:". The first body wins, and "issue:
    // Y" at key indentation is read as an unknown key rather than as a nested issue.
    ThreadComment c = comment_of(
        "comment: ignored\n"
        "  on: #12\n"
        "  author: ann\n"
        "  body: Thanks\n"
        "  reactions: :+1:, :tada:\n"
        "  created_at: |2024-01-02|\n"
        "  issue: Y\n"
        "  body: later\n");
    EXPECT_EQ(c.on, "#12");
    EXPECT_EQ(c.author, "ann");
    EXPECT_EQ(c.body, "Thanks");
    EXPECT_EQ(c.reactions, (Strings{"+1:", "tada:"}));
    EXPECT_EQ(c.created_at, "2024-01-02");
    EXPECT_TRUE(c.children.empty());  // "issue:" inside a comment is a plain key
}

// ---------------------------------------------------------------- "|" block values

TEST(IssueBlock, GathersDeeperLinesVerbatimAndDropsTrailingEmptyLines) {
    // Lines deeper than the key are gathered without their leading indentation, and "//" and
    // colons inside them are kept. Empty lines inside the block are kept while trailing ones are
    // dropped. The block ends at the first line back at key indentation.
    Read<IssueDef> r = read_block<IssueDef>(
        "issue: X\n"
        "    description: |\n"
        "        First line\n"
        "\n"
        "          Second: line // kept\n"
        "\n"
        "    status: open\n"
        "next\n");
    EXPECT_EQ(r.value.description, "First line\n\nSecond: line // kept");
    EXPECT_EQ(r.value.status, "open");  // a line at the block's own indentation is a key again
    EXPECT_EQ(r.consumed, 7u);          // "next" is left for the enclosing block
}

// A block replaces an earlier plain description only when it gathered at least one line. An empty
// block leaves the key unset, so a later plain pair still counts as the first.
TEST(IssueBlock, BlockWinsOverPlainPairOnlyWhenItGatheredALine) {
    IssueDef gathered = issue_of(
        "issue: X\n"
        "  description: \"plain\"\n"
        "  description: |\n"
        "    from block\n");
    EXPECT_EQ(gathered.description, "from block");

    IssueDef empty_block = issue_of(
        "issue: X\n"
        "  description: |\n"
        "  description: \"plain\"\n");
    EXPECT_EQ(empty_block.description, "plain");

    // A blank line while the block is open is a gathered (empty) line.
    IssueDef blank_only = issue_of(
        "issue: X\n"
        "  description: |\n"
        "\n"
        "  status: open\n");
    EXPECT_EQ(blank_only.description, "");

    IssueDef none = issue_of("issue: X\n  description: |\n");
    EXPECT_FALSE(none.description);
}

// The block key is body for comments and description for issues. "author: |" stores a literal bar,
// and "body: |" inside an issue sets nothing. Lines gathered into a block are never read as nested
// comments.
TEST(IssueBlock, OnlyTheBlockKeyOpensABlock) {
    ThreadComment c = comment_of(
        "comment:\n"
        "  author: |\n"
        "  body: |\n"
        "    Hi there\n"
        "    comment: not nested\n");
    EXPECT_EQ(c.author, "|");
    EXPECT_EQ(c.body, "Hi there\ncomment: not nested");
    EXPECT_TRUE(c.children.empty());

    IssueDef i = issue_of("issue: X\n  body: |\n    deeper\n");
    EXPECT_FALSE(i.description);
}

// ---------------------------------------------------------------- nesting

TEST(IssueNesting, NestedBlockTakesEveryLineAtItsIndentation) {
    // Once a nested comment opens at key indentation, every later line at that indentation becomes
    // a child, even one shaped like a key. So "priority: high" is prose and the priority stays
    // unset. "after" at column 0 is a separate top-level node.
    Document doc = parse_ok(
        "issue: X\n"
        "    status: open\n"
        "    comment: fine\n"
        "        author: ann\n"
        "    priority: high\n"
        "after\n");
    ASSERT_EQ(doc.nodes().size(), 2u);
    const IssueDef* i = doc.nodes()[0].get<IssueDef>();
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->status, "open");
    EXPECT_FALSE(i->priority);
    EXPECT_EQ(describe(i->children), (Strings{"comment ", "priority: high"}));
    EXPECT_EQ(i->children[0].get<ThreadComment>()->author, "ann");
    EXPECT_EQ(describe(doc.nodes()[1]), "after");
}

// Lines shallower than the nested block are keys of the issue again. A deeper "issue: Y" after
// them becomes another child.
TEST(IssueNesting, ShallowerLinesAreKeysAgain) {
    Document doc = parse_ok(
        "issue: X\n"
        "    comment: a\n"
        "  priority: high\n"
        "    issue: Y\n"
        "  status: open\n");
    ASSERT_EQ(doc.nodes().size(), 1u);
    const IssueDef* i = doc.nodes()[0].get<IssueDef>();
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->priority, "high");
    EXPECT_EQ(i->status, "open");
    EXPECT_EQ(describe(i->children), (Strings{"comment ", "issue Y"}));
}

TEST(IssueNesting, CommentsNestInComments) {
    Document doc = parse_ok(
        "comment:\n"
        "  body: outer\n"
        "  comment:\n"
        "    body: inner\n");
    ASSERT_EQ(doc.nodes().size(), 1u);
    const ThreadComment* c = doc.nodes()[0].get<ThreadComment>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->body, "outer");
    EXPECT_EQ(describe(c->children), Strings{"comment inner"});
}

// At depth kMaxDepth the nested comment is refused, which ends the body there and leaves that line
// and everything after it unread. One level lower, the comment nests and takes the following
// priority line with it as a second child, so all four lines are read.
TEST(IssueNesting, RefusedDepthEndsTheBodyAtTheNestedLine) {
    const std::string_view src =
        "issue: X\n"
        "    status: open\n"
        "    comment: c\n"
        "    priority: high\n";
    Read<IssueDef> r = read_block<IssueDef>(src, parse::kMaxDepth);
    EXPECT_EQ(r.value.status, "open");
    EXPECT_FALSE(r.value.priority);
    EXPECT_TRUE(r.value.children.empty());
    EXPECT_EQ(r.consumed, 2u);  // the comment line is left unread

    Read<IssueDef> ok = read_block<IssueDef>(src, parse::kMaxDepth - 1);
    EXPECT_EQ(ok.value.children.size(), 2u);
    EXPECT_EQ(ok.consumed, 4u);
}

TEST(IssueNesting, DeepCommentChainStopsNestingAtTheDepthLimit) {
    constexpr std::size_t kLines = 200;
    std::string src;
    // Each line is one space deeper than the one before it, so every line tries to nest under the
    // previous one.
    for (std::size_t i = 0; i < kLines; ++i) src += std::string(i, ' ') + "comment:\n";
    Document doc = parse_ok(src);
    ASSERT_EQ(doc.nodes().size(), 1u);

    // Depths 0..127 nest; every deeper line becomes a sibling of the comment
    // at depth 127, inside the comment at depth 126.
    const Nodes* level = &doc.nodes();
    std::size_t chain = 0;
    std::size_t total = 0;
    while (!level->empty()) {
        ++chain;
        total += level->size();
        const ThreadComment* c = level->front().get<ThreadComment>();
        ASSERT_NE(c, nullptr);
        // Levels 1 to kMaxDepth hold one comment each. The level after them holds the remaining
        // kLines - kMaxDepth comments side by side, so together the levels account for all kLines
        // nodes.
        if (chain == parse::kMaxDepth) {
            EXPECT_EQ(c->children.size(), kLines - parse::kMaxDepth);
        }
        level = &c->children;
    }
    EXPECT_EQ(chain, parse::kMaxDepth + 1);
    EXPECT_EQ(total, kLines);
}

}  // namespace
