/*
 * Tests the task parser one line at a time and in whole documents: whether a line is a task line,
 * what the bracket and the prefix mean, how the text loses comments, gates and its first closes
 * reference, and how the indented body is split into children, key lines, pass and fail sections
 * and match arms. read_task runs ParseCtx::parse_task on a prepared context, as the line
 * classifier would, and reports both the task and where pos stopped. task_of requires a task, and
 * describe turns nodes into short strings so that bodies compare as string vectors. Whole-document
 * tests use parse::parse, the JSON writer and the depth limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qev/json/writer.hpp"
#include "qev/parse/parser.hpp"
#include "test_support.hpp"
#include "json_text.hpp"

namespace {

using namespace qev;

// task is empty when parse_task gives no node, and consumed is the index of the first unread line.
struct TaskRead {
    std::optional<Task> task;
    std::size_t consumed = 0;  // ParseCtx.pos after the call
};

// Runs the task parser on the first line of `src`, as the classifier would.
TaskRead read_task(std::string_view src, unsigned depth = 0) {
    // Every read uses the shared test arena; prepare loads the source into the context before
    // parsing.
    parse::ParseCtx ctx(qev::testing::test_arena());
    qev::testing::prepare(ctx, src);
    TaskRead r;
    // A node that is not a Task fails the EXPECT_NE below and leaves task empty.
    if (auto node = ctx.parse_task(depth)) {
        Task* t = node->get<Task>();
        EXPECT_NE(t, nullptr) << src;
        // The node is local to this call, so the task is moved out into the result.
        if (t) r.task = std::move(*t);
    }
    r.consumed = ctx.pos;
    return r;
}

// When no task is read, the failure is recorded and a default Task is returned, so the calling
// test can go on.
Task task_of(std::string_view src) {
    TaskRead r = read_task(src);
    EXPECT_TRUE(r.task.has_value()) << src;
    return r.task ? std::move(*r.task) : Task{};
}

// A short text per node: the prose text, "task <text>" for a task, else the kind.
std::string describe(const Node& n) {
    // Prose shows only its text, so prose bodies compare directly with the source lines.
    if (const Prose* p = n.get<Prose>()) return std::string(p->text);
    if (const Task* t = n.get<Task>()) return std::string("task ").append(t->text);
    return std::string(n.kind_name());
}

// Keeps the order of the nodes, so every body comparison also checks order.
std::vector<std::string> describe(const Nodes& nodes) {
    std::vector<std::string> out;
    for (const Node& n : nodes) out.push_back(describe(n));
    return out;
}

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------- task-line test

TEST(TaskLine, RecognisesPrefixAndBracket) {
    // From the table: an optional prefix, either pluses followed by dashes (any number of each) or
    // dashes alone, then a '[' at once and a ']' somewhere after it. "-+" and a blank before the
    // bracket both fail. "+-" and "+++" pass here even though parse_task makes no node from them.
    struct Case {
        std::string_view code;
        bool task;
    };
    const Case cases[] = {
        {"[ ] x", true},     {"[]", true},          {"[x]Done", true},    {"+[ ] a", true},
        {"++[ ] a", true},   {"---[ ] a", true},    {"+-[ ] a", true},    {"+++[ ] a", true},
        {"[a]b]", true},     {"[[]", true},         {"", false},          {"[", false},
        {"[ x", false},      {"]", false},          {"- [ ] x", false},   {"+ [ ] x", false},
        {"-+[ ] a", false},  {"x [ ]", false},      {"---", false},       {"+", false},
        {"]x[", false},      {"--[", false},
    };
    // The code given is the line without indentation; is_task_line gets it directly.
    for (const Case& c : cases) EXPECT_EQ(parse::is_task_line(c.code), c.task) << c.code;
}

// ---------------------------------------------------------------- marker

TEST(TaskMarker, BracketContentTable) {
    struct Case {
        std::string_view line;
        TaskKind kind;
        Priority priority;
        Opt<std::string> label;
        Opt<std::uint32_t> seq;
    };
    using K = TaskKind;
    using P = Priority;
    const Opt<std::string> none;
    // Traced rules: a blank or empty bracket is Open, a trimmed "x" Completed, "!" Required, "o"
    // Optional, and "?" a Decision that stays Open with an empty label. Upper-case letters and
    // signs become labels. Digits, with at most one leading '+', are a seq up to 4294967295; a
    // larger number is kept whole as the label, even with an "o" after it. A trailing "!" or "o"
    // keeps the seq, but "?" turns the digits into the label. "memo" gives label "mem", Optional.
    const Case cases[] = {
        {"[ ] Write docs", K::Open, P::None, none, {}},
        {"[] a", K::Open, P::None, none, {}},
        {"[x]Done", K::Completed, P::None, none, {}},
        {"[ x ] Done", K::Completed, P::None, none, {}},
        {"[!] a", K::Required, P::Required, none, {}},
        {"[o] a", K::Optional, P::Optional, none, {}},
        {"[?] Pick", K::Open, P::Decision, "", {}},
        {"[X] Done", K::Open, P::None, "X", {}},
        {"[O] a", K::Open, P::None, "O", {}},
        {"[-] a", K::Open, P::None, "-", {}},
        {"[+] a", K::Open, P::None, "+", {}},
        {"[3] Step", K::Open, P::None, none, 3u},
        {"[+3] Step", K::Open, P::None, none, 3u},
        {"[007] Step", K::Open, P::None, none, 7u},
        {"[4294967295] a", K::Open, P::None, none, 4294967295u},
        {"[4294967296] Step", K::Open, P::None, "4294967296", {}},
        {"[99999999999999999999999] a", K::Open, P::None, "99999999999999999999999", {}},
        {"[++3] a", K::Open, P::None, "++3", {}},
        {"[2!] Step", K::Required, P::Required, none, 2u},
        {"[2o] Step", K::Optional, P::Optional, none, 2u},
        {"[+12o] a", K::Optional, P::Optional, none, 12u},
        {"[2?] Step", K::Open, P::Decision, "2", {}},
        {"[3a] a", K::Open, P::None, "3a", {}},
        {"[lead!] Approve", K::Required, P::Required, "lead", {}},
        {"[who?] Pick", K::Open, P::Decision, "who", {}},
        {"[memo] Sweep", K::Optional, P::Optional, "mem", {}},
        {"[+o] a", K::Optional, P::Optional, "+", {}},
        {"[-5!] Step", K::Required, P::Required, "-5", {}},
        {"[ 2 ! ] a", K::Required, P::Required, "2 ", {}},
        {"[99999999999o] a", K::Open, P::None, "99999999999o", {}},
        {"[é!] a", K::Required, P::Required, "é", {}},
        {"[3é] a", K::Open, P::None, "3é", {}},
        {"[x!] a", K::Required, P::Required, "x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Task t = task_of(c.line);
        EXPECT_EQ(t.marker.kind, c.kind);
        EXPECT_EQ(t.marker.priority, c.priority);
        // label lives in rare; "none" means no label at all, while "[?]" gives an empty one.
        EXPECT_EQ(t.rare->label, c.label);
        EXPECT_EQ(t.marker.seq, c.seq);
    }
}

// One '+' is Parallel, two are ParallelSubtask, and dashes are Subtask with their count kept in a
// uint8_t, so 256 dashes give 0 and 259 give 3.
TEST(TaskMarker, PrefixTable) {
    struct Case {
        std::string line;
        std::size_t prefix;
        std::uint8_t count;
    };
    const Case cases[] = {
        {"[ ] a", TaskPrefix::None, 0},
        {"+[ ] a", TaskPrefix::Parallel, 0},
        {"++[ ] a", TaskPrefix::ParallelSubtask, 0},
        {"-[ ] a", TaskPrefix::Subtask, 1},
        {"---[ ] a", TaskPrefix::Subtask, 3},
        {std::string(255, '-') + "[ ] a", TaskPrefix::Subtask, 255},
        {std::string(256, '-') + "[ ] a", TaskPrefix::Subtask, 0},
        {std::string(259, '-') + "[ ] a", TaskPrefix::Subtask, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Task t = task_of(c.line);
        // prefix compares the variant's index with TaskPrefix's alternative constants, so a wrong
        // alternative stops the case before the count is read.
        ASSERT_EQ(t.marker.prefix.v.index(), c.prefix);
        if (c.prefix == TaskPrefix::Subtask) {
            EXPECT_EQ(std::get<TaskPrefix::Subtask>(t.marker.prefix.v), c.count);
        }
    }
}

// Every case returns no node yet moves pos past its own line only.
TEST(TaskMarker, UnsupportedLineGivesNoNodeButIsConsumed) {
    // Lines that pass the task-line test with another prefix, lines that are
    // empty once the comment is cut, and lines that are no task at all.
    for (std::string_view line : {"+-[ ] a", "+++[ ] a", "++-[ ] a", "   // only a note",
                                  "- [ ] a", "plain", "[ no close"}) {
        SCOPED_TRACE(line);
        std::string src = std::string(line) + "\n    body line\nnext\n";
        TaskRead r = read_task(src);
        EXPECT_FALSE(r.task.has_value());
        // consumed 1 means the indented body line and "next" are left unread.
        EXPECT_EQ(r.consumed, 1u);  // the body lines stay for the enclosing block
    }
}

// ---------------------------------------------------------------- text and closes

TEST(TaskText, CommentClosesAndTrimming) {
    struct Case {
        std::string_view line;
        std::string text;
        Opt<std::uint32_t> closes;
    };
    // Traced: "Fix git:closes #12 now" loses the reference and keeps the blanks around it, giving
    // "Fix  now". "#0012y" reads digits up to the "y", so the closes value is 12 and the text is
    // "x y". An overflowing number, a letter or blank after '#', or "Closes" leaves the text
    // whole. Trailing blanks are trimmed, and "//" inside quotes is no comment.
    const Case cases[] = {
        {"[ ] A // note", "A", {}},
        {"  [x]Done  ", "Done", {}},
        {"[ ]    ", "", {}},
        {"[ ] \"a // b\" c", "\"a // b\" c", {}},
        {"[ ] Fix git:closes #12 now", "Fix  now", 12u},
        {"[ ] git:closes #7", "", 7u},
        {"[ ] x git:closes #0012y", "x y", 12u},
        {"[ ] x git:closes #4294967295", "x", 4294967295u},
        {"[ ] x git:closes #4294967296", "x git:closes #4294967296", {}},
        {"[ ] Fix git:closes #abc", "Fix git:closes #abc", {}},
        {"[ ] x git:closes # 5", "x git:closes # 5", {}},
        {"[ ] x git:Closes #5", "x git:Closes #5", {}},
        // Only the first reference counts, valid or not.
        {"[ ] a git:closes #3 b git:closes #4", "a  b git:closes #4", 3u},
        {"[ ] a git:closes #x b git:closes #4", "a git:closes #x b git:closes #4", {}},
        {"[ ] a // git:closes #3", "a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Task t = task_of(c.line);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.rare->closes, c.closes);
    }
}

// ---------------------------------------------------------------- body

TEST(TaskBody, ReadsDeeperLinesOnlyAndStopsAtSibling) {
    // The parent sits at indentation 2; every line deeper than that, and the blank line between
    // them, belongs to its body.
    TaskRead r = read_task(
        "  [ ] parent\n"
        "     a\n"
        "\n"
        "   b\n"
        "\xC2\xA0\xC2\xA0 c\n"  // two no-break spaces and a blank: indentation 5
        "  sibling\n"
        "child of nobody\n");
    ASSERT_TRUE(r.task);
    EXPECT_EQ(describe(r.task->children), (Strings{"a", "b", "c"}));
    EXPECT_EQ(r.consumed, 5u);
}

// At kMaxDepth the task itself is still made, but its body is not read and stays for the caller;
// one level shallower, the body is read.
TEST(TaskBody, RefusedDepthLeavesBodyUnread) {
    const std::string_view src = "[ ] t\n  a\n  b\n";
    TaskRead deep = read_task(src, parse::kMaxDepth);
    ASSERT_TRUE(deep.task);
    EXPECT_TRUE(deep.task->children.empty());
    EXPECT_EQ(deep.consumed, 1u);

    TaskRead ok = read_task(src, parse::kMaxDepth - 1);
    ASSERT_TRUE(ok.task);
    EXPECT_EQ(describe(ok.task->children), (Strings{"a", "b"}));
    EXPECT_EQ(ok.consumed, 3u);
}

// Only lower-case depends, validate and status with a colon right after the key and a non-empty
// value are key lines. The last one wins, and the value keeps its comment and inner colons. Other
// lines become children, trimmed at the end ("depends :").
TEST(TaskBody, KeyLines) {
    Task t = task_of(
        "[ ] t\n"
        "    depends: @a\n"
        "    validate: x: y\n"
        "    status: open\n"
        "    status: done // later\n"
        "    Status: x\n"
        "    depends:\n"
        "    depends :   \n"
        "    owner: me\n"
        "    on_pass:\n"
        "    depends: @b\n");
    EXPECT_EQ(t.rare->depends, "@b");  // a key inside a section is still a key; the last wins
    EXPECT_EQ(t.rare->validate, "x: y");
    EXPECT_EQ(t.rare->status, "done // later");
    EXPECT_EQ(describe(t.children), (Strings{"Status: x", "depends:", "depends :", "owner: me"}));
    EXPECT_FALSE(t.rare->on_pass);  // the section held only a key line
}

// Section headers with nothing under them create no section, so every optional field stays absent.
TEST(TaskBody, NoBodyLeavesOptionalFieldsAbsent) {
    Task t = task_of("[ ] t\n    on_pass:\n    on fail:\n    match:\n");
    EXPECT_TRUE(t.children.empty());
    EXPECT_FALSE(t.rare->on_pass);
    EXPECT_FALSE(t.rare->on_fail);
    EXPECT_FALSE(t.rare->match_arms);
    EXPECT_FALSE(t.rare->depends);
    EXPECT_FALSE(t.rare->validate);
    EXPECT_FALSE(t.rare->status);
}

// Both spellings, "on_pass:"/"on pass:" and "on_fail:"/"on fail:", open the same section. Repeated
// headers append to it, and lines as deep as the header still belong to it. A header with more
// text ("on_pass: notify") is an ordinary node of the open section. After "match:" each word
// followed by a colon opens an arm: "not ok:" has a blank and is a child of "ok"; "err::" gives
// "err", "a:b:" gives "a:b", and ":" gives an empty pattern.
TEST(TaskSections, PassFailAndMatchArms) {
    Task t = task_of(
        "[ ] Release\n"
        "    first\n"
        "    on_pass:\n"
        "        Announce\n"
        "    on fail:\n"
        "    Roll back\n"
        "    on_pass: notify\n"
        "    on pass:\n"
        "    more pass\n"
        "    on_fail:\n"
        "    more fail\n"
        "    match:\n"
        "    ok:\n"
        "            Close\n"
        "    not ok:\n"
        "    err::\n"
        "    :\n"
        "    a:b:\n"
        "    empty:\n");
    // Only the line before the first section header stays a plain child.
    EXPECT_EQ(describe(t.children), (Strings{"first"}));
    ASSERT_TRUE(t.rare->on_pass);
    EXPECT_EQ(describe(*t.rare->on_pass), (Strings{"Announce", "more pass"}));
    ASSERT_TRUE(t.rare->on_fail);
    EXPECT_EQ(describe(*t.rare->on_fail), (Strings{"Roll back", "on_pass: notify", "more fail"}));
    ASSERT_TRUE(t.rare->match_arms);
    const auto& arms = *t.rare->match_arms;
    ASSERT_EQ(arms.size(), 5u);
    EXPECT_EQ(arms[0].pattern, "ok");
    EXPECT_EQ(describe(arms[0].children), (Strings{"Close", "not ok:"}));
    EXPECT_EQ(arms[1].pattern, "err");
    EXPECT_TRUE(arms[1].children.empty());
    EXPECT_EQ(arms[2].pattern, "");
    EXPECT_EQ(arms[3].pattern, "a:b");
    EXPECT_EQ(arms[4].pattern, "empty");
}

// "ok:" before any "match:" is a plain child, and the no-break space stays in the pattern because
// only a blank rules an arm header out.
TEST(TaskSections, HeaderLookalikesStayNodes) {
    // A section line with more text (a comment included) is an ordinary node;
    // an arm header holds no blank, but other white space does not count.
    Task t = task_of(
        "[ ] t\n"
        "    on_pass: // soon\n"
        "    match: x\n"
        "    ok:\n"
        "    match:\n"
        "    a\xC2\xA0" "b:\n"
        "    x\n");
    EXPECT_EQ(describe(t.children), (Strings{"on_pass: // soon", "match: x", "ok:"}));
    ASSERT_TRUE(t.rare->match_arms);
    ASSERT_EQ(t.rare->match_arms->size(), 1u);
    EXPECT_EQ((*t.rare->match_arms)[0].pattern, "a\xC2\xA0" "b");
    EXPECT_EQ(describe((*t.rare->match_arms)[0].children), (Strings{"x"}));
}

// "early" comes before "on_pass:" and "late" after the second "match:"; both wait until "one:"
// opens an arm. The "on_fail:" header closes "two" with no children.
TEST(TaskSections, PendingNodesJoinTheNextArm) {
    // Nodes read in the match section before an arm opens become the first
    // children of the next arm, also across a pass section; a new "match:"
    // or another section closes the open arm.
    Task t = task_of(
        "[ ] t\n"
        "    match:\n"
        "    early\n"
        "    on_pass:\n"
        "    passed\n"
        "    match:\n"
        "    late\n"
        "    one:\n"
        "    body one\n"
        "    match:\n"
        "    two:\n"
        "    on_fail:\n"
        "    failed\n");
    ASSERT_TRUE(t.rare->match_arms);
    const auto& arms = *t.rare->match_arms;
    ASSERT_EQ(arms.size(), 2u);
    EXPECT_EQ(arms[0].pattern, "one");
    // The pending lines come first, in reading order, then the arm's own body line.
    EXPECT_EQ(describe(arms[0].children), (Strings{"early", "late", "body one"}));
    EXPECT_EQ(arms[1].pattern, "two");
    EXPECT_TRUE(arms[1].children.empty());
    EXPECT_EQ(describe(*t.rare->on_pass), (Strings{"passed"}));
    EXPECT_EQ(describe(*t.rare->on_fail), (Strings{"failed"}));
}

// Lines pending at the end of the body are dropped: they go neither to an arm nor to the children.
TEST(TaskSections, PendingNodesWithoutArmAreDropped) {
    Task t = task_of("[ ] t\n    match:\n    stray\n    also stray\n");
    EXPECT_FALSE(t.rare->match_arms);
    EXPECT_TRUE(t.children.empty());

    // The second "match:" closes arm "a", so "stray" is pending again and is lost.
    Task u = task_of("[ ] t\n    match:\n    a:\n    x\n    match:\n    stray\n");
    ASSERT_TRUE(u.rare->match_arms);
    ASSERT_EQ(u.rare->match_arms->size(), 1u);
    EXPECT_EQ(describe((*u.rare->match_arms)[0].children), (Strings{"x"}));
}

// ---------------------------------------------------------------- whole documents

Document parse_doc(std::string_view src) {
    // A failed parse is recorded and gives an empty Document, so the caller's checks fail instead
    // of crashing.
    auto r = parse::parse(src);
    EXPECT_TRUE(r.ok()) << src;
    return r.ok() ? std::move(r.value()) : Document{};
}

const Task& only_task(const Document& doc) {
    // The static empty Task keeps the returned reference valid when the document does not hold
    // exactly one task.
    static const Task empty;
    EXPECT_EQ(doc.nodes().size(), 1u);
    const Task* t = doc.nodes().empty() ? nullptr : doc.nodes()[0].get<Task>();
    EXPECT_NE(t, nullptr);
    return t ? *t : empty;
}

// Traced: the gate is cut first, then " git:closes #7", and then the comment, leaving "Ship   for
// **all**" with three blanks. The inline spans are read from that text. The gate's first word is
// its name and the rest its body; "[lead!]" gives label "lead" and Required, and '+' gives
// Parallel.
TEST(TaskDocument, TaskLineAsJson) {
    Document doc = parse_doc("+[lead!] Ship {check tests pass} git:closes #7 for **all** // c\n");
    EXPECT_EQ(json::document_to_json(doc), R"({
  "nodes": [
    {
      "kind": "Task",
      "marker": {
        "kind": "Required",
        "priority": "Required",
        "prefix": "Parallel",
        "seq": null
      },
      "label": "lead",
      "text": "Ship   for **all**",
      "inline": [
        {
          "kind": "Text",
          "value": "Ship   for "
        },
        {
          "kind": "Bold",
          "value": "all"
        }
      ],
      "gates": [
        {
          "name": "check",
          "body": "tests pass"
        }
      ],
      "children": [],
      "closes": 7
    }
  ]
})");
}

// "{ok}" is a gate without a body, and in "{b {c}}" the inner braces stay in the body. The
// reference is found in what is left once both gates are cut.
TEST(TaskDocument, GatesAreReadBeforeTheClosesReference) {
    const Document doc = parse_doc("[ ] Deploy {ok} git:closes #12 now {b {c}}\n");
    const Task& t = only_task(doc);
    ASSERT_EQ(t.gates.size(), 2u);
    EXPECT_EQ(t.gates[0].name, "ok");
    EXPECT_FALSE(t.gates[0].body);
    EXPECT_EQ(t.gates[1].name, "b");
    EXPECT_EQ(t.gates[1].body, "{c}");
    EXPECT_EQ(t.rare->closes, 12u);
    EXPECT_EQ(t.text, "Deploy   now");

    // A reference inside a gate is cut with the gate, so it is never read.
    const Document doc2 = parse_doc("[ ] x {g git:closes #3} git:closes #4\n");
    // Only "#4" is left to read, and the trailing blanks are trimmed, giving "x".
    const Task& u = only_task(doc2);
    EXPECT_EQ(u.rare->closes, 4u);
    EXPECT_EQ(u.text, "x");
}

// A task in a body gets its own deeper body, and the sections and arms hold tasks as well. "after"
// at indentation 0 ends the body and becomes the document's second node.
TEST(TaskDocument, ReleaseBodyWithSections) {
    Document doc = parse_doc(
        "[ ] Release\n"
        "    status: blocked\n"
        "    [ ] Tag\n"
        "        tag notes\n"
        "    on_pass:\n"
        "    [ ] Announce\n"
        "    on fail:\n"
        "    [ ] Roll back\n"
        "    match:\n"
        "    ok:\n"
        "    [ ] Close\n"
        "    err:\n"
        "    [ ] Retry\n"
        "after\n");
    ASSERT_EQ(doc.nodes().size(), 2u);
    const Task* t = doc.nodes()[0].get<Task>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rare->status, "blocked");
    EXPECT_EQ(describe(t->children), (Strings{"task Tag"}));
    EXPECT_EQ(describe(t->children[0].get<Task>()->children), (Strings{"tag notes"}));
    EXPECT_EQ(describe(*t->rare->on_pass), (Strings{"task Announce"}));
    EXPECT_EQ(describe(*t->rare->on_fail), (Strings{"task Roll back"}));
    ASSERT_EQ(t->rare->match_arms->size(), 2u);
    EXPECT_EQ((*t->rare->match_arms)[0].pattern, "ok");
    EXPECT_EQ(describe((*t->rare->match_arms)[0].children), (Strings{"task Close"}));
    EXPECT_EQ((*t->rare->match_arms)[1].pattern, "err");
    EXPECT_EQ(describe((*t->rare->match_arms)[1].children), (Strings{"task Retry"}));
    EXPECT_EQ(describe(doc.nodes()[1]), "after");
}

TEST(TaskDocument, BodyNodesOfOtherKinds) {
    // A status definition is no key line; a line with an unsupported prefix
    // leaves no node, and its deeper lines fall to the enclosing body.
    const Document doc = parse_doc(
        "[ ] t\n"
        "    status: open/closed\n"
        "    +-[ ] gone\n"
        "        orphan\n"
        "    ---\n");
    // The status definition line takes no status key, and the unsupported "+-" line leaves its
    // deeper "orphan" line to the enclosing body, where it becomes a child of t.
    const Task& t = only_task(doc);
    EXPECT_FALSE(t.rare->status);
    EXPECT_EQ(describe(t.children), (Strings{"StatusDef", "orphan", "Divider"}));
}

// Task i is indented by i blanks, so each task would nest inside the one before it.
TEST(TaskDocument, DeepNestingStopsAtTheDepthLimit) {
    std::string src;
    for (int i = 0; i < 200; ++i) src += std::string(i, ' ') + "[ ] t" + std::to_string(i) + "\n";
    Document doc = parse_doc(src);
    ASSERT_EQ(doc.nodes().size(), 1u);
    const Task* t = doc.nodes()[0].get<Task>();
    // Tasks t0 to t125 each hold exactly one child, the next task.
    for (int level = 0; level < 126; ++level) {
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->children.size(), 1u) << level;
        t = t->children[0].get<Task>();
    }
    // The task at depth 126 holds the depth-127 task and, as its siblings,
    // every deeper line; none of them gets a body.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, "t126");
    // t127 to t199 are 199 - 127 + 1 = 73 tasks, all flat under t126.
    ASSERT_EQ(t->children.size(), 73u);
    for (const Node& n : t->children) {
        ASSERT_NE(n.get<Task>(), nullptr);
        EXPECT_TRUE(n.get<Task>()->children.empty());
    }
    EXPECT_EQ(t->children.back().get<Task>()->text, "t199");
}

}  // namespace
