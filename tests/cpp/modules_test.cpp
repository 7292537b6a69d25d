/*
 * Tests the module parsers: the mod block header and its key-line body, a single $name invocation,
 * and the use header with its config lines. Block tests check the extracted fields and ctx.pos,
 * the count of lines consumed, which shows where the enclosing block resumes. The helpers fail the
 * test and return an empty value when the node holds another type.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qev/parse/parser.hpp"

#include "test_support.hpp"

using namespace qev;
using namespace qev::parse;

namespace {

using Pairs = PairList;
using Names = std::vector<std::string>;

using qev::testing::Source;

ModDef mod_def(Source& s) {
    Node n = s.ctx.parse_mod_def();
    ModDef* d = n.get<ModDef>();
    EXPECT_NE(d, nullptr);
    return d ? std::move(*d) : ModDef{};
}

UseBlock use_block(Source& s) {
    Node n = s.ctx.parse_use_block();
    UseBlock* u = n.get<UseBlock>();
    EXPECT_NE(u, nullptr);
    return u ? std::move(*u) : UseBlock{};
}

}  // namespace

TEST(ModDefTest, FieldsComeFromFirstPairsAndBodyKeepsEveryLine) {
    Source s(
        "mod:$deploy\n"
        "  kind: workflow\n"
        "  description: \"Ship it\"\n"
        "\n"
        "  trigger: push/tag\n"
        "  retries: 3 // attempts\n"
        "  notes\n"
        "  kind: other\n"
        "after");
    // Each field takes its key's first line, so "kind: other" shows only in body. Description
    // loses its quotes and trigger splits on "/", while body keeps the raw text with comments
    // stripped. A line without a colon gets the key "_".
    ModDef d = mod_def(s);
    EXPECT_EQ(d.name, "deploy");
    EXPECT_FALSE(d.versioned);
    EXPECT_EQ(d.kind, "workflow");
    EXPECT_EQ(d.description, "Ship it");
    EXPECT_EQ(d.trigger, (Names{"push", "tag"}));
    EXPECT_EQ(d.body, (qev::testing::pairs({{"kind", "workflow"},
                             {"description", "\"Ship it\""},
                             {"trigger", "push/tag"},
                             {"retries", "3"},
                             {"_", "notes"},
                             {"kind", "other"}})));
    EXPECT_EQ(s.ctx.pos, 8u);  // "after" is left for the enclosing block
}

TEST(ModDefTest, AbsentFieldsWithoutTheirKeys) {
    Source s("mod:$m\n  retries: 3");
    ModDef d = mod_def(s);
    EXPECT_FALSE(d.kind);
    EXPECT_FALSE(d.description);
    EXPECT_FALSE(d.trigger);
    EXPECT_EQ(d.body, (qev::testing::pairs({{"retries", "3"}})));
}

TEST(ModDefTest, NameAndVersionMark) {
    struct Case {
        const char* line;
        const char* name;
        bool versioned;
    };
    // ":v" marks the module versioned and is taken out of the name, even from inside it. Repeated
    // "mod:$" prefixes, a trailing comment and surrounding spaces are dropped.
    for (const Case& c : {
             Case{"mod:$deploy", "deploy", false},
             Case{"mod:$deploy:v", "deploy", true},
             Case{"mod:$deploy :v", "deploy", true},
             Case{"mod:$dev:vault", "devault", true},
             Case{"  mod:$mod:$ x  // note", "x", false},
             Case{"mod:$", "", false},
             Case{"mod:$a:v2 :v", "a2", true},
         }) {
        Source s(c.line);
        ModDef d = mod_def(s);
        EXPECT_EQ(d.name, c.name) << c.line;
        EXPECT_EQ(d.versioned, c.versioned) << c.line;
        EXPECT_EQ(s.ctx.pos, 1u) << c.line;
    }
}

TEST(ModDefTest, TriggerSplitsOnSlashOnly) {
    struct Case {
        const char* value;
        Names items;
    };
    // Quotes come off the value and its items, and items are trimmed, so a quoted "//" yields an
    // empty item. Commas never split, and an empty value or a trailing slash yields an empty item.
    for (const Case& c : {
             // Body lines are comment-stripped: "//" survives only inside quotes.
             Case{"push//tag", {"push"}},
             Case{"\"push//tag\"", {"push", "", "tag"}},
             Case{"push, tag", {"push, tag"}},
             Case{"\"push\" / \"\"tag\"", {"push", "tag"}},
             Case{"", {""}},
             Case{"a/", {"a", ""}},
         }) {
        // The second trigger line shows that only the first is read.
        Source s(std::string("mod:$m\n  trigger: ") + c.value + "\n  trigger: later");
        EXPECT_EQ(mod_def(s).trigger, c.items) << c.value;
    }
}

TEST(ModDefTest, MultiLineValueIgnoresIndentationAndComments) {
    Source s(
        "  mod:$m\n"
        "    description: \"\"\"\n"
        "\n"
        "First line\n"
        "\n"
        "      Second // not a comment\n"
        "  \"\"\"\n"
        "    retries: 2\n"
        "  next");
    ModDef d = mod_def(s);
    // The blank line right after the opening quotes is dropped and inner ones kept; indentation is
    // removed and "//" stays as text.
    const std::string_view text = "First line\n\nSecond // not a comment";
    EXPECT_EQ(d.description, text);
    EXPECT_EQ(d.body, (qev::testing::pairs({{"description", text}, {"retries", "2"}})));
    // The closing-quote line ends the value; "next" at the header's own indent is not body.
    EXPECT_EQ(s.ctx.pos, 8u);
}

TEST(ModDefTest, UnclosedMultiLineValueTakesTheRestOfTheText) {
    Source s(
        "mod:$m\n"
        "  kind: \"\"\"\n"
        "a\n"
        "mod:$other\n"
        "  b");
    ModDef d = mod_def(s);
    // With no closing quotes, the value runs to the end, swallowing the next header and the indent
    // of "b", and gives one body pair.
    EXPECT_EQ(d.kind, "a\nmod:$other\nb");
    EXPECT_EQ(d.body.size(), 1u);
    EXPECT_TRUE(s.ctx.at_end());
}

TEST(ModInvokeTest, NameMethodAndArgs) {
    struct Case {
        const char* code;
        const char* name;
        Opt<Text> method;
        Opt<Text> args;
    };
    for (const Case& c : {
             // The name runs to the first "." or "(", and the method is everything after the dot,
             // dots included. Args keep their spaces; empty parentheses give empty args, no
             // parentheses give none, and a dot inside parentheses is no method.
             Case{"$billing.charge(order)", "billing", "charge", "order"},
             Case{"$billing", "billing", {}, {}},
             Case{"$$billing.ping()", "billing", "ping", ""},
             Case{"$m.run( a, b )", "m", "run", " a, b "},
             Case{"$jobs.queue.push", "jobs", "queue.push", {}},
             Case{"$m(a.b)", "m", {}, "a.b"},
             Case{"$m((x)))", "m", {}, "x"},
             Case{"$m(a)(b)", "m", {}, "a)(b"},
             Case{"$ ping", " ping", {}, {}},
             Case{"$", "", {}, {}},
             Case{"$.x", "", "x", {}},
         }) {
        ParseCtx ctx(qev::testing::test_arena());
        Node n = ctx.parse_mod_invocation(c.code);
        const ModInvoke* m = n.get<ModInvoke>();
        ASSERT_NE(m, nullptr) << c.code;
        EXPECT_EQ(m->name, c.name) << c.code;
        EXPECT_EQ(m->method, c.method) << c.code;
        EXPECT_EQ(m->args, c.args) << c.code;
    }
}

TEST(UseBlockTest, HeaderForms) {
    struct Case {
        const char* line;
        const char* mod_name;
        Opt<Text> entity, from_mod, from_workspace, alias;
    };
    for (const Case& c : {
             // The module name is the first word after "use", with the ideographic space as a
             // separator too. After "@entity from", the source is a module when it starts with "$"
             // (its "$" signs stripped), a workspace after "@workspace:", otherwise neither. "as"
             // is read only after a from clause.
             Case{"use $analytics", "$analytics", {}, {}, {}, {}},
             Case{"use $billing beta", "$billing", {}, {}, {}, {}},
             Case{"use $a\u3000b", "$a", {}, {}, {}, {}},
             Case{"use use $x // note", "$x", {}, {}, {}, {}},
             Case{"use @Order from $shop as @ord", "$shop", "Order", "shop", {}, "ord"},
             Case{"use @Order from $$shop", "$$shop", "Order", "shop", {}, {}},
             Case{"use @Order from @workspace:acme", "@workspace:acme", "Order", {}, "acme", {}},
             Case{"use @Order from @workspace:acme as @o", "@workspace:acme", "Order", {}, "acme",
                  "o"},
             Case{"use @Order", "@Order", "Order", {}, {}, {}},
             Case{"use @Order as @o", "@Order as @o", "Order as @o", {}, {}, {}},
             Case{"use @Order from shop", "shop", "Order", {}, {}, {}},
             Case{"use @@ A  from   $m  as @ x ", "$m", " A", "m", {}, "x"},
         }) {
        Source s(c.line);
        UseBlock u = use_block(s);
        EXPECT_EQ(u.mod_name, c.mod_name) << c.line;
        EXPECT_EQ(u.entity, c.entity) << c.line;
        EXPECT_EQ(u.from_mod, c.from_mod) << c.line;
        EXPECT_EQ(u.from_workspace, c.from_workspace) << c.line;
        EXPECT_EQ(u.alias, c.alias) << c.line;
        EXPECT_TRUE(u.config.empty()) << c.line;
        EXPECT_EQ(s.ctx.pos, 1u) << c.line;
    }
}

TEST(UseBlockTest, ConfigKeepsKeyLinesInOrder) {
    Source s(
        "use $analytics\n"
        "  endpoint: internal\n"
        "  plain line\n"
        "\n"
        "  retries: 2 // twice\n"
        "  retries:3\n"
        "next: 1");
    UseBlock u = use_block(s);
    EXPECT_EQ(u.mod_name, "$analytics");
    // Config keeps each key line in order, repeats included. A line without a colon is dropped,
    // and "next: 1" at column 0 ends the block.
    EXPECT_EQ(u.config, (qev::testing::pairs({{"endpoint", "internal"}, {"retries", "2"}, {"retries", "3"}})));
    EXPECT_EQ(s.ctx.pos, 6u);
}
