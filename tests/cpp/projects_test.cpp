/*
 * Tests the parsers for project blocks, their commands and serve entries, git operations and '%'
 * project scopes. Single constructs go through read_with, which runs one ParseCtx method on
 * prepared lines and reports both the payload and how far ctx.pos moved, so each test checks what
 * was read and where reading stopped. Scope tests parse whole documents with parse_ok and compare
 * node descriptions. Deep scope nesting is measured by a non-recursive walk, and a death test runs
 * the deepest input in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qev/parse/parser.hpp"

#include "test_support.hpp"

namespace {

using namespace qev;
using Strings = std::vector<std::string>;
using Pairs = qev::PairList;

// Runs one construct parser on the first line of `src`, as the classifier
// would; `consumed` is ParseCtx.pos afterwards.
template <class T>
struct Read {
    T value;
    std::size_t consumed = 0;
};

template <class T, class F>
Read<T> read_with(std::string_view src, F&& parser) {
    // A fresh context per call, so pos starts at zero and consumed counts only this construct's
    // lines.
    parse::ParseCtx ctx(qev::testing::test_arena());
    qev::testing::prepare(ctx, src);
    Node node = parser(ctx);
    Read<T> r;
    T* payload = node.get<T>();
    // If the parser returned a node of another kind, the failure is recorded and r.value stays
    // default-constructed rather than the test aborting.
    EXPECT_NE(payload, nullptr) << src;
    if (payload) r.value = std::move(*payload);
    r.consumed = ctx.pos;
    return r;
}

Read<ProjectDef> read_project(std::string_view src) {
    return read_with<ProjectDef>(src, [](parse::ParseCtx& c) { return c.parse_project(); });
}
Read<CommandsDef> read_commands(std::string_view src) {
    return read_with<CommandsDef>(src, [](parse::ParseCtx& c) { return c.parse_commands(); });
}
Read<ServeDef> read_serve(std::string_view src) {
    return read_with<ServeDef>(src, [](parse::ParseCtx& c) { return c.parse_serve(); });
}
Read<GitOp> read_git(std::string_view src) {
    return read_with<GitOp>(src, [](parse::ParseCtx& c) { return c.parse_git(); });
}

using qev::testing::parse_ok;

// Prose shows its text and a scope shows "%" plus its name, so ordering and nesting can be
// compared as strings; any other node shows only its kind name, such as "Task" or "Divider".
std::string describe(const Node& n) {
    if (const Prose* p = n.get<Prose>()) return std::string(p->text);
    if (const ProjectScope* s = n.get<ProjectScope>()) return std::string("%").append(s->name);
    return std::string(n.kind_name());
}

Strings describe(const Nodes& nodes) {
    Strings out;
    for (const Node& n : nodes) out.push_back(describe(n));
    return out;
}

Strings names(const CommandsDef& def) {
    Strings out;
    for (const CommandEntry& e : def.commands) out.emplace_back(e.name);
    return out;
}

// ---------------------------------------------------------------- project

TEST(ProjectBlock, ReadsEveryKeyAndItsNestedBlocks) {
    // The doubled "project:" keyword and the trailing comment are dropped from the name, and
    // "-2e-1" reads as -0.2. "colour: red" and "no colon" are consumed but set nothing.
    Read<ProjectDef> r = read_project(
        "project:project: Atlas // main\n"
        "  brief: Mapping tool\n"
        "  heartbeat: daily\n"
        "  framework: react\n"
        "  status: :active\n"
        "  fitness: 0.8\n"
        "  pressure: -2e-1\n"
        "  phase: build\n"
        "  inhibited_until: 2025-01-01\n"
        "  completion: 40%\n"
        "  kpi: users\n"
        "  routine: weekly // note\n"
        "  serve: web | npm start\n"
        "    port: 8080\n"
        "  commands:\n"
        "    /build\n"
        "      description: Build it\n"
        "  colour: red\n"
        "  no colon\n"
        "after\n");
    const ProjectDef& p = r.value;
    EXPECT_EQ(p.name, "Atlas");
    EXPECT_EQ(p.brief, "Mapping tool");
    EXPECT_EQ(p.rare->heartbeat, "daily");
    EXPECT_EQ(p.rare->framework, "react");
    EXPECT_EQ(p.status, ":active");  // no character is removed
    EXPECT_EQ(p.fitness, 0.8);
    EXPECT_EQ(p.rare->pressure, -0.2);
    EXPECT_EQ(p.rare->phase, "build");
    EXPECT_EQ(p.rare->inhibited_until, "2025-01-01");
    EXPECT_EQ(p.rare->completion, "40%");
    EXPECT_EQ(p.rare->kpi, "users");
    EXPECT_EQ(p.rare->routine, "weekly");
    ASSERT_TRUE(p.rare->serve);
    EXPECT_EQ(p.rare->serve->target, "web");
    EXPECT_EQ(p.rare->serve->command, "npm start");
    EXPECT_EQ(p.rare->serve->port, "8080");
    ASSERT_TRUE(p.rare->commands);
    ASSERT_EQ(names(*p.rare->commands), Strings{"build"});
    EXPECT_EQ(p.rare->commands->commands[0].description, "Build it");
    // 19 of the 20 lines: everything but the unindented "after".
    EXPECT_EQ(r.consumed, 19u);
}

TEST(ProjectBlock, WithoutBodyEveryOptionalFieldIsAbsent) {
    Read<ProjectDef> r = read_project("project: Atlas\nnext: x\n");
    const ProjectDef& p = r.value;
    EXPECT_EQ(p.name, "Atlas");
    EXPECT_EQ(p.brief, "");
    // Fields that are rarely set live behind rare, which is only allocated once one of them
    // appears.
    EXPECT_FALSE(p.status || p.fitness || p.rare.get());  // no block for the rarely set fields
    EXPECT_EQ(r.consumed, 1u);
}

TEST(ProjectBlock, LastLineOfAKeyWins) {
    const ProjectDef p = read_project(
                             "project: A\n"
                             "  fitness: 0.8\n"
                             "  fitness: high\n"
                             "  pressure: high\n"
                             "  pressure: 3\n"
                             "  status: open\n"
                             "  status:\n"
                             "  serve: one\n"
                             "  serve: two | run\n"
                             "  commands:\n"
                             "    /a\n"
                             "  commands:\n"
                             "    /b\n")
                             .value;
    // A later line replaces an earlier one even when it does not parse, so the valid 0.8 is lost;
    // conversely a number after "high" sets pressure.
    EXPECT_FALSE(p.fitness);  // the last value does not read: absent
    EXPECT_EQ(p.rare->pressure, 3.0);
    // An empty value still counts as the last line, leaving status present but empty.
    EXPECT_EQ(p.status, "");
    ASSERT_TRUE(p.rare->serve);
    EXPECT_EQ(p.rare->serve->target, "two");
    ASSERT_TRUE(p.rare->commands);
    EXPECT_EQ(names(*p.rare->commands), Strings{"b"});
}

// Blank lines are looked past: the body goes on only if the next non-blank line is deeper than the
// header.
TEST(ProjectBlock, BlankLinesContinueOnlyIntoDeeperLines) {
    Read<ProjectDef> deeper = read_project(
        "project: A\n"
        "  brief: one\n"
        "\n"
        "\n"
        "  kpi: two\n");
    EXPECT_EQ(deeper.value.rare->kpi, "two");
    EXPECT_EQ(deeper.consumed, 5u);

    Read<ProjectDef> ends = read_project(
        "project: A\n"
        "  brief: one\n"
        "\n"
        "kpi: two\n");
    EXPECT_FALSE(ends.value.rare->kpi);
    // Header, brief and one blank line; "kpi: two" at column zero is left for the caller.
    EXPECT_EQ(ends.consumed, 3u);  // the blank line is consumed with the body
}

TEST(ProjectBlock, NonEntryLineEndsNestedCommandsAndIsAKeyOfTheProject) {
    // The indented "brief:" line is deeper than "commands:" but does not start with '/', so it
    // ends the commands block and falls back to the project body.
    const ProjectDef p = read_project(
                             "project: A\n"
                             "  commands:\n"
                             "    /a\n"
                             "    brief: from project\n")
                             .value;
    ASSERT_TRUE(p.rare->commands);
    EXPECT_EQ(names(*p.rare->commands), Strings{"a"});
    EXPECT_EQ(p.brief, "from project");
}

// ---------------------------------------------------------------- commands

TEST(ProjectCommands, EntryFields) {
    // The header's value is ignored, and a blank line before the first entry does not end the
    // block: all 10 lines are consumed.
    Read<CommandsDef> r = read_commands(
        "commands: ignored\n"
        "\n"
        "  /deploy\n"
        "    description: Ship // it\n"
        "    params: env, , region\n"
        "    other: x\n"
        "    no colon\n"
        "  //status\n"
        "    description: one\n"
        "    description: two\n");
    ASSERT_EQ(names(r.value), (Strings{"deploy", "status"}));
    const CommandEntry& d = r.value.commands[0];
    EXPECT_EQ(d.description, "Ship");
    // Empty items between commas are dropped.
    EXPECT_EQ(d.params, (Strings{"env", "region"}));
    EXPECT_EQ(d.prompt, "");
    // Within an entry the last description line wins, as with project keys.
    EXPECT_EQ(r.value.commands[1].description, "two");
    EXPECT_TRUE(r.value.commands[1].params.empty());
    EXPECT_EQ(r.consumed, 10u);
}

TEST(ProjectCommands, EntryNamesAreNotCommentStripped) {
    // Leading slashes and surrounding spaces are removed from an entry name, but a "//" later in
    // it stays; a bare "/" gives an empty name.
    struct Case {
        std::string_view line;
        std::string name;
    };
    const Case cases[] = {
        {"/deploy // main", "deploy // main"},
        {"// spare", "spare"},
        {"///  x ", "x"},
        {"/", ""},
    };
    for (const Case& c : cases) {
        CommandsDef def = read_commands("commands:\n  " + std::string(c.line) + "\n").value;
        EXPECT_EQ(names(def), Strings{c.name}) << c.line;
    }
}

TEST(ProjectCommands, BlockEnds) {
    // A blank line after an entry ends the block (and is consumed).
    Read<CommandsDef> blank = read_commands("commands:\n  /a\n\n  /b\n");
    EXPECT_EQ(names(blank.value), Strings{"a"});
    EXPECT_EQ(blank.consumed, 3u);

    // A line not starting with '/' ends it, unconsumed.
    Read<CommandsDef> note = read_commands("commands:\n  /a\n  note: x\n");
    EXPECT_EQ(names(note.value), Strings{"a"});
    EXPECT_EQ(note.consumed, 2u);

    // So does a line indented no more than the header.
    Read<CommandsDef> shallow = read_commands("  commands:\n  /a\n");
    // The entry line at indent 2 is not deeper than the indent-2 header, so no entry is read.
    EXPECT_TRUE(shallow.value.commands.empty());
    EXPECT_EQ(shallow.consumed, 1u);

    // A blank line inside an entry's fields ends the entry and the block.
    Read<CommandsDef> in_entry = read_commands("commands:\n  /a\n    params: x\n\n    prompt: p\n");
    EXPECT_EQ(in_entry.value.commands[0].params, Strings{"x"});
    EXPECT_EQ(in_entry.value.commands[0].prompt, "");
    EXPECT_EQ(in_entry.consumed, 4u);
}

TEST(ProjectCommands, PromptBlock) {
    // "|" opens a literal block of the lines deeper than the prompt key; each line loses its
    // leading spaces, comments and colons are kept, and lines are joined with '\n'.
    Read<CommandsDef> r = read_commands(
        "commands:\n"
        "  /a\n"
        "    prompt: |\n"
        "      Line one // kept\n"
        "        Line: two\n"
        "    description: after\n"
        "  /b\n"
        "    prompt: |\n"
        "    prompt: plain\n");
    ASSERT_EQ(names(r.value), (Strings{"a", "b"}));
    EXPECT_EQ(r.value.commands[0].prompt, "Line one // kept\nLine: two");
    EXPECT_EQ(r.value.commands[0].description, "after");
    // An empty "|" block for /b is replaced by the later plain prompt.
    EXPECT_EQ(r.value.commands[1].prompt, "plain");
    EXPECT_EQ(r.consumed, 9u);

    // A blank line ends the prompt block, the entry and the block.
    Read<CommandsDef> blank =
        read_commands("commands:\n  /a\n    prompt: |\n      one\n\n      two\n");
    EXPECT_EQ(blank.value.commands[0].prompt, "one");
    // Header, entry, prompt key, "one" and the blank line; "two" is never read.
    EXPECT_EQ(blank.consumed, 5u);
}

// ---------------------------------------------------------------- serve

TEST(ProjectServe, TargetAndCommand) {
    struct Case {
        std::string_view src;
        std::string target;
        std::string command;
    };
    // The text before the first '|' is the target and the text up to a second '|' the command;
    // anything after that is dropped. A comment is stripped only outside the pipe.
    const Case cases[] = {
        {"serve: api", "api", ""},
        {"serve: api | run | extra", "api", "run"},
        {"serve:serve: api | run", "api", "run"},
        {"serve: | run", "", "run"},
        {"serve: api |", "api", ""},
        {"serve: api // note", "api", ""},
        {"serve: api | run // kept inside the pipe", "api", "run // kept inside the pipe"},
    };
    for (const Case& c : cases) {
        ServeDef s = read_serve(c.src).value;
        EXPECT_EQ(s.target, c.target) << c.src;
        EXPECT_EQ(s.command, c.command) << c.src;
        // Without body lines neither port nor open is set.
        EXPECT_FALSE(s.port || s.open) << c.src;
    }
}

TEST(ProjectServe, BodyKeys) {
    // A blank line followed by a deeper line continues the body; the second port wins with its
    // comment stripped, and "host" and "junk" are consumed without effect.
    Read<ServeDef> r = read_serve(
        "serve: web | npm start\n"
        "  port: 3000\n"
        "\n"
        "  port: 8080 // dev\n"
        "  open: true\n"
        "  host: x\n"
        "  junk\n"
        "done\n");
    EXPECT_EQ(r.value.port, "8080");
    EXPECT_EQ(r.value.open, "true");
    // All lines but "done".
    EXPECT_EQ(r.consumed, 7u);
}

// ---------------------------------------------------------------- project scope

TEST(ProjectScope, ChildrenAndEnds) {
    struct Case {
        std::string_view src;
        Strings top;       // the document's top-level nodes
        Strings children;  // the first scope's children
    };
    // A divider line ends the scope and is absorbed, even an indented one inside it; only after a
    // blank line does a divider become a Divider node of its own. The scope name is trimmed, keeps
    // its comment, and a following line at the same indent is a sibling.
    const Case cases[] = {
        {"%atlas\n  Some prose\n  [ ] a task\n", {"%atlas"}, {"Some prose", "Task"}},
        {"%atlas\n  a\n---\nafter\n", {"%atlas", "after"}, {"a"}},
        {"%atlas\n  a\n\n---\n", {"%atlas", "Divider"}, {"a"}},
        {"%atlas\n  a\n    -----\n  b\n", {"%atlas", "b"}, {"a"}},
        {"%atlas\n  a\nafter\n", {"%atlas", "after"}, {"a"}},
        {"%atlas\n  a\n\n\n  b\n", {"%atlas"}, {"a", "b"}},
        {"%atlas // main project\n  a\n", {"%atlas // main project"}, {"a"}},
        {"%  spaced  \n", {"%spaced"}, {}},
        {"  %in\n  sibling\n", {"%in", "sibling"}, {}},
    };
    for (const Case& c : cases) {
        Document doc = parse_ok(c.src);
        EXPECT_EQ(describe(doc.nodes()), c.top) << c.src;
        ASSERT_FALSE(doc.nodes().empty()) << c.src;
        const qev::ProjectScope* s = doc.nodes()[0].get<qev::ProjectScope>();
        ASSERT_NE(s, nullptr) << c.src;
        EXPECT_EQ(describe(s->children), c.children) << c.src;
    }
}

TEST(ProjectScope, ScopesNest) {
    Document doc = parse_ok(
        "%a\n"
        "  %b\n"
        "    inner\n"
        "  back in a\n");
    ASSERT_EQ(doc.nodes().size(), 1u);
    const auto* a = doc.nodes()[0].get<qev::ProjectScope>();
    ASSERT_NE(a, nullptr);
    // The dedented line returns to a's level, after the whole of %b.
    EXPECT_EQ(describe(a->children), (Strings{"%b", "back in a"}));
    const auto* b = a->children[0].get<qev::ProjectScope>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(describe(b->children), Strings{"inner"});
}

// '%' lines each indented one more than the last.
std::string scope_staircase(std::size_t lines) {
    std::string src;
    for (std::size_t i = 0; i < lines; ++i) {
        src.append(i, ' ');
        src += "%s\n";
    }
    return src;
}

struct Chain {
    std::size_t depth = 0;   // scopes along the first-child path
    std::size_t scopes = 0;  // scopes in the whole tree
};

// Walks without recursion so the walk itself cannot be the thing that fails.
Chain measure(const Nodes& top) {
    // The first pass counts every scope in the tree with an explicit stack; the second follows
    // only the first child at each level to get the depth.
    Chain c;
    std::vector<const Nodes*> todo{&top};
    while (!todo.empty()) {
        const Nodes* level = todo.back();
        todo.pop_back();
        for (const Node& n : *level)
            if (const auto* s = n.get<qev::ProjectScope>()) {
                ++c.scopes;
                todo.push_back(&s->children);
            }
    }
    for (const Nodes* level = &top; !level->empty();) {
        const auto* s = level->front().get<qev::ProjectScope>();
        if (!s) break;
        ++c.depth;
        level = &s->children;
    }
    return c;
}

TEST(ProjectScope, NestingBelowTheDepthLimitIsExact) {
    // 127 levels nest fully; the death test's lower bound of 128 on depth means this stays within
    // kMaxNesting.
    constexpr std::size_t kLines = 127;
    Document doc = parse_ok(scope_staircase(kLines) + std::string(kLines, ' ') + "leaf\n");
    Chain c = measure(doc.nodes());
    // Depth equal to the scope count means each scope is the sole, first child of the one above
    // it.
    EXPECT_EQ(c.depth, kLines);
    EXPECT_EQ(c.scopes, kLines);
    const Nodes* level = &doc.nodes();
    for (std::size_t i = 1; i < kLines; ++i) {
        ASSERT_EQ(level->size(), 1u) << i;
        // A single node per level until the innermost scope, whose only child is the leaf prose
        // line at indent 127.
        level = &level->front().get<qev::ProjectScope>()->children;
    }
    ASSERT_EQ(level->size(), 1u);
    EXPECT_EQ(describe(level->front().get<qev::ProjectScope>()->children), Strings{"leaf"});
}

// Run in a child process: if the recursion were unbounded the stack would
// overflow, and the crash should fail this test rather than the whole run.
TEST(ProjectScopeDeathTest, DeepStaircaseStaysBoundedAndKeepsEveryLine) {
    // EXPECT_EXIT forks, so a stack overflow shows up as a wrong exit status, and any failure
    // inside reports through the exit code since gtest assertions there would not reach the
    // parent.
    EXPECT_EXIT(
        {
            // Without a bound every line would open one more level of recursion.
            constexpr std::size_t kLines = 10'000;
            auto r = parse::parse(scope_staircase(kLines));
            Chain c = r.ok() ? measure(r.value().nodes()) : Chain{};
            // Lines beyond the bound become siblings: none is lost.
            bool sound = c.scopes == kLines && c.depth >= 128 && c.depth <= parse::kMaxNesting;
            std::exit(sound ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- git

TEST(GitOp, VerbAndArgs) {
    struct Case {
        std::string_view src;
        std::string verb;
        std::string args;
    };
    // U+00A0 counts as the white space between verb and args, a comment after the verb is
    // stripped, and "git:" alone gives an empty verb and args.
    const Case cases[] = {
        {"git:commit -m wip", "commit", "-m wip"},
        {"git:push", "push", ""},
        {"git:git:tag release", "tag", "release"},
        {"git:merge  feature", "merge", " feature"},  // only one white space character goes
        {"git: status // note", "status", ""},
        {"git:tag\u00A0v1", "tag", "v1"},
        {"git:", "", ""},
    };
    for (const Case& c : cases) {
        Read<GitOp> r = read_git(c.src);
        EXPECT_EQ(r.value.verb, c.verb) << c.src;
        EXPECT_EQ(r.value.args, c.args) << c.src;
        EXPECT_TRUE(r.value.body.empty()) << c.src;
        // Without indented lines only the header is consumed.
        EXPECT_EQ(r.consumed, 1u) << c.src;
    }
}

TEST(GitOp, BodyPairs) {
    // A value keeps colons after the first one, a line without a colon is skipped, and the blank
    // line is looked past since a deeper line follows.
    Read<GitOp> r = read_git(
        "git:commit\n"
        "  message: fix: typo\n"
        "  author\n"
        "\n"
        "  message: again // note\n"
        "next\n");
    // Unlike project keys, repeated git keys are all kept, in order.
    EXPECT_EQ(r.value.body, (qev::testing::pairs({{"message", "fix: typo"}, {"message", "again"}})));
    // The unindented "next" is not consumed.
    EXPECT_EQ(r.consumed, 5u);
}

}  // namespace
