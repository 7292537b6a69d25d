/*
 * Tests sync declarations in their two forms and through the whole parser. The keyword form, a
 * "sync:" line with an indented body, is read by ParseCtx::parse_sync: the first value of each key
 * wins and comments are cut. The heading form, a group under "# Sync", is turned into a SyncDef by
 * parse_sync_def: the last value wins, only prose children count, comments stay in values and the
 * class is checked. Hand-built groups from heading and prose feed parse_sync_def directly, and
 * fields_of flattens a SyncDef so that one vector comparison checks all its fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qev/parse/canonicalize.hpp"
#include "qev/parse/parser.hpp"

#include "test_support.hpp"

using namespace qev;
using namespace qev::parse;

namespace {

using qev::testing::add;

using qev::testing::Source;

// The eight fields in order: name, class, source, identity, mode, target,
// schedule, scope.
std::vector<std::string> fields_of(const SyncDef& d) {
    std::vector<std::string> out;
    // The expected vectors in every test below are written in this order, so reordering these
    // pointers changes what each of them means.
    for (const Text* t : {&d.name, &d.class_, &d.source, &d.identity, &d.mode, &d.target,
                          &d.schedule, &d.scope})
        out.emplace_back(*t);
    return out;
}

// Builds the prose node from the shared test context, so heading tests can give parse_sync_def
// children without parsing a source.
Node prose(std::string_view line) { return make_prose(qev::testing::test_ctx(), line); }

// Every hand-built heading gets depth 2; only the name and the children vary between tests.
Group heading(std::string_view name, Nodes children) {
    Group g;
    g.depth = 2;
    g.name = qev::testing::txt(name);
    g.children = std::move(children);
    return g;
}

}  // namespace

// Traced: the name loses its "// main" comment and "canon" loses "// primary"; the later "class:
// ops" is ignored because the first value stays, and "Class: data" is no key because the match is
// case-sensitive. The line without a colon, the blank line and the unknown "other" key do not end
// the body. "scope:" with nothing after it leaves the field empty.
TEST(SyncKeywordTest, FirstValueOfEachKeyWins) {
    Source s(
        "sync: nightly orders // main\n"
        "  class: canon // primary\n"
        "  source: warehouse\n"
        "  no colon here\n"
        "\n"
        "  mode: full\n"
        "  class: ops\n"
        "  Class: data\n"
        "  other: x\n"
        "  scope:\n"
        "next");
    auto n = s.ctx.parse_sync();
    ASSERT_TRUE(n);
    const SyncDef* d = n->get<SyncDef>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(fields_of(*d), (std::vector<std::string>{"nightly orders", "canon", "warehouse", "",
                                                         "full", "", "", ""}));
    EXPECT_EQ(s.ctx.pos, 10u);
    EXPECT_FALSE(s.ctx.error);
}

// A doubled "sync:" prefix is read once, so the name is "x". The keyword form does not check the
// class, so "hourly" raises no error, and a four-blank body is read like a two-blank one.
TEST(SyncKeywordTest, ClassIsStoredAsWritten) {
    Source s("sync:sync: x\n    class: hourly\n    target: lake");
    auto n = s.ctx.parse_sync();
    ASSERT_TRUE(n);
    EXPECT_EQ(fields_of(*n->get<SyncDef>()),
              (std::vector<std::string>{"x", "hourly", "", "", "", "lake", "", ""}));
    EXPECT_FALSE(s.ctx.error);
}

TEST(SyncKeywordTest, NamelessLineRecordsErrorAndLeavesItsBody) {
    // The four headers are an empty name, a doubled prefix, a comment only, and an indented header
    // with trailing blanks; all are nameless.
    for (const char* header : {"sync:", "sync:sync:", "sync: // note", "  sync:  "}) {
        Source s(std::string("a\nb\n") + header + "\n  class: canon");
        s.ctx.pos = 2;
        EXPECT_FALSE(s.ctx.parse_sync()) << header;
        EXPECT_EQ(s.ctx.pos, 3u) << header;  // only the header line is consumed
        ASSERT_TRUE(s.ctx.error) << header;
        const ParseError& e = *s.ctx.error;
        EXPECT_EQ(e.code, "E_SYNC_MISSING_NAME");
        EXPECT_EQ(e.kind, "parse_error");
        EXPECT_EQ(e.message, "sync: declaration on line 3 has no name");
        EXPECT_EQ(e.display(), "parse_error: sync: declaration on line 3 has no name");
        EXPECT_FALSE(e.declaration);
        EXPECT_EQ(e.line, 3u);
        EXPECT_EQ(e.column, 0u);
    }
}

// Once an error is recorded, a nameless header is no longer reported: it gives a node with an
// empty name, its body is read (pos 2), and the earlier error is kept.
TEST(SyncKeywordTest, NamelessLineAfterAnErrorIsReadLikeAnyOther) {
    Source s("sync:\n  mode: full\nx");
    s.ctx.record_error(ParseError{"E_FIRST", "parse_error", "first", {}, 9, 0});
    auto n = s.ctx.parse_sync();
    ASSERT_TRUE(n);
    EXPECT_EQ(fields_of(*n->get<SyncDef>()),
              (std::vector<std::string>{"", "", "", "", "full", "", "", ""}));
    EXPECT_EQ(s.ctx.pos, 2u);
    EXPECT_EQ(s.ctx.error->code, "E_FIRST");
}

// Traced: the two class lines leave "ops", the later one. "source : warehouse" shows that blanks
// before the colon are allowed and that the comment stays in the value. The Comment node, the
// nested heading and the prose inside that heading change nothing, and "scope:a:b" splits at its
// first colon, giving "a:b".
TEST(SyncHeadingTest, LastValueOfEachKeyWinsAndOnlyProseCounts) {
    Group g = heading("orders", {});
    g.atoms.push_back(qev::testing::test_arena(), Atom{"on", Text("x")});
    add(g.children, prose("class: canon"));
    add(g.children, prose("source : warehouse // kept"));
    add(g.children, prose("no colon"));
    add(g.children, Comment{"target: ignored"});
    add(g.children, heading("target: nested", qev::testing::nodes_of(prose("target: deeper"))));
    add(g.children, prose("class: ops"));
    add(g.children, prose("scope:a:b"));
    auto r = parse_sync_def(std::move(g));
    ASSERT_TRUE(r);
    EXPECT_EQ(fields_of(r.value()), (std::vector<std::string>{"orders", "ops", "warehouse // kept",
                                                              "", "", "", "", "a:b"}));
}

// Accepted are no class, an empty class, the three names, a key spelled "Class" (which is no class
// line), and a valid last value after an invalid one. The check is case-sensitive and trims "canon
// " but keeps comments and quotes.
TEST(SyncHeadingTest, ClassCheck) {
    struct Case {
        std::vector<const char*> lines;
        const char* bad;  // the reported class, or null when accepted
    };
    for (const Case& c : {
             Case{{}, nullptr},
             Case{{"class:"}, nullptr},
             Case{{"class: canon"}, nullptr},
             Case{{"class: ops"}, nullptr},
             Case{{"class: data"}, nullptr},
             Case{{"Class: canon"}, nullptr},
             Case{{"class: hourly", "class: data"}, nullptr},
             Case{{"class: hourly"}, "hourly"},
             Case{{"class: CANON"}, "CANON"},
             Case{{"class: canon // primary"}, "canon // primary"},
             Case{{"class: data", "class: canon "}, nullptr},
             Case{{"class: data", "class: 'x'"}, "'x'"},
         }) {
        Nodes children;
        for (const char* l : c.lines) add(children, prose(l));
        auto r = parse_sync_def(heading("orders", std::move(children)));
        // Labels a failure by the last line, since the last value is the one checked.
        const std::string what = c.lines.empty() ? "(none)" : c.lines.back();
        if (!c.bad) {
            EXPECT_TRUE(r) << what;
            continue;
        }
        ASSERT_FALSE(r) << what;
        const ParseError& e = r.error();
        EXPECT_EQ(e.code, "E_SYNC_INVALID_CLASS");
        EXPECT_EQ(e.kind, "parse_error");
        EXPECT_EQ(e.message, std::string("Invalid sync class '") + c.bad +
                                 "' in sync declaration 'orders'; expected canon, ops, or data");
        EXPECT_EQ(e.declaration, "orders");
        // Class errors from the heading form carry line and column 0, unlike the keyword form's
        // missing-name error.
        EXPECT_EQ(e.line, 0u);
        EXPECT_EQ(e.column, 0u);
    }
}

// Through the whole parser: line numbers count every source line, and the
// first recorded error wins over anything the canonicalisation pass finds.
TEST(SyncParseTest, MissingNameReportsTheFirstNamelessLine) {
    auto r = qev::parse::parse(
        "// comment\n"
        "```\n"
        "sync:\n"
        "```\n"
        "\n"
        "sync: // no name\n"
        "  class: canon\n"
        "sync:\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "E_SYNC_MISSING_NAME");
    EXPECT_EQ(r.error().message, "sync: declaration on line 6 has no name");
    EXPECT_EQ(r.error().line, 6u);
}

// The invalid class comes first in the document, but the nameless line recorded during parsing is
// the error that is returned.
TEST(SyncParseTest, RecordedErrorBeatsInvalidClass) {
    auto r = qev::parse::parse(
        "# Sync\n"
        "  ## orders\n"
        "    class: hourly\n"
        "sync:\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "parse_error: sync: declaration on line 4 has no name");
}

// The keyword form cuts "// primary" and stores a valid "canon"; the heading form keeps it and
// rejects the whole value.
TEST(SyncParseTest, HeadingAndKeywordFormsDifferInComments) {
    auto ok = qev::parse::parse("sync: a\n  class: canon // primary\n");
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok.value().nodes().size(), 1u);
    EXPECT_EQ(ok.value().nodes()[0].get<SyncDef>()->class_, "canon");

    auto bad = qev::parse::parse("# Sync\n  ## orders\n    class: canon // primary\n");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(),
              "parse_error: Invalid sync class 'canon // primary' in sync declaration 'orders'; "
              "expected canon, ops, or data");
}
