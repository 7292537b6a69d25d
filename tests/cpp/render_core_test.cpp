// Renderer core: the final trim, the appending entry point, indentation,
// line ends and empty lines, number text, multi-line values, and the shared
// pieces (task markers, atoms, field declarations, flow edges).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "qev/parse/parser.hpp"
#include "render_support.hpp"

namespace {

using namespace qev;
using namespace qev::testing;
using qev::testing::build_doc;
using qev::testing::render_first;
using qev::testing::render_source;

// The text that `write` appends to an empty output (line ends still held
// back are not in it).
template <class F>
std::string piece(F&& write) {
    // The Output writes into this local buffer, so its view is copied into a std::string before
    // the buffer goes away. No finish call is made, so nothing held back is flushed into the
    // result.
    text::OutText text;
    render::Output out(text);
    write(out);
    return std::string(text.view());
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// A document with a single Prose node, used to check trimming and depth against a known line of
// text.
Document one_prose(std::string_view text) {
    return build_doc([&](Nodes& n) {
        Prose p;
        p.text = txt(text);
        add(n, std::move(p));
    });
}

// ---------------------------------------------------------------- final trim

TEST(RenderTrim, EmptyDocumentGivesEmptyText) {
    // An empty document and a source made only of empty and blank lines both render to the empty
    // string.
    EXPECT_EQ(render::render(Document{}), "");
    EXPECT_EQ(render_source("\n\n   \n"), "");
}

TEST(RenderTrim, OutputNeverEndsInWhiteSpace) {
    struct Case {
        std::string_view src;
        std::string_view want;
    };
    // Each want string shows that only the end of the output is trimmed. The spawn mark keeps its
    // leading empty line, while each block loses its own closing empty line.
    const Case cases[] = {
        // The empty line after a flow is dropped; the last edge line ends it.
        {"flow:\n  a --> b", "flow:\n    a --> b"},
        {"---", "---"},
        {"text\n---", "text\n---"},
        // A group without children loses its empty line.
        {"# Title", "# Title"},
        // A spawn mark keeps the empty line before it: only the end is trimmed.
        {"+", "\n+"},
        {"check: c\n  k: v", "check: c\n    k: v"},
    };
    for (const Case& c : cases) EXPECT_EQ(render_source(c.src), c.want) << c.src;
}

TEST(RenderTrim, InnerLinesKeepTrailingBlanksTheLastLineLosesThem) {
    // The first prose line keeps its two blanks because a line end follows it. The second line,
    // which is the end of the output, loses its tab, ideographic and no-break spaces, line
    // separator and carriage return. A document of one all-white-space line renders to nothing.
    Document doc = build_doc([](Nodes& n) {
        Prose a;
        a.text = "two blanks  ";
        add(n, std::move(a));
        Prose b;
        b.text = "last\t \u3000\u00a0\u2028\r";  // Unicode White_Space as well
        add(n, std::move(b));
    });
    EXPECT_EQ(render::render(doc), "two blanks  \nlast");
    EXPECT_EQ(render::render(one_prose("two blanks  ")), "two blanks");
    EXPECT_EQ(render::render(one_prose(" \u2003 ")), "");
}

TEST(RenderTrim, StopsAtTheFirstCharacterThatIsNoWhiteSpace) {
    // é and a cut-off UTF-8 sequence are not white space; the blanks before
    // the end of the second line go.
    Document doc = build_doc([](Nodes& n) {
        Prose a;
        a.text = "caf\u00e9 \u2003";
        add(n, std::move(a));
        Prose b;
        b.text = "bad \xe3\x80  ";
        add(n, std::move(b));
    });
    EXPECT_EQ(render::render(doc), "caf\u00e9 \u2003\nbad \xe3\x80");
}

TEST(RenderTrim, AppendingOverloadTrimsOnlyWhatItAppended) {
    // The appending overload leaves text already in `out` untouched, blanks and line end included.
    // Rendering an empty document appends nothing. Rendering "x  " appends "x", the same trimmed
    // text the returning overload gives.
    text::OutText out;
    out.append("kept  \n");
    render::render(Document{}, out);
    EXPECT_EQ(out.view(), "kept  \n");
    render::render(one_prose("x  "), out);
    EXPECT_EQ(out.view(), "kept  \nx");
    EXPECT_EQ(render::render(one_prose("x  ")), "x");
}

// ---------------------------------------------------------------- lines and depth

TEST(RenderLines, IndentationIsFourBlanksPerDepth) {
    // Source indentation of two and four blanks puts the nodes at depths 1 and 2, written as 4 and
    // 8 blanks. The group heading adds an empty line before its children. At depth 100 the prefix
    // is 400 blanks. An empty prose at depth 3 keeps its 12 blanks because END follows them, so
    // they are not at the end.
    EXPECT_EQ(render_source("# A\n  ## B\n    text"), "# A\n\n    ## B\n\n        text");
    // A deep prefix.
    EXPECT_EQ(render_first(one_prose("x"), 100), blanks(400) + "x\nEND");
    EXPECT_EQ(render_first(one_prose(""), 3), blanks(12) + "\nEND");
}

TEST(RenderLines, SpawnAndDividerTakeTheIndentationOfTheirBlock) {
    // A sequential spawn is written as "++" with one empty line before and one after, indented
    // four blanks per depth: 8 at depth 2. A divider gets an empty line after it but none before:
    // 12 blanks at depth 3.
    Document spawn = build_doc([](Nodes& n) { add(n, Spawn::Sequential); });
    EXPECT_EQ(render_first(spawn, 0), "\n++\n\nEND");
    EXPECT_EQ(render_first(spawn, 2), "\n        ++\n\nEND");
    Document divider = build_doc([](Nodes& n) { add(n, Divider{}); });
    EXPECT_EQ(render_first(divider, 3), "            ---\n\nEND");
    // Inside a block they stay in it.
    EXPECT_EQ(render_source("[ ] t\n  +\n# H\n  ---"), "[ ] t\n\n    +\n\n# H\n\n    ---");
    // Empty lines add up; nothing merges them.
    EXPECT_EQ(render_source("---\n+\n++\nx"), "---\n\n\n+\n\n\n++\n\nx");
}

TEST(RenderLines, EmptyLinesComeOnlyFromTemplates) {
    struct Case {
        std::string_view src;
        std::string_view want;
    };
    // Each block kind's template writes its own trailing empty line, while the source's empty
    // lines are never kept ("text\n\n\nmore" gives "text\nmore"). The issue case ends in two empty
    // lines, one from the comment and one from the issue. The texts also show normalising:
    // "form:f", a quoted body and "@" before a file entry.
    const Case cases[] = {
        // One empty line after the block.
        {"define:@T\n  a: 1\nEND", "define:@T\n    a: 1\n\nEND"},
        {"mutate:@T:1\n  a: b\nEND", "mutate:@T:1\n    a: b\n\nEND"},
        {"check: c\nEND", "check: c\n\nEND"},
        {"form: f\nEND", "form:f\n\nEND"},
        {"mod:$m\nEND", "mod:$m\n\nEND"},
        {"validate v:\n  x\nEND", "validate v:\n    x\n\nEND"},
        {"flow:\n  a --> b\nEND", "flow:\n    a --> b\n\nEND"},
        {"states:\n  a --> b\nEND", "states:\n    a --> b\n\nEND"},
        {"issue: t\n  comment:\n    body: b\nEND",
         "issue: t\n    comment:\n        body: \"b\"\n\n\nEND"},
        {"comment:\n  body: b\nEND", "comment:\n    body: \"b\"\n\nEND"},
        // A group writes its empty line between heading and children.
        {"# G\n  x\nEND", "# G\n\n    x\nEND"},
        // No empty lines from the others.
        {"files:\n  a\ngate:g\n  x\n%p\n  y\nEND", "files:\n    @a\ngate:g\n    x\n%p\n    y\nEND"},
        {"text\n\n\nmore", "text\nmore"},
    };
    for (const Case& c : cases) EXPECT_EQ(render_source(c.src), c.want) << c.src;
}

// ---------------------------------------------------------------- number text

TEST(RenderNumbers, DoubleText) {
    struct Case {
        double x;
        std::string want;
    };
    // put_double writes the shortest digits that read back to the same value, laid out
    // positionally without an exponent. For example, 1e-7 gives "0.0000001", and 2^63 gives the 16
    // shortest digits 9223372036854776 padded with zeros. Negative zero keeps its sign, and NaN
    // and the infinities are written as words.
    const Case cases[] = {
        {3.0, "3"},
        {0.5, "0.5"},
        {1e-7, "0.0000001"},
        {1e20, "100000000000000000000"},
        {-2.5, "-2.5"},
        {-0.0, "-0"},
        {0.0, "0"},
        {0.1, "0.1"},
        {123456.789, "123456.789"},
        // The shortest digits laid out, not the exact binary value.
        {1e23, "100000000000000000000000"},
        {9223372036854775808.0, "9223372036854776000"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(piece([&](render::Output& o) { o.put_double(c.x); }), c.want) << c.x;

    // The largest double is about 1.8e308, so its 17 shortest digits are followed by zeros up to
    // 309 characters. The smallest subnormal, about 4.9e-324, rounds to the one digit 5 at the
    // 324th decimal place, so the text is "0.", then 323 zeros, then "5".
    const std::string max = piece([](render::Output& o) {
        o.put_double(std::numeric_limits<double>::max());
    });
    EXPECT_EQ(max.size(), 309u);
    EXPECT_EQ(max.substr(0, 17), "17976931348623157");
    EXPECT_EQ(max.find_first_not_of('0', 17), std::string::npos);
    const std::string tiny = piece([](render::Output& o) {
        o.put_double(std::numeric_limits<double>::denorm_min());
    });
    EXPECT_EQ(tiny, "0." + std::string(323, '0') + "5");
}

TEST(RenderNumbers, IntegerText) {
    // The int64 minimum has a magnitude that no positive int64 holds, and it must still come out
    // whole.
    EXPECT_EQ(piece([](render::Output& o) { o.put_signed(std::numeric_limits<std::int64_t>::min()); }),
              "-9223372036854775808");
    EXPECT_EQ(piece([](render::Output& o) { o.put_signed(-1); }), "-1");
    EXPECT_EQ(piece([](render::Output& o) { o.put_unsigned(0); }), "0");
    EXPECT_EQ(piece([](render::Output& o) { o.put_unsigned(4294967295u); }), "4294967295");
}

// ---------------------------------------------------------------- multi-line values

TEST(RenderMultiLine, IssueDescriptionBlockOrOneLine) {
    struct Case {
        std::string_view value;
        std::string_view want;  // the lines after the title line
    };
    const Case cases[] = {
        {"a\r\nb", "    description: |\n        a\n        b\n"},
        {"x\n", "    description: |\n        x\n"},
        {"x", "    description: \"x\"\n"},
        {"", "    description: \"\"\n"},
        {"\n", "    description: |\n        \n"},
        // An empty line of the value is a line of indentation only; a last
        // line without a line feed keeps its carriage return.
        {"a\n\nb\r", "    description: |\n        a\n        \n        b\r\n"},
        // Quotes keep a value only without a quote of its own at an end.
        {"say \"hi\" now", "    description: \"say \"hi\" now\"\n"},
        {"say \"hi\"", "    description: |\n        say \"hi\"\n"},
    };
    for (const Case& c : cases) {
        Document doc = build_doc([&](Nodes& n) {
            IssueDef i;
            i.title = "t";
            i.description = txt(c.value);
            add(n, std::move(i));
        });
        EXPECT_EQ(render_first(doc), "issue: t\n" + std::string(c.want) + "\nEND") << c.value;
    }
}

TEST(RenderMultiLine, EachFieldHasItsLineIndentation) {
    // At depth 1: body and description at 4 + 8, formula at 4 + 4, prompt at 4 + 6.
    Document doc = build_doc([](Nodes& n) {
        ThreadComment c;
        c.body = "a\nb";
        add(n, std::move(c));
        MetricDef m;
        m.name = "m";
        m.formula = "sum(x)\n/ 2";
        add(n, std::move(m));
        CommandsDef cmds;
        CommandEntry e;
        e.name = "go";
        e.description = "d";
        e.prompt = "p1\r\np2\n";
        cmds.commands.push_back(test_arena(), std::move(e));
        add(n, std::move(cmds));
    });
    // The nodes are rendered inside one Indent scope, so all of them sit at depth 1. The scope
    // closes before finish, which ends the output without trailing white space, so no line feed
    // follows "p2". The prompt's own trailing line feed adds no line either. Of the three nodes,
    // only the comment writes an empty line after itself.
    text::OutText text;
    render::Output out(text);
    {
        render::Indent in(out);
        for (const Node& n : doc.nodes()) render::render_node(n, out);
    }
    out.finish();
    EXPECT_EQ(text.view(),
              "    comment:\n"
              "        body: |\n"
              "            a\n"
              "            b\n"
              "\n"
              "    ## Metric: m\n"
              "      formula: |\n"
              "        sum(x)\n"
              "        / 2\n"
              "    commands:\n"
              "      /go\n"
              "        description: d\n"
              "        prompt: |\n"
              "          p1\n"
              "          p2");
}

// ---------------------------------------------------------------- task markers

TEST(RenderPieces, TaskMarker) {
    struct Case {
        TaskKind kind;
        std::size_t prefix;  // TaskPrefix index
        std::uint8_t count;  // for Subtask
        Opt<std::string_view> label;
        Opt<std::uint32_t> seq;
        std::string_view want;
    };
    // The prefix comes first, then the label and state inside the brackets. A sequence number
    // takes the place of the open blank. A Subtask prefix writes one dash per count, so a count of
    // 0 writes none. An empty label still counts as a label, so "[]" has no blank.
    const Case cases[] = {
        {TaskKind::Open, TaskPrefix::None, 0, {}, {}, "[ ]"},
        {TaskKind::Completed, TaskPrefix::Subtask, 2, {}, {}, "--[x]"},
        {TaskKind::Open, TaskPrefix::None, 0, {}, 3u, "[3]"},
        {TaskKind::Required, TaskPrefix::None, 0, "a", 2u, "[a2!]"},
        {TaskKind::Open, TaskPrefix::None, 0, "L", {}, "[L]"},
        {TaskKind::Completed, TaskPrefix::None, 0, "L", {}, "[Lx]"},
        {TaskKind::Optional, TaskPrefix::Parallel, 0, {}, {}, "+[o]"},
        {TaskKind::Required, TaskPrefix::ParallelSubtask, 0, {}, {}, "++[!]"},
        {TaskKind::Open, TaskPrefix::Subtask, 0, {}, {}, "[ ]"},
        {TaskKind::Open, TaskPrefix::None, 0, {}, 0u, "[0]"},
        // An empty label is present: no blank for the open state.
        {TaskKind::Open, TaskPrefix::None, 0, "", {}, "[]"},
    };
    const Case decisions[] = {
        {TaskKind::Open, TaskPrefix::None, 0, "", {}, "[?]"},
        {TaskKind::Open, TaskPrefix::None, 0, "who", {}, "[who?]"},
        {TaskKind::Open, TaskPrefix::None, 0, "2", {}, "[2?]"},
        // Only an open marker takes the decision mark.
        {TaskKind::Completed, TaskPrefix::None, 0, "L", {}, "[Lx]"},
    };
    // Every marker in the first table is given Optional priority, which writes nothing. The second
    // table uses Decision, which adds "?" after the label, or on its own, and only on an open
    // marker.
    for (const auto& [list, priority] : {std::pair{std::span<const Case>(cases), Priority::Optional},
                                         std::pair{std::span<const Case>(decisions), Priority::Decision}})
    for (const Case& c : list) {
        TaskMarker m;
        m.kind = c.kind;
        m.priority = priority;  // written only as a decision's '?'
        switch (c.prefix) {
            case TaskPrefix::Parallel: m.prefix.v.emplace<TaskPrefix::Parallel>(); break;
            case TaskPrefix::Subtask: m.prefix.v.emplace<TaskPrefix::Subtask>(c.count); break;
            case TaskPrefix::ParallelSubtask: m.prefix.v.emplace<TaskPrefix::ParallelSubtask>(); break;
            default: break;
        }
        m.seq = c.seq;
        Opt<Text> label;
        if (c.label) label = txt(*c.label);
        EXPECT_EQ(piece([&](render::Output& o) { render::render_task_marker(m, label, o); }), c.want)
            << c.want;
    }
    TaskMarker many;
    // 255, the largest count a uint8 holds, gives 255 dashes before the brackets.
    many.prefix.v.emplace<TaskPrefix::Subtask>(255);
    EXPECT_EQ(piece([&](render::Output& o) { render::render_task_marker(many, {}, o); }),
              std::string(255, '-') + "[ ]");
}

TEST(RenderPieces, Atom) {
    // An atom is written with a leading blank, then ":" and its name, then ":" and its value when
    // it has one. Empty name and value still write both colons.
    EXPECT_EQ(piece([](render::Output& o) { render::render_atom(Atom{"owner", Text("ann")}, o); }),
              " :owner:ann");
    EXPECT_EQ(piece([](render::Output& o) { render::render_atom(Atom{"urgent", {}}, o); }),
              " :urgent");
    EXPECT_EQ(piece([](render::Output& o) { render::render_atom(Atom{"", Text("")}, o); }), " ::");
}

// ---------------------------------------------------------------- field declarations

FieldDef field(std::string_view name, bool plural, FieldDefault d) {
    // Builds a field declaration with the given name, plural flag and default, for the writer
    // cases below.
    FieldDef f;
    f.name = txt(name);
    f.plural = plural;
    f.default_ = std::move(d);
    return f;
}

// Builds a FieldDefault holding alternative I, constructed in place from the forwarded arguments.
template <std::size_t I, class... A>
FieldDefault def(A&&... a) {
    FieldDefault d;
    d.v.emplace<I>(std::forward<A>(a)...);
    return d;
}

TEST(RenderPieces, FieldDefaults) {
    struct Case {
        FieldDef f;
        std::string_view want;
    };
    // A plural field writes "(s)" after its name. Strings are quoted with their inner quotes left
    // as they are. An integral float such as 2.0 or -0.0 keeps ".0", but 1e20 is written without
    // it. Enum items are each ":"-prefixed and joined by "/", and an empty enum leaves only "e: ".
    const Case cases[] = {
        {field("title", false, def<FieldDefault::Str>(Text("say \"hi\""))), "title: \"say \"hi\"\""},
        {field("n", false, def<FieldDefault::Int>(std::numeric_limits<std::int64_t>::min())),
         "n: -9223372036854775808"},
        {field("tags", true, def<FieldDefault::Int>(3)), "tags(s): 3"},
        {field("f", false, def<FieldDefault::Float>(2.0)), "f: 2.0"},
        {field("f", false, def<FieldDefault::Float>(1e20)), "f: 100000000000000000000"},
        {field("f", false, def<FieldDefault::Float>(std::nan(""))), "f: NaN"},
        {field("f", false, def<FieldDefault::Float>(-0.0)), "f: -0.0"},
        {field("b", false, def<FieldDefault::Bool>(false)), "b: false"},
        {field("a", false, def<FieldDefault::Atom>(Text("open"))), "a: :open"},
        {field("e", false, def<FieldDefault::Enum>(txts({"low", "high"}))), "e: :low/:high"},
        {field("e", false, def<FieldDefault::Enum>(Vec<Text>())), "e: "},
        {field("r", false, def<FieldDefault::Ref>(Text("User"))), "r: @User"},
        {field("l", false, def<FieldDefault::List>()), "l: []"},
        {field("t", false, def<FieldDefault::Timestamp>(Text("now"))), "t: |now|"},
        {field("z", false, def<FieldDefault::Nil>()), "z: nil"},
        {field("k", false, def<FieldDefault::Trit>(std::int8_t{-1})), "k: ~-1"},
        {field("k", false, def<FieldDefault::Trit>(std::int8_t{0})), "k: ~0"},
        {field("k", false, def<FieldDefault::Trit>(std::int8_t{1})), "k: ~1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(piece([&](render::Output& o) { render::render_field_def(c.f, o); }), c.want);
}

// A written default, read back by the field-declaration parser, gives its
// own variant except where the writing loses the distinction.
TEST(RenderPieces, FieldDefaultsReadBack) {
    struct Case {
        FieldDefault d;
        std::size_t back;  // the variant read back
    };
    const Case cases[] = {
        {def<FieldDefault::Str>(Text("x y")), FieldDefault::Str},
        {def<FieldDefault::Int>(-42), FieldDefault::Int},
        {def<FieldDefault::Float>(2.5), FieldDefault::Float},
        {def<FieldDefault::Float>(1e-7), FieldDefault::Float},
        {def<FieldDefault::Float>(std::numeric_limits<double>::infinity()), FieldDefault::Float},
        {def<FieldDefault::Bool>(true), FieldDefault::Bool},
        {def<FieldDefault::Atom>(Text("open")), FieldDefault::Atom},
        {def<FieldDefault::Enum>(txts({"a", "b", "c"})), FieldDefault::Enum},
        {def<FieldDefault::Ref>(Text("User")), FieldDefault::Ref},
        {def<FieldDefault::List>(), FieldDefault::List},
        {def<FieldDefault::Timestamp>(Text("now")), FieldDefault::Timestamp},
        {def<FieldDefault::Nil>(), FieldDefault::Nil},
        // Integral floats keep a fraction, or are too large for an integer.
        {def<FieldDefault::Float>(2.0), FieldDefault::Float},
        {def<FieldDefault::Float>(-0.0), FieldDefault::Float},
        {def<FieldDefault::Float>(-0x1p63), FieldDefault::Float},
        {def<FieldDefault::Float>(1e20), FieldDefault::Float},
        // The exceptions, which no parsed tree holds.
        {def<FieldDefault::Enum>(txts({"only"})), FieldDefault::Atom},
        {def<FieldDefault::Enum>(Vec<Text>()), FieldDefault::Str},
        {def<FieldDefault::Trit>(std::int8_t{1}), FieldDefault::Str},
        {def<FieldDefault::Atom>(Text("a/b")), FieldDefault::Enum},
    };
    for (const Case& c : cases) {
        // Each case deep-copies its default into the test arena, writes the line, and parses it
        // back. The variant index must match `back`. Full equality is checked only when the
        // variant is the one written, since a changed variant cannot be equal.
        const FieldDef f = field("name", true, deep_copy(test_arena(), c.d));
        const std::string line = piece([&](render::Output& o) { render::render_field_def(f, o); });
        const auto back = parse::parse_field_def(test_ctx(), line);
        ASSERT_TRUE(back.has_value()) << line;
        EXPECT_EQ(back->name, "name") << line;
        EXPECT_TRUE(back->plural) << line;
        EXPECT_EQ(back->default_.v.index(), c.back) << line;
        if (c.back == c.d.v.index()) {
            EXPECT_TRUE(equal(back->default_, c.d)) << line;
        }
    }
}

// ---------------------------------------------------------------- flow edges

TEST(RenderPieces, FlowEdge) {
    struct Case {
        FlowEdge e;
        std::string_view want;
    };
    // Builds an edge with the given source and target names and no annotation or parallel mark.
    auto edge = [](std::initializer_list<std::string_view> from,
                   std::initializer_list<std::string_view> to) {
        FlowEdge e;
        e.from = txts(from);
        e.to = txts(to);
        return e;
    };
    // The cases below show which annotation wins when several are set. With wait and timeout, only
    // the timeout is written, and the parallel mark is dropped too. With wait and gate, only the
    // wait is written. With gate and label, only the gate is written. A label alone keeps the
    // parallel mark as "--ok--+-->".
    FlowEdge both = edge({"a"}, {"b"});
    both.wait = "w";
    both.timeout = "5m";
    both.parallel = true;
    FlowEdge wait = edge({"a"}, {"b"});
    wait.wait = "w";
    wait.gate = "{g}";
    FlowEdge gate = edge({"a"}, {"b"});
    gate.gate = "{g}";
    gate.label = "ok";
    FlowEdge label = edge({"a"}, {"b"});
    label.label = "ok";
    label.parallel = true;
    FlowEdge par = edge({"a", "b"}, {"c", "d"});
    par.parallel = true;
    const Case cases[] = {
        {std::move(both), "    a --timeout:|5m|--> b"},
        {std::move(wait), "    a --wait:|w|--> b"},
        {std::move(gate), "    a --{g}--> b"},
        // The parallel mark after the annotation, which keeps both.
        {std::move(label), "    a --ok--+--> b"},
        {std::move(par), "    a, b +--> c, d"},
        {edge({"a"}, {"b"}), "    a --> b"},
        {edge({}, {"b"}), "     --> b"},
        {edge({"a"}, {}), "    a --> "},
    };
    for (const Case& c : cases) {
        std::string text = piece([&](render::Output& o) {
            // Rendering inside an Indent puts the edge at depth 1, which gives the four leading
            // blanks in every want string. An empty side leaves blank text next to the arrow.
            render::Indent in(o);
            render::render_flow_edge(c.e, o);
        });
        EXPECT_EQ(text, c.want);
    }
}

}  // namespace
