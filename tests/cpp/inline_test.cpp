/*
 * Tests the inline parser, which splits one line of text into typed pieces: text, channels,
 * references, project references, module calls, bold spans and compute expressions. The two show
 * overloads flatten each piece into a short string, so a whole expected sequence compares with one
 * EXPECT_EQ. Table tests feed Case rows to check, which runs each row through parse_inline with
 * the shared test context. The later tests call the lower-level helpers parse_ref_at,
 * scan_identifier, extract_pipe_expr and extract_entity_scope directly. The last test parses a
 * very long line of workspace prefixes and checks the piece count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qev/parse/parser.hpp"
#include "test_support.hpp"

using namespace qev;
using namespace qev::parse;

namespace {

// Prints the path segments joined by commas, then "(s)" when plural, then the module scope, then
// the workspace scope, in that fixed order. For example, path {E} that is plural with module m and
// workspace w prints "Ref[E](s) mod=m ws=w", the form the DollarRule test expects.
std::string show(const Ref& r) {
    std::string s = "Ref[";
    // The comma goes before every segment except the first, so an empty path prints "Ref[]".
    for (std::size_t k = 0; k < r.path.size(); ++k) s += (k ? "," : "") + r.path[k];
    s += "]";
    if (r.plural) s += "(s)";
    // A scope that is present but empty still prints its label, as "mod=" with nothing after it,
    // which is how "$.@r" is told apart from a reference with no scope.
    if (r.mod_scope) s += " mod=" + *r.mod_scope;
    if (r.workspace_scope) s += " ws=" + *r.workspace_scope;
    return s;
}

// One compact text per piece: Kind[value], with Live[...] for a live compute.
std::vector<std::string> show(const Vec<Inline>& pieces) {
    std::vector<std::string> out;
    for (const Inline& p : pieces) {
        std::string s;
        // Each branch tests for one piece kind and the first match wins. Bold text is printed raw,
        // so markers inside it show up as they were written.
        if (auto* t = std::get_if<inl::Text>(&p.v)) s = "Text[" + t->value + "]";
        else if (auto* r = p.get<Inline::Ref>()) s = show(*r);
        else if (auto* c = std::get_if<inl::Channel>(&p.v)) s = "Channel[" + c->name + "]";
        else if (auto* m = p.get<Inline::ModCall>())
            s = "ModCall[" + m->name + "]" + (m->args ? "(" + *m->args + ")" : "");
        else if (auto* e = p.get<Inline::Compute>())
            s = (e->live ? "Live[" : "Compute[") + e->expr + "]";
        else if (auto* b = std::get_if<inl::Bold>(&p.v)) s = "Bold[" + b->value + "]";
        else if (auto* pr = std::get_if<inl::ProjectRef>(&p.v)) s = "ProjectRef[" + pr->name + "]";
        else s = "unexpected kind " + std::string(Inline::names[p.v.index()]);
        out.push_back(std::move(s));
    }
    return out;
}

struct Case {
    std::string text;
    // The expected pieces, written in the show format.
    std::vector<std::string> pieces;
};

// EXPECT rather than ASSERT, so every row runs even after one fails. The streamed input text names
// the failing row.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(show(parse_inline(qev::testing::test_ctx(), qev::testing::txt(c.text))), c.pieces)
            << c.text;
}

}  // namespace

// Empty input yields no pieces at all. Multibyte UTF-8 stays within one Text piece, and a lone '*'
// is not a bold marker.
TEST(Inline, PlainText) {
    check({
        {"", {}},
        {"plain words", {"Text[plain words]"}},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", {"Text[caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC]"}},
        {"a*b", {"Text[a*b]"}},
    });
}

// '#' opens a channel even right after a letter, as in "a#b". The name takes the characters
// scan_identifier accepts, so '/' ends it. A name that would start with '_' or would be empty
// leaves the '#' as text. In "##x" the first '#' is text and the second opens the channel.
TEST(Inline, Channels) {
    check({
        {"a #chan b", {"Text[a ]", "Channel[chan]", "Text[ b]"}},
        {"a#b", {"Text[a]", "Channel[b]"}},
        {"#chan:sub/x", {"Channel[chan:sub]", "Text[/x]"}},
        {"#a-b.c_d", {"Channel[a-b.c_d]"}},
        {"#\xC3\xA9t\xC3\xA9", {"Channel[\xC3\xA9t\xC3\xA9]"}},
        {"#_x", {"Text[#_x]"}},
        {"#", {"Text[#]"}},
        {"# x", {"Text[# x]"}},
        {"##x", {"Text[#]", "Channel[x]"}},
    });
}

// "**" opens bold even with no closer, and the span then runs to the end of the line. In "***x**"
// the first two stars open the span and the third is content.
TEST(Inline, BoldSpans) {
    check({
        {"**bold** t", {"Bold[bold]", "Text[ t]"}},
        {"**", {"Bold[]"}},
        {"****", {"Bold[]"}},
        {"***x**", {"Bold[*x]"}},
        {"unclosed **b", {"Text[unclosed ]", "Bold[b]"}},
        {"**a** **b**", {"Bold[a]", "Text[ ]", "Bold[b]"}},
        {"**@r #c**", {"Bold[@r #c]"}},  // markers inside bold are not read
    });
}

// A double bar opens a live compute and a single bar a plain one, and an unclosed span runs to the
// end of the line ("a|" gives an empty Compute). After a plain opener, the earlier bars of a run
// stay in the expression: "|a||b|" gives Compute[a|], then Text[b], then a new empty Compute.
TEST(Inline, ComputeBars) {
    check({
        {"||live|| |calc|", {"Live[live]", "Text[ ]", "Compute[calc]"}},
        {"a|", {"Text[a]", "Compute[]"}},
        {"|a||b|", {"Compute[a|]", "Text[b]", "Compute[]"}},
        {"|||x||", {"Live[|x]"}},
        {"||open", {"Live[open]"}},
        {"||", {"Live[]"}},
        {"|open", {"Compute[open]"}},
        {"|a| b", {"Compute[a]", "Text[ b]"}},
        {"x |a||", {"Text[x ]", "Compute[a|]"}},
    });
}

// '@' opens a reference at the start of the line or after '(' or ':', but not after a letter or
// '['. Segments split at ':' and empty segments are dropped. "(s)" sets plural and may sit between
// segments, while any other parenthesis ends the reference. A bare "@" still yields an empty Ref.
TEST(Inline, References) {
    check({
        {"@ref:a:b(s) end", {"Ref[ref,a,b](s)", "Text[ end]"}},
        {"x@y", {"Text[x@y]"}},
        {"[@r]", {"Text[[@r]]"}},
        {"(@r)", {"Text[(]", "Ref[r]", "Text[)]"}},
        {"a:@r", {"Text[a:]", "Ref[r]"}},
        {"@a-b.c/d~e_f!g", {"Ref[a-b.c/d~e_f]", "Text[!g]"}},
        {"@\xC3\xA9:\xC3\xBC", {"Ref[\xC3\xA9,\xC3\xBC]"}},
        {"@", {"Ref[]"}},
        {"@ x", {"Ref[]", "Text[ x]"}},
        {"@a:::b", {"Ref[a,b]"}},
        {"@a(s):b", {"Ref[a,b](s)"}},
        {"@a(x)", {"Ref[a]", "Text[(x)]"}},
        {"@(s)", {"Ref[](s)"}},
        {"@workspace:ws.@Ent", {"Ref[Ent] ws=ws"}},
        {"@workspace:w\xC3\xA9.@Task rest", {"Ref[Task] ws=w\xC3\xA9", "Text[ rest]"}},
        {"@workspace:.@E", {"Ref[E] ws="}},
        {"@workspace:w", {"Ref[workspace,w]"}},
        // The workspace scope runs to the first ".@" anywhere after it.
        {"@workspace:a b.@c", {"Ref[c] ws=a b"}},
    });
}

// Unicode white space (tab, no-break space, ideographic space) before '@' or '%' lets the marker
// open. A letter, a zero-width space or a stray continuation byte does not. Only a well-formed
// white space character counts.
TEST(Inline, WhiteSpaceBeforeRefAndProject) {
    check({
        {"a\t@r", {"Text[a\t]", "Ref[r]"}},
        {"a\xC2\xA0@r", {"Text[a\xC2\xA0]", "Ref[r]"}},
        {"a\xE3\x80\x80@r", {"Text[a\xE3\x80\x80]", "Ref[r]"}},
        {"a\xE2\x80\x8B@r", {"Text[a\xE2\x80\x8B@r]"}},  // zero-width space is not white space
        {"a\xC2\xA0%p", {"Text[a\xC2\xA0]", "ProjectRef[p]"}},
        {"a\t%p", {"Text[a\t]", "ProjectRef[p]"}},
        {"\xC3\xA9@r", {"Text[\xC3\xA9@r]"}},
        // Malformed UTF-8 before the marker: E2 80 80 is U+2000 (white space),
        // but with one more continuation byte the last byte is a lone byte.
        {"\xE2\x80\x80@r", {"Text[\xE2\x80\x80]", "Ref[r]"}},
        {"\xE2\x80\x80\x80@r", {"Text[\xE2\x80\x80\x80@r]"}},
        {"\x80@r", {"Text[\x80@r]"}},
    });
}

// "$name.@ref" gives a reference scoped to module name, with any run of dots before the '@'
// dropped. Without ".@", '$' gives a ModCall, even in the middle of a word. The dot ends the name
// there and is consumed, as "x$y. z" shows. A workspace prefix may follow the module scope.
TEST(Inline, DollarRule) {
    check({
        {"$billing.@Invoice", {"Ref[Invoice] mod=billing"}},
        {"$m..@r", {"Ref[r] mod=m"}},
        {"$.@r", {"Ref[r] mod="}},
        {"$mod.fn(a)", {"ModCall[mod.fn]", "Text[(a)]"}},
        {"$", {"ModCall[]"}},
        {"x$y. z", {"Text[x]", "ModCall[y]", "Text[ z]"}},
        {"$m@r", {"ModCall[m]", "Text[@r]"}},  // needs the '.' before '@'
        {"$ x", {"ModCall[]", "Text[ x]"}},
        {"$m.@workspace:w.@E(s) t", {"Ref[E](s) mod=m ws=w", "Text[ t]"}},
    });
}

// Unlike '@', '%' does not open after ':' or a letter, though it does after '('. The project name
// may contain spaces and keeps a trailing ')'. It ends before '#', '{' or '|', and the white space
// before such a marker goes to a Text piece. A bare or space-followed '%' stays text.
TEST(Inline, ProjectRule) {
    check({
        {"%proj z", {"ProjectRef[proj z]"}},
        {"a%p", {"Text[a%p]"}},
        {"x:%p", {"Text[x:%p]"}},
        {"(%p)", {"Text[(]", "ProjectRef[p)]"}},
        {"%p\xC3\xA9#c", {"ProjectRef[p\xC3\xA9]", "Channel[c]"}},
        {"%core team #ops", {"ProjectRef[core team]", "Text[ ]", "Channel[ops]"}},
        {"%a {g}", {"ProjectRef[a]", "Text[ {g}]"}},
        {"%a\xC2\xA0|x|", {"ProjectRef[a]", "Text[\xC2\xA0]", "Compute[x]"}},
        {"%", {"Text[%]"}},
        {"% x", {"Text[% x]"}},
        {"%\xC3\xA9", {"ProjectRef[\xC3\xA9]"}},
    });
}

// used is the number of bytes read from the '@'. It counts "(s)" and a whole workspace prefix, and
// it counts UTF-8 bytes rather than characters: "@éü" is 5 bytes.
TEST(Inline, ParseRefAtCountsBytes) {
    struct Case {
        std::string text;
        std::string ref;
        std::size_t used;
    };
    const Case cases[] = {
        {"@a b", "Ref[a]", 2},
        {"@\xC3\xA9\xC3\xBC!", "Ref[\xC3\xA9\xC3\xBC]", 5},
        {"@a(s) x", "Ref[a](s)", 5},
        {"@", "Ref[]", 1},
        {"@workspace:w.@T z", "Ref[T] ws=w", 15},
    };
    for (const Case& c : cases) {
        // Unlike parse_inline, this takes the arena directly and returns the reference together
        // with its length.
        auto [ref, used] = parse_ref_at(qev::testing::test_arena(), qev::testing::txt(c.text));
        EXPECT_EQ(show(ref), c.ref) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

// Accepts letters (non-ASCII included), '-', '.', '_' and ':', and returns the longest such
// prefix. The result is empty when the first character is not accepted.
TEST(Inline, ScanIdentifier) {
    EXPECT_EQ(scan_identifier("chan:sub rest"), "chan:sub");
    EXPECT_EQ(scan_identifier("a/b"), "a");
    EXPECT_EQ(scan_identifier("a-b.c_d:e!"), "a-b.c_d:e");
    EXPECT_EQ(scan_identifier("\xC3\xA9t\xC3\xA9 x"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(scan_identifier("/x"), "");
    EXPECT_EQ(scan_identifier(""), "");
}

// Returns the text between the first two bars with its spaces kept. With fewer than two bars the
// input comes back whole, and "||x||" gives an empty expression because the first two bars are
// adjacent.
TEST(Inline, ExtractPipeExpr) {
    EXPECT_EQ(extract_pipe_expr("on x |a + b| y"), "a + b");
    EXPECT_EQ(extract_pipe_expr("| a"), "| a");
    EXPECT_EQ(extract_pipe_expr("||x||"), "");
    EXPECT_EQ(extract_pipe_expr("no bars"), "no bars");
    EXPECT_EQ(extract_pipe_expr("| a |"), " a ");
}

// A module or workspace scope is split off only when ".@" follows it. Otherwise the whole text is
// the entity, minus one leading '@' ("@@Task" keeps its second '@'). No trimming happens, so "Task
// " keeps its space.
TEST(Inline, ExtractEntityScope) {
    struct Case {
        std::string text;
        std::optional<std::string> mod, ws;
        std::string entity;
    };
    const Case cases[] = {
        {"$billing.@Invoice", "billing", std::nullopt, "Invoice"},
        {"$.@E", "", std::nullopt, "E"},
        {"$m", std::nullopt, std::nullopt, "$m"},
        {"@workspace:ws.@Task", std::nullopt, "ws", "Task"},
        {"@workspace:.@T", std::nullopt, "", "T"},
        {"@workspace:w", std::nullopt, std::nullopt, "workspace:w"},
        {"@Task", std::nullopt, std::nullopt, "Task"},
        {"@@Task", std::nullopt, std::nullopt, "@Task"},
        {"Task ", std::nullopt, std::nullopt, "Task "},
        {"", std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EntityScope s = extract_entity_scope(c.text);
        // The scopes come back as string_view optionals. This lambda turns them into owning string
        // optionals so they compare with the expected values.
        auto opt = [](std::optional<std::string_view> v) {
            return v ? std::optional<std::string>(*v) : std::nullopt;
        };
        EXPECT_EQ(opt(s.mod_scope), c.mod) << c.text;
        EXPECT_EQ(opt(s.workspace_scope), c.ws) << c.text;
        EXPECT_EQ(s.entity, c.entity) << c.text;
    }
}

// Long lines stay linear: many workspace prefixes with no ".@" anywhere
// would make a naive per-reference search quadratic.
TEST(Inline, LongLineOfWorkspacePrefixes) {
    std::string text;
    for (int k = 0; k < 100000; ++k) text += "@workspace:x ";
    auto pieces = parse_inline(qev::testing::test_ctx(), qev::testing::txt(text));
    // Each "@workspace:x " with no ".@" anywhere gives a two-segment Ref plus a one-space Text, so
    // 100000 prefixes give 200000 pieces.
    ASSERT_EQ(pieces.size(), 200000u);
    const std::vector<std::string> shown = show(pieces);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2),
              (std::vector<std::string>{"Ref[workspace,x]", "Text[ ]"}));

    text += ".@E";  // now every prefix reaches the one link at the very end
    pieces = parse_inline(qev::testing::test_ctx(), qev::testing::txt(text));
    // The first prefix takes everything up to the final ".@" as its workspace scope, so the whole
    // line collapses into one reference with path E.
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].get<Inline::Ref>()->path, std::vector<std::string>{"E"});
}
