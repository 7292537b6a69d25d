/*
 * Tests the JSON output layer: number text from write_double, string escaping from write_string,
 * whole-document layout from document_to_json, and the event-driven writers in compact and pretty
 * policies. The num and str helpers wrap the low-level appenders so each case compares the text of
 * one value. Tree tests build documents with the test support's add helpers and arena, then
 * compare them with exact pretty text, including repeated "kind" keys and null for non-finite
 * doubles. Writer tests drive one shared event sequence through both policies, nest 300 levels
 * deep, and check that PieceEmitter's open/element/close calls reproduce emit's text for a whole
 * record.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

#include "qev/json/emit.hpp"
#include "qev/json/writer.hpp"
#include "build_support.hpp"
#include "test_support.hpp"
#include "json_text.hpp"

using namespace qev;

namespace {

// Appends to an empty string, so the result is exactly the text write_double gives for one value,
// with nothing around it.
std::string num(double x) {
    std::string s;
    json::write_double(s, x);
    return s;
}

// As num, but for write_string; the expected values show the result includes the surrounding
// quotes.
std::string str(std::string_view v) {
    std::string s;
    json::write_string(s, v);
    return s;
}

}  // namespace

TEST(JsonNumber, DocumentedExamples) {
    const std::pair<double, const char*> cases[] = {
        {1, "1.0"},           {1500, "1500.0"},
        {12.5, "12.5"},       {-3.75, "-3.75"},
        {0.1, "0.1"},         {0.000025, "0.000025"},
        {0.00001, "0.00001"}, {0.000001, "1e-6"},
        {0.00000015, "1.5e-7"}, {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},      {1.25e100, "1.25e+100"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {0.0, "0.0"},         {-0.0, "-0.0"},
        {123456.789, "123456.789"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    // Streaming x after the check labels the failing row in the report.
    for (auto [x, text] : cases) EXPECT_EQ(num(x), text) << x;
}

// Every row of the shared table of doubles and their exact number text.
TEST(JsonNumber, SharedWriteTable) {
    std::size_t failures = 0;
    // Every mismatch is counted, but only the first ten are reported, so one broken rule cannot
    // flood the output.
    const std::size_t rows = qev::testing::for_each_number_row([&](double x, const std::string& want) {
        if (num(x) != want && ++failures <= 10) ADD_FAILURE() << want << " -> " << num(x);
    });
    // With no rows the test ends here, so the size and failure checks apply only when rows were
    // read.
    if (rows == 0) return;
    // Requires a table of real size, so a table that was read only in part fails the test.
    EXPECT_GT(rows, 1000u);
    EXPECT_EQ(failures, 0u);
}

// Every byte by the rule, alone and inside runs of plain bytes on both sides:
// the five short escapes, \u00xx (lowercase hex) for the other control bytes
// up to 0x1F, the quote and the backslash escaped, everything else (0x7F and
// the bytes of UTF-8 included) copied.
TEST(JsonString, EveryByteEscapesByTheRule) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int c = 0; c < 256; ++c) {
        std::string want;
        switch (c) {
            case '\b': want = "\\b"; break;
            case '\t': want = "\\t"; break;
            case '\n': want = "\\n"; break;
            case '\f': want = "\\f"; break;
            case '\r': want = "\\r"; break;
            case '"': want = "\\\""; break;
            case '\\': want = "\\\\"; break;
            default:
                // Only control bytes not matched above reach this branch; 0x7F and every byte from
                // 0x80 up fall to the else branch and are copied unchanged.
                if (c < 0x20) want = std::string("\\u00") + kHex[c >> 4] + kHex[c & 15];
                else want = std::string(1, static_cast<char>(c));
        }
        const std::string byte(1, static_cast<char>(c));
        // Runs of plain letters place the byte at different offsets, and the byte appears twice,
        // so escaping is checked both mid-string and at the very end.
        const std::string before(17, 'a'), after(5, 'z');
        EXPECT_EQ(str(byte), "\"" + want + "\"") << c;
        EXPECT_EQ(str(before + byte + after + byte), "\"" + before + want + after + want + "\"") << c;
    }
}

TEST(JsonString, Escapes) {
    EXPECT_EQ(str("a\tb\nc\"d\\e\x01\xc3\xa9"), "\"a\\tb\\nc\\\"d\\\\e\\u0001\xc3\xa9\"");
    // The slash is left unescaped and 0x7F is copied raw, matching the byte rule above.
    EXPECT_EQ(str("\b\f\r\x1b/\x7f"), "\"\\b\\f\\r\\u001b/\x7f\"");
    EXPECT_EQ(str(std::string_view("\0x", 2)), "\"\\u0000x\"");
}

// Group writes atoms, gates and children even when they are empty; Spawn writes its alternative
// name as a key with a null value; Divider writes only its kind.
TEST(JsonTree, LayoutOfGroupWithSpawnAndDivider) {
    Group g;
    g.depth = 1;
    g.name = "Build";
    qev::testing::add(g.children, Spawn::Parallel);
    qev::testing::add(g.children, Divider{});
    Document doc;
    qev::testing::add(doc, std::move(g));
    EXPECT_EQ(json::document_to_json(doc), R"({
  "nodes": [
    {
      "kind": "Group",
      "depth": 1,
      "name": "Build",
      "atoms": [],
      "gates": [],
      "children": [
        {
          "kind": "Spawn",
          "Parallel": null
        },
        {
          "kind": "Divider"
        }
      ]
    }
  ]
})");
    // An empty document still writes its nodes array, as [] on the same line.
    EXPECT_EQ(json::document_to_json(Document{}), "{\n  \"nodes\": []\n}");
}

// Setting closes through the arena-backed rare record makes it appear in the output, even at zero.
TEST(JsonTree, OmissionMarksAndNulls) {
    Task t;
    // The Subtask alternative carries the payload 2 and is written as a one-key object named after
    // the alternative.
    t.marker.prefix.v.emplace<TaskPrefix::Subtask>(std::uint8_t{2});
    t.rare.make(qev::testing::test_arena()).closes = 0;
    Document doc;
    qev::testing::add(doc, std::move(t));
    EXPECT_EQ(json::document_to_json(doc), R"({
  "nodes": [
    {
      "kind": "Task",
      "marker": {
        "kind": "Open",
        "priority": "None",
        "prefix": {
          "Subtask": 2
        },
        "seq": null
      },
      "label": null,
      "text": "",
      "inline": [],
      "gates": [],
      "children": [],
      "closes": 0
    }
  ]
})");

    Document q;
    // Query's unset members print as null rather than being left out; Form and Check print empty
    // storage and meta as {}, and each key-value pair of the body as a two-element array.
    qev::testing::add(q, Query{"E", true, {}, {}, {}, {}, {}, {}, {}});
    qev::testing::add(q, FormDef{"f", {}, {}, {}, {}, {}, {}});
    qev::testing::add(q, CheckDef{"c", {}, qev::testing::pairs({{"k", "v"}})});
    EXPECT_EQ(json::document_to_json(q), R"({
  "nodes": [
    {
      "kind": "Query",
      "entity": "E",
      "plural": true,
      "filter": null,
      "sort": null,
      "limit": null,
      "include": null
    },
    {
      "kind": "Form",
      "name": "f",
      "storage": {},
      "fields": []
    },
    {
      "kind": "Check",
      "name": "c",
      "meta": {},
      "body": [
        [
          "k",
          "v"
        ]
      ]
    }
  ]
})");
}

// ModDef and Directive objects carry two "kind" keys: the node's tag first, then the record's own
// kind field, and the expected text keeps both in that order.
TEST(JsonTree, DuplicateKindMembersAndVariantPayloads) {
    Document doc;
    qev::testing::add(doc, ModDef{"m", {}, {}, {}, {}, false});
    qev::testing::add(doc, DirectiveDef{"k", "v"});
    IssueDef issue;
    issue.title = "t";
    // A NaN estimate is written as null, by the same rule as a bare number.
    issue.rare.make(qev::testing::test_arena()).estimate = std::nan("");
    qev::testing::add(doc, std::move(issue));
    FieldDef inf_default{"x", false, {}};
    // An alternative with a payload becomes a one-key object, so an infinite Float gives {"Float":
    // null}; the Nil alternative, which has no payload, is written as the bare string "Nil".
    inf_default.default_.v.emplace<FieldDefault::Float>(std::numeric_limits<double>::infinity());
    FieldDef nil_default{"y", true, {}};
    nil_default.default_.v.emplace<FieldDefault::Nil>();
    qev::testing::add(doc, Define{"E", {}, qev::testing::vec_of(std::move(inf_default), std::move(nil_default)), {}, {}, {}});
    ProjectDef p;
    p.name = "p";
    // Both commands and serve appear in the output, so the second make call reaches the same rare
    // storage as the first.
    p.rare.make(qev::testing::test_arena()).commands = CommandsDef{};
    p.rare.make(qev::testing::test_arena()).serve = ServeDef{"t", "c", {}, Text("o")};
    qev::testing::add(doc, std::move(p));
    Prose prose{"x", {}};
    // ModCall's empty args print as null, while the Ref boxed in the arena prints its path as an
    // array of strings.
    prose.inline_.push_back(qev::testing::test_arena(), Inline(qev::testing::test_arena(), inl::ModCall{"m", {}}));
    prose.inline_.push_back(qev::testing::test_arena(), Inline{Box<Ref>(qev::testing::test_arena(), Ref{qev::testing::txts({"a", "b"}), true, Text("mod"), {}})});
    qev::testing::add(doc, std::move(prose));
    EXPECT_EQ(json::document_to_json(doc), R"({
  "nodes": [
    {
      "kind": "ModDef",
      "name": "m",
      "kind": null,
      "description": null,
      "trigger": null,
      "body": [],
      "versioned": false
    },
    {
      "kind": "Directive",
      "kind": "k",
      "value": "v"
    },
    {
      "kind": "Issue",
      "title": "t",
      "estimate": null,
      "gates": [],
      "children": []
    },
    {
      "kind": "Define",
      "entity": "E",
      "atoms": [],
      "fields": [
        {
          "name": "x",
          "plural": false,
          "default": {
            "Float": null
          }
        },
        {
          "name": "y",
          "plural": true,
          "default": "Nil"
        }
      ]
    },
    {
      "kind": "Project",
      "name": "p",
      "brief": "",
      "commands": {
        "commands": []
      },
      "serve": {
        "target": "t",
        "command": "c",
        "open": "o"
      }
    },
    {
      "kind": "Prose",
      "text": "x",
      "inline": [
        {
          "kind": "ModCall",
          "name": "m",
          "args": null
        },
        {
          "kind": "Ref",
          "path": [
            "a",
            "b"
          ],
          "plural": true,
          "mod_scope": "mod"
        }
      ]
    }
  ]
})");
}

// ---------------------------------------------------------------- Writer events

namespace {

// One event sequence covering nesting, empty containers, every scalar event
// and both key forms.
template <class W>
void write_sample(W& w) {
    w.start_object();
    w.key("a\"b");
    w.start_array();
    w.null();
    w.boolean(true);
    w.int64(-5);
    // The largest uint64 must come out as all twenty digits, with no sign and no exponent.
    w.uint64(18446744073709551615u);
    w.number(0.5);
    // NaN given to number comes out as null in both policies.
    w.number(std::numeric_limits<double>::quiet_NaN());
    w.string("x\ny");
    w.start_object();
    w.end_object();
    w.start_array();
    w.end_array();
    w.end_array();
    // raw_key takes a prepared key piece, while key escapes its text when written, so "a\"b" comes
    // out with the quote escaped.
    w.raw_key(json::key_piece<"nested">);
    w.start_object();
    w.key("k");
    // raw_value is inserted verbatim, so the caller supplies the quotes.
    w.raw_value("\"v\"");
    w.end_object();
    w.end_object();
}

}  // namespace

TEST(JsonWriter, CompactPolicyWritesNoWhiteSpace) {
    std::string out;
    json::CompactWriter w(out);
    write_sample(w);
    // complete() turns true once the single top-level value is closed.
    EXPECT_TRUE(w.complete());
    EXPECT_EQ(out,
              R"({"a\"b":[null,true,-5,18446744073709551615,0.5,null,"x\ny",{},[]],"nested":{"k":"v"}})");
}

// The pretty layout uses two blanks per level and ": " after keys, and keeps empty containers as
// {} and [] on one line.
TEST(JsonWriter, PrettyPolicyLayout) {
    std::string out;
    json::PrettyWriter w(out);
    write_sample(w);
    EXPECT_TRUE(w.complete());
    EXPECT_EQ(out, R"({
  "a\"b": [
    null,
    true,
    -5,
    18446744073709551615,
    0.5,
    null,
    "x\ny",
    {},
    []
  ],
  "nested": {
    "k": "v"
  }
})");
}

TEST(JsonWriter, ScalarAtTopLevelAndAppendsToCallersText) {
    // The writer appends rather than clearing, so the prefix survives; before any value has been
    // written, complete() is false.
    std::string out = "prefix:";
    json::CompactWriter w(out);
    EXPECT_FALSE(w.complete());
    w.string("s");
    EXPECT_TRUE(w.complete());
    EXPECT_EQ(out, "prefix:\"s\"");
}

TEST(JsonWriter, PrettyIndentationBeyondThePrecomputedLevels) {
    std::string pretty, compact;
    json::PrettyWriter pw(pretty);
    json::CompactWriter cw(compact);
    constexpr int kDepth = 300;
    // Comma expressions feed both writers identical events.
    for (int i = 0; i < kDepth; ++i) pw.start_array(), cw.start_array();
    pw.uint64(1), cw.uint64(1);
    for (int i = 0; i < kDepth; ++i) pw.end_array(), cw.end_array();
    EXPECT_EQ(compact, std::string(kDepth, '[') + "1" + std::string(kDepth, ']'));
    // The innermost value sits on its own line, indented two blanks per level.
    const std::string inner = "\n" + std::string(2 * kDepth, ' ') + "1\n";
    EXPECT_NE(pretty.find(inner), std::string::npos);
    EXPECT_EQ(pretty.size(), compact.size() + 2 * static_cast<std::size_t>(kDepth) +
                                 2 * static_cast<std::size_t>(kDepth) * kDepth);
}

TEST(JsonWriter, TreeEmittedIntoCompactWriter) {
    Group g;
    g.depth = 2;
    g.name = "N";
    qev::testing::add(g.children, Spawn::Sequential);
    qev::testing::add(g.children, Divider{});
    Document doc;
    qev::testing::add(doc, std::move(g));
    std::string out;
    json::CompactWriter w(out);
    json::emit(doc, w);
    EXPECT_EQ(out,
              R"({"nodes":[{"kind":"Group","depth":2,"name":"N","atoms":[],"gates":[],"children":[{"kind":"Spawn","Sequential":null},{"kind":"Divider"}]}]})");
}

// ---------------------------------------------------------------- pieces

// A record whose node list is left out when empty, beside Group, whose list
// is always written: the piece writer gives emit's text for both.
struct Outline {
    Text title;
    Nodes items;
};

namespace qev {
// Registers the field names and their order for emit and PieceEmitter; kOmitIfEmpty drops items
// when the list is empty, which the last check of the pieces test relies on.
QEV_DESCRIBE(Outline, "struct Outline", field("title", &Outline::title),
             field("items", &Outline::items, kOmitIfEmpty));
}  // namespace qev

namespace {

Node prose_node(std::string_view text) {
    return Node(qev::testing::test_arena(), Prose{qev::testing::txt(text), {}});
}

Group group_header() {
    Group g;
    g.depth = 2;
    g.name = qev::testing::txt("g");
    return g;
}

// `items` groups, the i-th with i prose children, each followed by a prose
// item.
Outline outline_whole(std::size_t items) {
    Arena& arena = qev::testing::test_arena();
    Outline o{qev::testing::txt("t"), {}};
    for (std::size_t i = 0; i < items; ++i) {
        Group g = group_header();
        // Group i gets i prose children, so three items give groups with 0, 1 and 2 children,
        // including an empty child list.
        for (std::size_t k = 0; k < i; ++k) g.children.push_back(arena, prose_node("p"));
        o.items.push_back(arena, Node(arena, std::move(g)));
        o.items.push_back(arena, prose_node("q"));
    }
    return o;
}

template <class W>
void outline_in_pieces(W& w, std::size_t items) {
    // Since the output must match emit's text even with zero elements, the omitted-if-empty items
    // key can only appear once a nested open or an element follows the header.
    json::PieceEmitter<W> pieces(w);
    const Outline header{qev::testing::txt("t"), {}};
    pieces.open(header);
    for (std::size_t i = 0; i < items; ++i) {
        // A nested open starts a Group record whose children list, unlike Outline's items, is
        // always written, so zero children still gives "children": [].
        pieces.open(group_header());
        for (std::size_t k = 0; k < i; ++k) pieces.element(prose_node("p"));
        pieces.close();
        pieces.element(prose_node("q"));
    }
    // Each close ends the record opened most recently: one close per group inside the loop, plus
    // this one for the outer header.
    pieces.close();
}

}  // namespace

TEST(JsonWriter, PiecesWriteTheWholeRecordsText) {
    // 0 exercises the omitted list, 1 a single group with no children, and 3 nested lists of
    // growing length.
    for (std::size_t items : {0u, 1u, 3u}) {
        std::string whole, in_pieces, compact_whole, compact_pieces;
        json::PrettyWriter a(whole), b(in_pieces);
        json::CompactWriter c(compact_whole), d(compact_pieces);
        json::emit(outline_whole(items), a);
        outline_in_pieces(b, items);
        json::emit(outline_whole(items), c);
        outline_in_pieces(d, items);
        EXPECT_EQ(in_pieces, whole) << items;
        EXPECT_EQ(compact_pieces, compact_whole) << items;
        // The items key must be absent exactly when the record has no items.
        EXPECT_EQ(whole.find("items") == std::string::npos, items == 0) << whole;
    }
}
