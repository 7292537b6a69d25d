// The formatter core: the line discipline, the top-level spacing, the shared
// pieces (field declarations, flow edges, entity references, numbers,
// multi-line values) and the stack use of deeply nested documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "qev/format/formatter.hpp"
#include "qev/lib.hpp"
#include "stack_probe.hpp"
#include "build_support.hpp"
#include "test_support.hpp"

namespace {

using namespace qev;
using namespace qev::testing;
using format::Formatter;

// The shared pieces of the formatter's lines, each as a text of its own.
std::string format_field_def(const FieldDef& field) {
    text::OutText out;
    format::append_field_def(out, field);
    return std::string(out.view());
}
std::string format_flow_edge(const FlowEdge& edge) {
    text::OutText out;
    format::append_flow_edge(out, edge);
    return std::string(out.view());
}
std::string format_entity_ref(std::string_view entity, const Opt<Text>& mod_scope,
                              const Opt<Text>& workspace_scope) {
    text::OutText out;
    format::append_entity_ref(out, entity, mod_scope, workspace_scope);
    return std::string(out.view());
}

// A formatter over a buffer of its own (a base, so that it is built first);
// finish() ends the text and returns it.
struct OwnText {
    text::OutText buf;
};
class OwnFormatter : private OwnText, public Formatter {
public:
    OwnFormatter() : Formatter(buf) {}
    std::string finish() && {
        Formatter::finish();
        return std::string(buf.view());
    }
};

std::string fmt_ok(std::string_view src) {
    auto r = qev_core::fmt(src);
    if (!r.ok()) {
        ADD_FAILURE() << src << "\n" << r.error().display();
        return {};
    }
    return std::move(r).value();
}

// The text of `nodes` as the nodes of the document `doc` (copies in its
// arena, in place of the nodes it had).
std::string fmt_nodes(Document& doc, Nodes nodes) {
    doc.nodes().clear();
    for (const Node& n : nodes) doc.append(n);
    return format::format(doc);
}

Node prose(std::string_view text) { return node(Prose{txt(text), {}}); }
Node group(std::uint8_t depth, std::string_view name, Nodes children = {}) {
    Group g;
    g.depth = depth;
    g.name = txt(name);
    g.children = std::move(children);
    return node(std::move(g));
}

FieldDef field(std::string_view name, FieldDefault d, bool plural = false) {
    return FieldDef{txt(name), plural, std::move(d)};
}
template <std::size_t I, class... A>
FieldDefault def(A&&... a) {
    FieldDefault d;
    d.v.emplace<I>(std::forward<A>(a)...);
    return d;
}

// ------------------------------------------------------------ line discipline

TEST(FormatLines, EmptyDocumentAndSingleProse) {
    EXPECT_EQ(fmt_ok(""), "\n");
    EXPECT_EQ(fmt_ok("\n\n   \n"), "\n");
    EXPECT_EQ(fmt_ok("hello"), "hello\n");
    Document doc;
    EXPECT_EQ(fmt_nodes(doc, nodes_of(prose(""))), "\n");
    EXPECT_EQ(fmt_nodes(doc, nodes_of(prose("text \t "))), "text\n");
}

TEST(FormatLines, LineTrimsTrailingWhiteSpaceAndKeepsLeading) {
    OwnFormatter f;
    f.line("a");
    {
        format::Indent three(f, 3);
        f.line("  \t\u00a0");  // white space only: an empty line, no indentation
    }
    {
        format::Indent one(f);
        f.line("  b \u2003\u3000\r");  // leading blanks stay, Unicode white space goes
        format::Indent two(f);
        f.line("c\u00e9");  // a non-ASCII last character is kept whole
    }
    f.line("d");  // the prefix is back to none
    EXPECT_EQ(std::move(f).finish(), "a\n\n    b\n    c\u00e9\nd\n");
}

TEST(FormatLines, TrailingEmptyLinesAreDroppedLeadingOnesKept) {
    OwnFormatter f;
    f.line("");
    f.line("a");
    f.line("");
    f.line("  ");
    EXPECT_EQ(std::move(f).finish(), "\na\n");

    OwnFormatter g;
    g.empty_line();
    g.empty_line();
    EXPECT_EQ(std::move(g).finish(), "\n");
}

TEST(FormatLines, LineBuiltInPlaceMatchesLine) {
    OwnFormatter f;
    {
        format::Indent two(f, 2);
        text::OutText& out = f.begin_line();
        out += "key: ";
        out += "   ";
        f.end_line();
        f.begin_line().append(" \t ");
        f.end_line();
    }
    f.line("x");
    f.unindented_line("  y  ");  // no prefix, leading blanks kept
    EXPECT_EQ(std::move(f).finish(), "    key:\n\nx\n  y\n");
}

// ------------------------------------------------------------ spacing

TEST(FormatSpacing, TopLevelBlocksGetOneEmptyLinePlainNodesNone) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"two headings", "# A\n  a\n# B\n  b\n", "# A\n  a\n\n# B\n  b\n"},
        {"task between headings", "# A\n[ ] t\n# B\n", "# A\n[ ] t\n# B\n"},
        {"nested blocks never separated", "# A\n  ## B\n    x\n  ## C\n", "# A\n  ## B\n    x\n  ## C\n"},
        {"source blank lines dropped", "a\n\n\nb\n\n", "a\nb\n"},
        {"plain after block", "flow:\n  a --> b\nnote\nflow:\n", "flow:\n  a --> b\nnote\nflow:\n"},
        {"block kinds of every shape",
         "states:\n  a --> b\ncheck: c\nfiles:\n  x\n",
         "states:\n  a --> b\n\ncheck: c\n\nfiles:\n  @x\n"},
        // Webhook, Serve and PressureEffect write sub-lines but are plain.
        {"plain kinds with sub-lines",
         "# A\nserve:api | run\n  port: 1\n# B\n",
         "# A\nserve:api | run\n  port: 1\n# B\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt_ok(c.source), c.expected) << c.name;
}

TEST(FormatSpacing, NeverTwoEmptyLinesAndKindDecidesTheClass) {
    Document doc;
    // A heading of level 0 with an empty name writes an empty header line:
    // the next block needs no separator of its own.
    EXPECT_EQ(fmt_nodes(doc, nodes_of(group(0, ""), group(1, "B"))), "\n# B\n");
    // BoundDef has children but is plain.
    EXPECT_EQ(fmt_nodes(doc, nodes_of(node(GateDef{"a", {}}), node(BoundDef{"b", nodes_of(prose("x"))}),
                         node(GateDef{"c", {}}))),
              "gate: a\nbound:b\n  x\ngate: c\n");
    // A block whose last line is an empty line (whitespace-only prose).
    EXPECT_EQ(fmt_nodes(doc, nodes_of(group(1, "A", nodes_of(prose(" "))), group(1, "B"))), "# A\n\n# B\n");
}

// ------------------------------------------------------------ pieces

TEST(FormatPieces, FieldDeclarations) {
    Document doc;
    struct Case {
        FieldDef field;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {field("name", def<FieldDefault::Str>(Text("a \"q\" |b|"))), "name: \"a \"q\" |b|\""},
        {field("n", def<FieldDefault::Int>(-42)), "n: -42"},
        {field("n", def<FieldDefault::Int>(std::numeric_limits<std::int64_t>::min())),
         "n: -9223372036854775808"},
        {field("f", def<FieldDefault::Float>(3.0)), "f: 3.0"},
        {field("f", def<FieldDefault::Float>(0.1)), "f: 0.1"},
        {field("f", def<FieldDefault::Float>(1e20)), "f: 100000000000000000000"},
        {field("f", def<FieldDefault::Float>(1e-7)), "f: 0.0000001"},
        {field("f", def<FieldDefault::Float>(-0.0)), "f: -0.0"},
        {field("f", def<FieldDefault::Float>(std::nan(""))), "f: NaN"},
        {field("f", def<FieldDefault::Float>(-inf)), "f: -inf"},
        {field("b", def<FieldDefault::Bool>(false)), "b: false"},
        {field("a", def<FieldDefault::Atom>(Text("open"))), "a: :open"},
        {field("state", def<FieldDefault::Enum>(txts({"open", "closed"})), true),
         "state(s): :open/:closed"},
        {field("e", def<FieldDefault::Enum>(Vec<Text>())), "e: []"},
        {field("e", def<FieldDefault::Enum>(txts({" a", "", "b"}))), "e: : a/:/:b"},
        {field("r", def<FieldDefault::Ref>(Text("User"))), "r: @User"},
        {field("tag", def<FieldDefault::List>(), true), "tag(s): []"},
        {field(" tag ", def<FieldDefault::List>(), true), "(s) tag (s): []"},
        {field("t", def<FieldDefault::Timestamp>(Text("now"))), "t: |now|"},
        {field("z", def<FieldDefault::Nil>()), "z: nil"},
        {field("t", def<FieldDefault::Trit>(std::int8_t{-1})), "t: ~-1"},
        {field("t", def<FieldDefault::Trit>(std::int8_t{0})), "t: ~0"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_field_def(c.field), c.expected);
}

TEST(FormatPieces, FlowEdges) {
    Document doc;
    auto edge = [](std::initializer_list<std::string_view> from,
                   std::initializer_list<std::string_view> to) {
        FlowEdge e;
        e.from = txts(from);
        e.to = txts(to);
        return e;
    };
    EXPECT_EQ(format_flow_edge(edge({"a"}, {"b"})), "a --> b");
    EXPECT_EQ(format_flow_edge(edge({}, {"b"})), "--> b");
    EXPECT_EQ(format_flow_edge(edge({"a", "b"}, {})), "a, b -->");
    FlowEdge full = edge({"a"}, {"b", "c"});
    full.parallel = true;
    full.label = "go now";
    full.gate = "{g}";
    full.wait = "5m";
    full.timeout = "1h";
    // Of several annotations (the parser sets at most one) the label is written.
    EXPECT_EQ(format_flow_edge(full), "a --go now--+--> b, c");
    FlowEdge some = edge({"a"}, {"b"});
    some.timeout = "";
    EXPECT_EQ(format_flow_edge(some), "a --timeout:||--> b");
}

TEST(FormatPieces, EntityReferences) {
    Document doc;
    EXPECT_EQ(format_entity_ref("Task", std::nullopt, std::nullopt), "@Task");
    EXPECT_EQ(format_entity_ref("Task", Text("crm"), std::nullopt), "$crm.@Task");
    EXPECT_EQ(format_entity_ref("Task", std::nullopt, Text("acme")), "@workspace:acme.@Task");
    // With both scopes only the workspace is written.
    EXPECT_EQ(format_entity_ref("Task", Text("crm"), Text("acme")), "@workspace:acme.@Task");
    // The same rule in the writers.
    Query q;
    q.entity = "Lead";
    q.plural = true;
    q.mod_scope = "crm";
    q.workspace_scope = "acme";
    EXPECT_EQ(fmt_nodes(doc, nodes_of(node(std::move(q)))), "? @workspace:acme.@Lead(s)\n");
}

TEST(FormatPieces, AttachmentMetaLines) {
    Document doc;
    AttachmentMeta meta;
    meta.targets = txts({"a", "b"});
    meta.depends_on = txts({"x"});
    meta.requires_ = txts({"=r"});
    meta.id = "V1";
    OwnFormatter f;
    format::Indent one(f);
    format::emit_attachment_meta_lines(f, meta, format::MetaLines::Raw);
    EXPECT_EQ(std::move(f).finish(), "  id: V1\n  targets: a, b\n  requires: =r\n  depends_on: x\n");
    // Read from running text, "requires: =r" would be a variable.
    OwnFormatter prose;
    format::emit_attachment_meta_lines(prose, meta, format::MetaLines::Prose);
    EXPECT_EQ(std::move(prose).finish(), "id: V1\ntargets: a, b\nrequires : =r\ndepends_on: x\n");
    OwnFormatter none;
    format::emit_attachment_meta_lines(none, AttachmentMeta{}, format::MetaLines::Raw);
    EXPECT_EQ(std::move(none).finish(), "\n");
}

TEST(FormatPieces, MultiLineValues) {
    // Under a node at depth 1 the block lines stand at depth 3.
    EXPECT_EQ(fmt_ok("# H\n  comment:\n    body: |\n      x\n      y\n"),
              "# H\n  comment:\n    body: |\n      x\n      y\n");

    Document doc;
    struct Case {
        const char* name;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"empty", "", "issue: i\n  description: \"\"\n"},
        {"one line", "Only one", "issue: i\n  description: \"Only one\"\n"},
        // A final line break opens no further line: still one line, quoted
        // whole, so the quote closes on the next output line.
        {"one line and its break", "One\n", "issue: i\n  description: \"One\n\"\n"},
        {"two lines", "First  \nSecond", "issue: i\n  description: |\n    First\n    Second\n"},
        {"CRLF and blank lines", "a\r\n \r\n  b\r\n",
         "issue: i\n  description: |\n    a\n\n      b\n"},
    };
    for (const Case& c : cases) {
        IssueDef issue;
        issue.title = "i";
        issue.description = txt(c.value);
        EXPECT_EQ(fmt_nodes(doc, nodes_of(node(std::move(issue)))), c.expected) << c.name;
    }
    // A formula with a line break goes back into the block it was read from.
    MetricDef m;
    m.name = "m";
    m.formula = "a\nb";
    EXPECT_EQ(fmt_nodes(doc, nodes_of(node(std::move(m)))), "## Metric: m\n  formula: |\n    a\n    b\n");
}

// ------------------------------------------------------------ library root

TEST(FormatRoot, ParseErrorIsReturnedUnchanged) {
    const char* source = "# A\nsync:\n  class: canon\n";
    auto f = qev_core::fmt(source);
    auto p = qev_core::parse_source(source);
    ASSERT_FALSE(f.ok());
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(f.error().code, "E_SYNC_MISSING_NAME");
    EXPECT_EQ(f.error().display(), p.error().display());
    EXPECT_EQ(f.error().line, 2u);

    auto bad_class = qev_core::fmt("# Sync\n  ## orders\n    class: hourly\n");
    ASSERT_FALSE(bad_class.ok());
    EXPECT_EQ(bad_class.error().code, "E_SYNC_INVALID_CLASS");
}

// ------------------------------------------------------------ stack use

using qev::testing::peak_stack_use;

TEST(FormatNesting, DeepestParsedTreesFormatWithinTheStackBudget) {
    const char* kinds[] = {"# h", "[ ] t", "gate:g", "%p", "if |x|:", "comment: c", "symmetry:"};
    std::string mixed, tasks;
    for (int k = 0; k < 3000; ++k) {
        mixed.append(static_cast<std::size_t>(k) * 4, ' ').append(kinds[k % 7]) += '\n';
        tasks.append(static_cast<std::size_t>(k), ' ').append("[ ] t") += '\n';
    }
    for (const std::string* source : {&mixed, &tasks}) {
        auto parsed = parse::parse(*source);
        ASSERT_TRUE(parsed.ok());
        std::string out;
        // Measured without the parse: the formatter's own recursion.
        const std::size_t used = peak_stack_use([&] { out = format::format(parsed.value()); });
        EXPECT_GT(out.size(), 1000u);
        std::printf("[ stack    ] fmt %8zu bytes\n", used);
#ifdef NDEBUG
        EXPECT_LT(used, std::size_t{1} << 20);
#else
        EXPECT_LT(used, std::size_t{16} << 20);
#endif
    }
}

}  // namespace
