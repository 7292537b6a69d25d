/*
 * Tests the define: and mutate: parsers by calling them directly on small texts. Each helper wraps
 * a text in a Source, runs one parser from the first line, and moves the resulting entity out of
 * the node, optionally with the line index where parsing stopped. Header tables check the entity
 * name, atoms, scopes, id and gate read from the keyword line. Body tests check which indented
 * lines become fields, field pairs or batch records, and that the parse stops at the first line
 * not indented past the keyword.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qev/parse/parser.hpp"

#include "test_support.hpp"

namespace {

using qev::Opt;
using qev::parse::ParseCtx;

using qev::testing::Source;

// Parses src as one define block. If pos is given, it receives the index of the first line not
// consumed. A node of another kind fails the test but returns an empty Define, so the caller's
// later checks still run without touching a null pointer.
qev::Define define_of(std::string_view src, std::size_t* pos = nullptr) {
    Source s(src);
    qev::Node n = s.ctx.parse_define();
    if (pos) *pos = s.ctx.pos;
    qev::Define* d = n.get<qev::Define>();
    EXPECT_NE(d, nullptr);
    return d ? std::move(*d) : qev::Define{};
}

// Same as define_of for mutate blocks: the Mutate is moved out of the node, and a node of another
// kind yields an empty Mutate after a recorded failure.
qev::Mutate mutate_of(std::string_view src, std::size_t* pos = nullptr) {
    Source s(src);
    qev::Node n = s.ctx.parse_mutate();
    if (pos) *pos = s.ctx.pos;
    qev::Mutate* m = n.get<qev::Mutate>();
    EXPECT_NE(m, nullptr);
    return m ? std::move(*m) : qev::Mutate{};
}

// Renders atoms as space-separated "name" or "name=value" so a whole list compares as one string.
// For example, atom p with value "1:2" and atom due with "fri" give "p=1:2 due=fri".
std::string atoms_text(const qev::Vec<qev::Atom>& atoms) {
    std::string out;
    for (const auto& a : atoms) {
        if (!out.empty()) out += ' ';
        out += a.name;
        if (a.value) out.append("=").append(*a.value);
    }
    return out;
}

TEST(DefineHeader, EntityAtomsAndScopes) {
    struct Case {
        const char* line;
        const char* entity;
        const char* atoms;
        Opt<std::string> from_scope, mod_scope, workspace_scope;
    };
    // "from" opens the from scope only before "@"; otherwise it stays in the entity ("Task from
    // archive"). Everything after "from @" is scope text, atoms included. A repeated keyword is
    // skipped, runs of spaces in the entity shrink to one, and a trailing "//" comment is dropped.
    const Case cases[] = {
        {"define:@Task :urgent from @archive", "Task", "urgent", "@archive", {}, {}},
        {"define:@Task from @archive :urgent", "Task", "", "@archive :urgent", {}, {}},
        {"define:@Task from archive :urgent", "Task from archive", "", {}, {}, {}},
        {"define:@Task :a from @x from @y", "Task", "a", "@x from @y", {}, {}},
        {"define:$crm.@Contact", "Contact", "", {}, "crm", {}},
        {"define:@workspace:sales.@Lead :hot", "Lead", "hot", {}, {}, "sales"},
        {"define:define:@Big   Task :p:1:2 due:fri // note", "Big Task", "p=1:2 due=fri", {}, {},
         {}},
        {"  define:@Task", "Task", "", {}, {}, {}},
    };
    // A header line alone never yields fields, whatever the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        qev::Define d = define_of(c.line);
        EXPECT_EQ(d.entity, c.entity);
        EXPECT_EQ(atoms_text(d.atoms), c.atoms);
        EXPECT_EQ(d.from_scope, c.from_scope);
        EXPECT_EQ(d.mod_scope, c.mod_scope);
        EXPECT_EQ(d.workspace_scope, c.workspace_scope);
        EXPECT_TRUE(d.fields.empty());
    }
}

TEST(DefineBody, FieldLinesAreReadAndOtherLinesConsumed) {
    std::size_t pos = 0;
    // A field line's "//" cut respects quotes ("Weekly // plan" stays whole) but not plain text
    // ("a//b" gives "a"). The "(s)" suffix marks the field plural and leaves the name without it.
    // Lines with no colon, comment-only lines and blank lines are consumed without giving fields.
    qev::Define d = define_of(
        "define:@Task\n"
        "  title: \"Weekly // plan\"\n"
        "  no colon here\n"
        "  // only a comment\n"
        "\n"
        "      note: a//b\n"
        "  tag(s): []\n"
        "sibling: 1\n",
        &pos);
    // The lines are numbered from 0, so index 7 is "sibling: 1". Deeper indentation ("      note")
    // still counts as body.
    EXPECT_EQ(pos, 7u);  // stops at the sibling line
    ASSERT_EQ(d.fields.size(), 3u);
    EXPECT_EQ(d.fields[0].name, "title");
    EXPECT_EQ(std::get<qev::FieldDefault::Str>(d.fields[0].default_.v), "Weekly // plan");
    EXPECT_EQ(d.fields[1].name, "note");
    EXPECT_EQ(std::get<qev::FieldDefault::Str>(d.fields[1].default_.v), "a");
    EXPECT_EQ(d.fields[2].name, "tag");
    EXPECT_TRUE(d.fields[2].plural);
    EXPECT_EQ(d.fields[2].default_.v.index(), qev::FieldDefault::List);
}

TEST(DefineBody, LineAtKeywordIndentEndsBody) {
    std::size_t pos = 0;
    qev::Define d = define_of("  define:@T\n  a: 1\n    b: 2\n", &pos);
    EXPECT_EQ(pos, 1u);
    EXPECT_TRUE(d.fields.empty());
}

TEST(MutateHeader, EntityIdGateAndScopes) {
    struct Case {
        const char* line;
        const char* entity;
        Opt<std::string> id;
        Opt<std::string> gate_name, gate_body;
        Opt<std::string> mod_scope, workspace_scope;
    };
    // Cutting a gate out before the colon leaves its surrounding spaces in the entity ("Task ",
    // and "Task  " for two gates). Only the first gate is kept, its first word as name and the
    // rest as body. An empty or blank id is absent, and the id keeps inner colons ("a:b").
    const Case cases[] = {
        {"mutate:@Task:42", "Task", "42", {}, {}, {}, {}},
        {"mutate:@Task:", "Task", {}, {}, {}, {}, {}},
        {"mutate:@Task:   ", "Task", {}, {}, {}, {}, {}},
        {"mutate:@Task", "Task", {}, {}, {}, {}, {}},
        {"mutate:@Task {approve}:42", "Task ", "42", "approve", {}, {}, {}},
        {"mutate:@Task:42 {approve}", "Task", "42", "approve", {}, {}, {}},
        {"mutate:@Task {check ci green} {sign}: 7", "Task  ", "7", "check", "ci green", {}, {}},
        {"mutate:@Task:a:b // c", "Task", "a:b", {}, {}, {}, {}},
        {"mutate:mutate:$crm.@Contact:c1", "Contact", "c1", {}, {}, "crm", {}},
        {"mutate:@workspace:w.@Lead:9", "Lead", "9", {}, {}, {}, "w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        qev::Mutate m = mutate_of(c.line);
        EXPECT_EQ(m.entity, c.entity);
        EXPECT_EQ(m.id, c.id);
        EXPECT_EQ(m.gate.has_value(), c.gate_name.has_value());
        if (m.gate && c.gate_name) {
            EXPECT_EQ(m.gate->name, *c.gate_name);
            EXPECT_EQ(m.gate->body, c.gate_body);
        }
        EXPECT_EQ(m.mod_scope, c.mod_scope);
        EXPECT_EQ(m.workspace_scope, c.workspace_scope);
        EXPECT_TRUE(m.fields.empty());
        EXPECT_FALSE(m.batch.has_value());
    }
}

using Pairs = qev::PairList;

TEST(MutateBody, WithIdEveryLineIsAFieldPair) {
    std::size_t pos = 0;
    qev::Mutate m = mutate_of(
        "mutate:@Task:42\n"
        "  t1: status: done\n"
        "  no colon\n"
        "  owner :  ann // who\n"
        "next\n",
        &pos);
    EXPECT_EQ(pos, 4u);
    EXPECT_FALSE(m.batch.has_value());
    EXPECT_EQ(m.fields, (qev::testing::pairs({{"t1", "status: done"}, {"owner", "ann"}})));
}

// Without an id, a three-part line "id: key: value" opens batch mode. "orphan" comes before any
// record and is dropped. A two-part line such as "owner: ann" joins the latest record, t2. A
// repeated id (t1) adds to its existing record. "url: x:y" splits into id "url" and pair x=y.
TEST(MutateBody, BatchRecordsCollectPairsByIdInFirstSeenOrder) {
    qev::Mutate m = mutate_of(
        "mutate:@Task\n"
        "  orphan: dropped\n"
        "  t1: status: done\n"
        "  t2: status: open\n"
        "  owner: ann\n"
        "  no colon\n"
        "  t1: note: a:b\n"
        "  url: x:y\n"
        "  \"q w\": k: v\n");
    EXPECT_TRUE(m.fields.empty());
    ASSERT_TRUE(m.batch.has_value());
    const auto& b = *m.batch;
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].id, "t1");
    EXPECT_EQ(b[0].fields, (qev::testing::pairs({{"status", "done"}, {"note", "a:b"}})));
    EXPECT_EQ(b[1].id, "t2");
    EXPECT_EQ(b[1].fields, (qev::testing::pairs({{"status", "open"}, {"owner", "ann"}})));
    EXPECT_EQ(b[2].id, "url");
    EXPECT_EQ(b[2].fields, (qev::testing::pairs({{"x", "y"}})));
    // Once batch mode holds, any three-part line makes a record.
    EXPECT_EQ(b[3].id, "\"q w\"");
    EXPECT_EQ(b[3].fields, (qev::testing::pairs({{"k", "v"}})));
}

TEST(MutateBody, BatchNeedsAnIdShapedFirstPart) {
    struct Case {
        const char* body;
        bool batch;
    };
    // An id-shaped first part may hold non-ASCII letters, digits, '-' and '_', but not quotes,
    // dots, spaces or nothing. A non-id-shaped three-part line does not block a later one ("a b"
    // then "ok_2") from opening batch mode.
    const Case cases[] = {
        {"  \"t1\": status: done\n  two words: a: b\n", false},
        {"  : a: b\n", false},
        {"  a.b: c: d\n", false},
        {"  a: b\n", false},
        {"  é-1_x: k: v\n", true},
        {"  a b: c: d\n  ok_2: k: v\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        qev::Mutate m = mutate_of(std::string("mutate:@T\n") + c.body);
        EXPECT_EQ(m.batch.has_value(), c.batch);
        if (!c.batch) {
            EXPECT_FALSE(m.fields.empty());
        }
    }
    // When no batch opens, a quoted first part stays a field name, quotes included.
    qev::Mutate plain = mutate_of("mutate:@T\n  \"t1\": status: done\n");
    EXPECT_EQ(plain.fields, (qev::testing::pairs({{"\"t1\"", "status: done"}})));
}

TEST(MutateBody, EmptyBodyGivesNoFieldsAndNoBatch) {
    qev::Mutate m = mutate_of("mutate:@T\n\n  // c\n");
    EXPECT_TRUE(m.fields.empty());
    EXPECT_FALSE(m.batch.has_value());
}

}  // namespace
