/*
 * Tests heading, variable and conditional parsing. Heading and conditional cases run parse_group
 * or parse_conditional at index 0 of a Source, then check both the node and ctx.pos, the index of
 * the first line left unread. Nesting cases parse whole documents through parse_ok and compare the
 * node kinds. Variable cases call try_parse_variable with the shared test context and print each
 * VarValue alternative as a tagged string.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qev/parse/parser.hpp"

#include "test_support.hpp"

using namespace qev;
using namespace qev::parse;

namespace {

using qev::testing::Source;

std::vector<std::string> show(const Vec<Atom>& atoms) {
    std::vector<std::string> out;
    for (const Atom& a : atoms) {
        std::string s(a.name);
        if (a.value) s.append("=").append(*a.value);
        out.push_back(std::move(s));
    }
    return out;
}

using qev::testing::kinds;

using qev::testing::parse_ok;

}  // namespace

TEST(Headings, LevelNameAtomsGates) {
    struct Case {
        std::string line;
        unsigned level;
        std::string name;
        std::vector<std::string> atoms;
        std::vector<std::string> gates;
    };
    // These runs of '#' probe the one-byte level counter. 256 wraps to level 0, so no '#' is
    // removed and the whole run becomes the name. 257 wraps to 1, so only one '#' is stripped and
    // 256 stay in the name.
    const std::string h255(255, '#'), h256(256, '#'), h257(257, '#');
    const Case cases[] = {
        {"#", 1, "", {}, {}},
        {"### // c", 3, "", {}, {}},
        {"   #  Name  // c", 1, "Name", {}, {}},
        {"# #x", 1, "#x", {}, {}},
        {"## Two words {g} on:x", 2, "Two words", {"on=x"}, {"g"}},
        {"# Ship {check a b} :ready {x}", 1, "Ship", {"ready"}, {"check", "x"}},
        {"#\xC2\xA0" "Caf\xC3\xA9\xE3\x80\x80" "bar", 1, "Caf\xC3\xA9 bar", {}, {}},
        {"#Name", 1, "Name", {}, {}},
        {"# a |x // y| b", 1, "a |x // y| b", {}, {}},  // "//" inside bars is no comment
        {h255 + " x", 255, "x", {}, {}},
        // The level is a one-byte counter; only the wrapped count of '#' is removed.
        {h256, 0, h256, {}, {}},
        {h257 + " y", 1, h256 + " y", {}, {}},
    };
    for (const Case& c : cases) {
        Source s(c.line);
        // Dereferencing assumes parse_group yields a node for every case listed.
        Node n = *s.ctx.parse_group(0);
        const Group* g = n.get<Group>();
        ASSERT_NE(g, nullptr) << c.line;
        EXPECT_EQ(g->depth, c.level) << c.line;
        EXPECT_EQ(g->name, c.name) << c.line;
        EXPECT_EQ(show(g->atoms), c.atoms) << c.line;
        std::vector<std::string> gates;
        for (const Gate& gate : g->gates) gates.emplace_back(gate.name);
        EXPECT_EQ(gates, c.gates) << c.line;
        EXPECT_TRUE(g->children.empty()) << c.line;
        // A pos of 1 shows that exactly the single heading line was consumed.
        EXPECT_EQ(s.ctx.pos, 1u) << c.line;
    }
}

TEST(Headings, ChildrenNestByIndentationOnly) {
    // The blank line does not end A. "  ## B" starts a child group, "    under B" nests under it,
    // and "  back in A" returns to two spaces, which ends B but not A.
    Source s("# A\n  text\n\n  ## B\n    under B\n  back in A\n# C\n");
    Node n = *s.ctx.parse_group(0);
    const Group* a = n.get<Group>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(kinds(a->children), (std::vector<std::string>{"Prose", "Group", "Prose"}));
    const Group* b = a->children[1].get<Group>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->depth, 2);
    EXPECT_EQ(kinds(b->children), std::vector<std::string>{"Prose"});
    // The lines before "# C" are indexes 0 to 5, so pos stops at 6.
    EXPECT_EQ(s.ctx.pos, 6u);  // "# C" stays unread for the enclosing block

    // Same indentation ends the group whatever the level.
    Document doc = parse_ok("# A\n## B\n");
    // A level-2 heading at the same indentation becomes a sibling, not a child.
    EXPECT_EQ(kinds(doc.nodes()), (std::vector<std::string>{"Group", "Group"}));
    EXPECT_TRUE(doc.nodes()[0].get<Group>()->children.empty());

    // One no-break space is two bytes of indentation: nested under a heading
    // indented by one space.
    doc = parse_ok(" # A\n\xC2\xA0x\n");
    ASSERT_EQ(doc.nodes().size(), 1u);
    EXPECT_EQ(kinds(doc.nodes()[0].get<Group>()->children), std::vector<std::string>{"Prose"});
}

// "h<k>"; built with append, which keeps GCC 12's -Wrestrict false positive
// on operator+(const char*, std::string&&) out of optimised builds.
static std::string heading_name(std::size_t k) { return std::string("h").append(std::to_string(k)); }

TEST(Headings, DeepNestingStopsAtDepth127) {
    std::string src;
    // Heading k is indented by k spaces, so each line sits one column deeper than the one before
    // and would nest under it.
    for (int k = 0; k < 200; ++k) src += std::string(k, ' ') + "# h" + std::to_string(k) + "\n";
    Document doc = parse_ok(src);
    ASSERT_EQ(doc.nodes().size(), 1u);
    // h0 .. h125 each hold exactly the next heading.
    const Group* g = doc.nodes()[0].get<Group>();
    // The 126 steps walk h0 through h125, following the single child each time.
    for (int k = 0; k < 126; ++k) {
        ASSERT_NE(g, nullptr) << k;
        EXPECT_EQ(g->name, heading_name(static_cast<std::size_t>(k)));
        ASSERT_EQ(g->children.size(), 1u) << k;
        g = g->children[0].get<Group>();
    }
    // h126 (depth 126) holds h127, parsed at depth 127 and so without
    // children; every deeper heading line becomes a childless sibling of h127.
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->name, "h126");
    const Nodes& last_level = g->children;
    // The level holds h127 plus h128 to h199, which is 200 − 128 = 72 more siblings.
    ASSERT_EQ(last_level.size(), 1u + 72u);
    for (std::size_t k = 0; k < last_level.size(); ++k) {
        const Group* s = last_level[k].get<Group>();
        ASSERT_NE(s, nullptr) << k;
        // The siblings keep source order, so entry k is heading 127 + k.
        EXPECT_EQ(s->name, heading_name(127 + k));
        EXPECT_TRUE(s->children.empty()) << k;
    }
}

TEST(Variables, ValueForms) {
    struct Case {
        std::string code;
        std::string name;
        std::string value;  // Literal[..], Compute[..], Live[..] or Ref[path](s)
    };
    // Live is a Compute with its live flag set. A Ref prints its path segments joined by commas,
    // and "(s)" when plural.
    auto show_value = [](const VarValue& v) -> std::string {
        if (auto* t = std::get_if<VarValue::Literal>(&v.v)) return "Literal[" + qev::testing::str(*t) + "]";
        if (auto* c = std::get_if<VarValue::Compute>(&v.v))
            return (c->live ? "Live[" : "Compute[") + qev::testing::str(c->expr) + "]";
        const Ref& r = std::get<VarValue::Ref>(v.v);
        std::string s = "Ref[";
        for (std::size_t k = 0; k < r.path.size(); ++k) s += (k ? "," : "") + r.path[k];
        return s + "]" + (r.plural ? "(s)" : "");
    };
    // Only the first "=" splits the name from the value. One bar on each side gives Compute and
    // two give Live, but bars without a matching partner stay literal text. A Ref stops at a blank
    // ("@a b") and splits its path on ':'.
    const Case cases[] = {
        {"x = 5", "x", "Literal[5]"},
        {"x=5", "x", "Literal[5]"},
        {"x\xC2\xA0= 5", "x", "Literal[5]"},
        {"x =", "x", "Literal[]"},
        {"x =5 = 6", "x", "Literal[5 = 6]"},
        {"a.b-c:d = 1", "a.b-c:d", "Literal[1]"},
        {"a\xC2\xA0" "b = 1", "a\xC2\xA0" "b", "Literal[1]"},  // only U+0020 refuses a name
        {"x = \"q\"", "x", "Literal[\"q\"]"},
        {"x = |a|", "x", "Compute[a]"},
        {"x = | a |", "x", "Compute[ a ]"},
        {"x = ||a||", "x", "Live[a]"},
        {"x = ||||", "x", "Live[]"},
        {"x = ||a|", "x", "Compute[|a]"},
        {"x = ||", "x", "Compute[]"},
        {"x = |||", "x", "Compute[|]"},
        {"x = |", "x", "Literal[|]"},
        {"x = |a", "x", "Literal[|a]"},
        {"x = ||a", "x", "Literal[||a]"},
        {"x = @r(s)", "x", "Ref[r](s)"},
        {"x = @a b", "x", "Ref[a]"},
        {"x = @a:b", "x", "Ref[a,b]"},
        {"lattice_schema:a=1", "lattice_schema:a", "Literal[1]"},
        {"unit_cell:a=1", "unit_cell:a", "Literal[1]"},
    };
    for (const Case& c : cases) {
        // An empty result means the line is refused as a variable.
        auto n = try_parse_variable(qev::testing::test_ctx(), c.code);
        ASSERT_TRUE(n) << c.code;
        const Variable* v = n->get<Variable>();
        ASSERT_NE(v, nullptr) << c.code;
        EXPECT_EQ(v->name, c.name) << c.code;
        EXPECT_EQ(show_value(v->value), c.value) << c.code;
    }
}

TEST(Variables, Refusals) {
    // Refused lines include names opening with punctuation, comparison operators, names holding a
    // U+0020 blank, and a list of reserved words followed by ':' or a blank. "lattice_schema:" and
    // "unit_cell:" are still accepted above.
    const char* refused[] = {
        "a b = c", "=5", "-x = 5", "+x = 5", "[x = 5", "#x = 5", "$x = 5", "@x = 5", "^x = 5",
        "x == 5", "x != 5", "x <= 5", "x >= 5", "x ~= 5", "no equals here", "",
        "routine:x=1", "define:x=1", "mutate:x=1", "delete:x=1", "query:x=1", "flow:x=1",
        "states:x=1", "status:x=1", "validatex=1", "form:x=1", "check:x=1", "gate:x=1",
        "mod:x=1", "git:x=1", "if x=1", "use x=1", "snap:x=1", "diff:x=1", "history:x=1",
        "webhook:x=1", "? x=1", "remember:x=1", "recall:x=1", "files:x=1", "policy:x=1",
        "escalate:x=1",
    };
    for (const char* code : refused) EXPECT_FALSE(try_parse_variable(qev::testing::test_ctx(), code)) << code;

    // Through the whole parser these lines become prose.
    Document doc = parse_ok("a b = c\n=5\n");
    // A refused line falls through to prose in the full parser.
    EXPECT_EQ(kinds(doc.nodes()), (std::vector<std::string>{"Prose", "Prose"}));
}

TEST(Conditionals, ConditionForms) {
    struct Case {
        std::string line;
        std::string expr;
        bool live;
    };
    // The trailing run of colons is stripped before trimming, so "x: :" keeps "x:". A repeated
    // "if", the bars and a "//" comment are dropped. "||" reads as an empty, non-live condition.
    const Case cases[] = {
        {"if x:", "x", false},
        {"if x::: ", "x", false},
        {"if if x:", "x", false},
        {"if x: :", "x:", false},
        {"if |a|:", "a", false},
        {"if ||a||:", "a", true},
        {"if :", "", false},
        {"if |:", "|", false},
        {"if ||:", "", false},
        {"if |||:", "|", false},
        {"if ||||:", "", true},
        {"  if a > b:  // why", "a > b", false},
        {"if  spaced :", "spaced", false},
    };
    for (const Case& c : cases) {
        Source s(c.line);
        Node n = s.ctx.parse_conditional(0);
        const Conditional* cond = n.get<Conditional>();
        ASSERT_NE(cond, nullptr) << c.line;
        EXPECT_EQ(cond->condition.expr, c.expr) << c.line;
        EXPECT_EQ(cond->condition.live, c.live) << c.line;
        // Each condition occupies one line, so pos always ends at 1.
        EXPECT_EQ(s.ctx.pos, 1u) << c.line;
    }
}

TEST(Conditionals, Children) {
    Source s("if x:\n  a\n  b\nc\n");
    Node n = s.ctx.parse_conditional(0);
    EXPECT_EQ(kinds(n.get<Conditional>()->children), (std::vector<std::string>{"Prose", "Prose"}));
    // "c" is indented no deeper than "if", so it ends the body and stays unread at index 3.
    EXPECT_EQ(s.ctx.pos, 3u);

    // A body line indented no more than the "if" line is not a child.
    Document doc = parse_ok("  if x:\n  a\n");
    EXPECT_EQ(kinds(doc.nodes()), (std::vector<std::string>{"Conditional", "Prose"}));
    EXPECT_TRUE(doc.nodes()[0].get<Conditional>()->children.empty());
}
