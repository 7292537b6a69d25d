// Reading the JSON syntax tree: the frame of the text with its points,
// payload decoding errors, the accepted forms, the nesting limit, and the
// round trip of parsed documents through the writer and the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qev/describe.hpp"
#include "qev/json/emit.hpp"
#include "qev/json/tree_reader.hpp"
#include "qev/json/writer.hpp"
#include "test_support.hpp"
#include "json_text.hpp"

using namespace qev;

namespace {

// The display of the read error, or "ok".
std::string outcome(std::string_view text) {
    // Returning the literal "ok" on success lets a single table hold accepted texts beside failing
    // ones, each compared against one expected string.
    auto r = json::read_document(text);
    return r.ok() ? "ok" : r.error().display();
}

// On failure this records a non-fatal failure with the text and its error and returns an empty
// Document, so the calling test keeps running; a later size assertion then reports the missing
// nodes.
Document read_ok(std::string_view text) {
    auto r = json::read_document(text);
    if (!r.ok()) ADD_FAILURE() << text << "\n" << r.error().display();
    return r.ok() ? std::move(r).value() : Document{};
}

// A document of one top-level node.
std::string one(std::string_view node) { return "{\"nodes\":[" + std::string(node) + "]}"; }

// The display of an error in the payload of the only node of one(node): it
// points past the closing bracket of "nodes".
std::string payload_error(std::string_view node, std::string_view message) {
    return std::string(message) + " at line 1 column " + std::to_string(one(node).size() - 1);
}

// `s` with the first `from` replaced by `to`.
std::string replaced(std::string_view s, std::string_view from, std::string_view to) {
    // Requires `from` to occur in `s`; only the first occurrence is replaced and the rest of the
    // text is copied unchanged.
    const std::size_t at = s.find(from);
    std::string out;
    out.append(s.substr(0, at));
    out.append(to);
    out.append(s.substr(at + from.size()));
    return out;
}

}  // namespace

// Covers both top-level forms that the rows accept, the object {"nodes":[...]} and the one-element
// array [[...]], and checks where each failure is pointed.
TEST(JsonTreeReader, FrameOfTheTextAndItsPoints) {
    struct Row {
        std::string_view text, display;
    };
    // Some rows fix behaviour at the edges. Trailing whitespace after the document is accepted,
    // while any other trailing character fails. A leading byte-order mark is rejected at column 1.
    // In the array form the "nodes" list must be the only element.
    const Row rows[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{}", "missing field `nodes` at line 1 column 2"},
        {"[]", "invalid length 0, expected struct Document with 1 element at line 1 column 2"},
        {"{\"nodes\":[]}\n \n\t", "ok"},
        {"{\"nodes\":[]} x", "trailing characters at line 1 column 14"},
        {"\xEF\xBB\xBF{\"nodes\":[]}", "expected value at line 1 column 1"},
        {"3", "invalid type: integer `3`, expected struct Document at line 1 column 1"},
        {"\"d\"", "invalid type: string \"d\", expected struct Document at line 1 column 3"},
        {"{\"nodes\":{}}", "invalid type: map, expected a sequence at line 1 column 9"},
        {"{\"nodes\":null}", "invalid type: null, expected a sequence at line 1 column 13"},
        {"[{}]", "invalid type: map, expected a sequence at line 1 column 1"},
        {"{\"nodes\":[],\"nodes\":[]}", "duplicate field `nodes` at line 1 column 19"},
        {"{\"nodes\":[],\"nodes\" :[]}", "duplicate field `nodes` at line 1 column 20"},
        {"{\"x\":1}", "missing field `nodes` at line 1 column 7"},
        {"[[]]", "ok"},
        {"[[], 1]", "trailing characters at line 1 column 6"},
        {"[[], {\"kind\":\"Divider\"}]", "trailing characters at line 1 column 6"},
        {"[[],]", "trailing comma at line 1 column 5"},
        {"[[]", "EOF while parsing a list at line 1 column 3"},
        {"{\"nodes\":[3]}", "invalid type: integer `3`, expected internally tagged enum Node at line 1 column 11"},
        {"{\"nodes\":[{}]}", "missing field `kind` at line 1 column 12"},
        {"{\"nodes\":[[]]}", "missing field `kind` at line 1 column 12"},
        {"{\"nodes\":[[3,\"c\"]]}", "invalid type: integer `3`, expected variant identifier at line 1 column 12"},
        {"{\"nodes\":[{\"kind\":{}}]}", "invalid type: map, expected variant identifier at line 1 column 18"},
        {"{\"nodes\":[{\"kind\":\"Comment\",\"kind\":\"Comment\"}]}",
         "duplicate field `kind` at line 1 column 34"},
        // The records' own "kind" members as the writer gives them (the tag
        // first, the field after it) read; a third "kind", or a tag that does
        // not come first, is a repeated key: stopped just past it.
        {R"({"nodes":[{"kind":"ModDef","name":"m","kind":null,"body":[],"versioned":false}]})", "ok"},
        {R"({"nodes":[{"kind":"Directive","kind":"k","value":"v"}]})", "ok"},
        {R"({"nodes":[{"kind":"Directive","kind":"k","kind":"k","value":"v"}]})",
         "duplicate field `kind` at line 1 column 47"},
        {R"({"nodes":[{"value":"v","kind":"Directive","kind":"k"}]})", "duplicate field `kind` at line 1 column 48"},
        {R"({"nodes":[{"kind":"Comment","kind":"Comment"}]})", "duplicate field `kind` at line 1 column 34"},
        // A syntax error inside a node comes before any decoding error of it.
        {"{\"nodes\":[{\"kind\":\"Group\",\"depth\":-1,\"x\":[1,]}]}", "trailing comma at line 1 column 45"},
        {"{\"nodes\":[{\"kind\":\"Group\",\"x\":tru}]}", "expected ident at line 1 column 34"},
    };
    // The row's text is streamed with any mismatch, so a failing row is identified without
    // counting table entries.
    for (const Row& row : rows) EXPECT_EQ(outcome(row.text), row.display) << row.text;

    // An unknown tag names every kind in order.
    std::string kinds;
    // Builds "`A`, `B`, ..." from kNodeKindNames. A comma goes before every name except the first,
    // which is detected by `kinds` still being empty.
    for (std::string_view name : kNodeKindNames)
        kinds.append(kinds.empty() ? "`" : ", `").append(name).append("`");
    // Tags are matched case-sensitively, so lowercase "group" is unknown. The column is 25 because
    // the 10-character prefix {"nodes":[ plus the 15 characters of {"kind":"group" end just past
    // the tag's closing quote.
    EXPECT_EQ(outcome(one("{\"kind\":\"group\"}")),
              "unknown variant `group`, expected one of " + kinds + " at line 1 column 25");
}

// Decoding errors point past the node and what follows it: in the pretty
// layout, at the next node's opening brace (column 4) or past the closing
// bracket of "nodes" (column 3).
TEST(JsonTreeReader, PayloadErrorsPointPastTheTopLevelNode) {
    // Two Comment nodes are appended in order. Only their texts are later replaced, so the pretty
    // layout produced by the writer fixes the line and column numbers the expectations use.
    Document doc;
    doc.nodes().emplace_back(doc.arena(), doc.arena(), Comment{"first"});
    doc.nodes().emplace_back(doc.arena(), doc.arena(), Comment{"second"});
    const std::string pretty = json::document_to_json(doc);
    // The bad first node is reported at the second node's opening brace, not at the integer
    // itself. A top-level node is therefore decoded only after its text has been scanned up to the
    // next token.
    EXPECT_EQ(outcome(replaced(pretty, "\"first\"", "1")), "invalid type: integer `1`, expected a string at line 7 column 4");
    // The last node has no following node, so its error lands past the closing bracket of "nodes",
    // two lines further down.
    EXPECT_EQ(outcome(replaced(pretty, "\"second\"", "2")), "invalid type: integer `2`, expected a string at line 11 column 3");
    // A nested node's repeated tag, found when its top-level node is decoded.
    EXPECT_EQ(outcome("{\"nodes\":[{\"kind\":\"Group\",\"depth\":1,\"name\":\"g\",\"atoms\":[],\"gates\":[],"
                      "\"children\":[{\"kind\":\"Comment\",\"kind\":\"Comment\"}]}, {\"kind\":\"Divider\"}]}"),
              "duplicate field `kind` at line 1 column 120");
}

TEST(JsonTreeReader, PayloadErrorMessages) {
    struct Row {
        std::string_view node, message;
    };
    const std::string group = R"("kind":"Group","name":"g","atoms":[],"gates":[],"children":[])";
    // A kind index one past the last kind.
    const std::string past = std::to_string(kNodeKindCount);
    const std::string past_node = R"({"kind":"Validate","name":"v","children":[{"kind":)" + past + "}]}";
    const std::string past_message =
        "invalid value: integer `" + past + "`, expected variant index 0 <= i < " + past;
    // Each row is a single node that is wrapped by one(). Its expected display is therefore the
    // message plus the column that payload_error derives from the wrapped length.
    const Row rows[] = {
        // Missing, repeated and mistyped members.
        {R"({"kind":"Group","depth":1,"name":"g","atoms":[],"gates":[]})", "missing field `children`"},
        {R"({"kind":"Group","name":"g"})", "missing field `depth`"},
        {R"({"kind":"Comment","text":"a","text":"b"})", "duplicate field `text`"},
        {R"({"kind":"Comment","text":true})", "invalid type: boolean `true`, expected a string"},
        {R"({"kind":"Task","marker":{"kind":"Open","priority":"None","prefix":"None"},"text":"","gates":[],"children":[]})",
         "missing field `inline`"},
        {R"({"kind":"Task","marker":{"kind":"Open","priority":"None"},"text":"","inline":[],"gates":[],"children":[]})",
         "missing field `prefix`"},
        {R"({"kind":"Define","entity":"E","atoms":[],"fields":[{"name":"x","default":"Nil"}]})",
         "missing field `plural`"},
        // Integers.
        {R"({"kind":"Group","depth":256,"name":"g","atoms":[],"gates":[],"children":[]})",
         "invalid value: integer `256`, expected u8"},
        {R"({"kind":"Group","depth":-1,"name":"g","atoms":[],"gates":[],"children":[]})",
         "invalid value: integer `-1`, expected u8"},
        {R"({"kind":"Group","depth":1.0,"name":"g","atoms":[],"gates":[],"children":[]})",
         "invalid type: floating point `1.0`, expected u8"},
        {R"({"kind":"Group","depth":1e2,"name":"g","atoms":[],"gates":[],"children":[]})",
         "invalid type: floating point `100.0`, expected u8"},
        {R"({"kind":"History","target":"t","limit":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"kind":"Define","entity":"E","atoms":[],"fields":[{"name":"x","plural":false,"default":{"Trit":128}}]})",
         "invalid value: integer `128`, expected i8"},
        {R"({"kind":"Define","entity":"E","atoms":[],"fields":[{"name":"x","plural":false,"default":{"Int":9223372036854775808}}]})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"kind":"Define","entity":"E","atoms":[],"fields":[{"name":"x","plural":false,"default":{"Float":null}}]})",
         "invalid type: null, expected f64"},
        // The writer leaves an absent estimate, fitness or pressure out and
        // writes null for a non-finite one, which cannot be read back.
        {R"({"kind":"Issue","title":"t","gates":[],"children":[],"estimate":null})", "invalid type: null, expected f64"},
        {R"({"kind":"Project","name":"p","brief":"b","fitness":null})", "invalid type: null, expected f64"},
        {R"({"kind":"Project","name":"p","brief":"b","pressure":null})", "invalid type: null, expected f64"},
        // Lists, pair lists, records.
        {R"({"kind":"Issue","title":"t","labels":null,"gates":[],"children":[]})",
         "invalid type: null, expected a sequence"},
        {R"({"kind":"Git","verb":"v","args":"a","body":[[]]})", "invalid length 0, expected a tuple of size 2"},
        {R"({"kind":"Git","verb":"v","args":"a","body":[["k"]]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"kind":"Git","verb":"v","args":"a","body":[["k","v","w"]]})",
         "invalid length 3, expected 2 elements in sequence"},
        {R"({"kind":"Git","verb":"v","args":"a","body":["kv"]})",
         "invalid type: string \"kv\", expected a tuple of size 2"},
        {R"({"kind":"Git","verb":"v","args":"a","body":[[1,"v"]]})", "invalid type: integer `1`, expected a string"},
        {R"({"kind":"Check","name":"c","meta":"m\"\\\t\n\r\u0000\u0001\u00ad\u00e9","body":[]})",
         "invalid type: string \"m\\\"\\\\\\t\\n\\r\\0\\u{1}\\u{ad}\xC3\xA9\", expected struct AttachmentMeta"},
        {R"({"kind":"Check","name":"c","meta":[null,[],[],[],[],[]],"body":[]})",
         "invalid length 6, expected 5 elements in sequence"},
        {R"(["Comment","a","b"])", "invalid length 2, expected 1 element in sequence"},
        {R"(["Group",1,"g",[]])", "invalid length 3, expected struct Group with 5 elements"},
        {R"(["Group"])", "invalid length 0, expected struct Group with 5 elements"},
        {R"(["Form","f"])", "invalid length 6, expected struct FormDef with 7 elements"},
        {R"(["Validate","v",{}])", "invalid length 2, expected struct ValidateDef with 3 elements"},
        {R"(["Issue","t",null,null,null,null,null])", "invalid length 7, expected struct IssueDef with 13 elements"},
        {R"(["ThreadComment",null,null,"b"])", "invalid length 4, expected struct ThreadComment with 7 elements"},
        {R"({"kind":"Prose","text":"","inline":[["ModCall","m"]]})",
         "invalid length 1, expected struct variant Inline::ModCall with 2 elements"},
        {R"({"kind":"Mutate","entity":"E","gate":"g","fields":[]})", "invalid type: string \"g\", expected struct Gate"},
        // Tags of nested nodes and inline pieces.
        {past_node, past_message},
        {R"({"kind":"Validate","name":"v","children":[[-1]]})", "invalid type: integer `-1`, expected variant identifier"},
        {R"({"kind":"Validate","name":"v","children":[{"kind":true}]})",
         "invalid type: boolean `true`, expected variant identifier"},
        {R"({"kind":"Validate","name":"v","children":[{"text":"x"}]})", "missing field `kind`"},
        {R"({"kind":"Validate","name":"v","children":[[]]})", "missing field `kind`"},
        {R"({"kind":"Validate","name":"v","children":["Divider"]})",
         "invalid type: string \"Divider\", expected internally tagged enum Node"},
        {R"({"kind":"Prose","text":"","inline":[{"kind":10}]})",
         "invalid value: integer `10`, expected variant index 0 <= i < 10"},
        {R"({"kind":"Prose","text":"","inline":[3]})", "invalid type: integer `3`, expected internally tagged enum Inline"},
        {R"({"kind":"Prose","text":"","inline":[{"kind":"Bold"}]})", "missing field `value`"},
        // The record's own "kind" member of a Directive in the object form.
        {R"({"kind":"Directive","value":"v"})", "missing field `kind`"},
        // Spawn and Divider.
        {R"({"kind":"Spawn"})", "invalid value: map, expected map with a single key"},
        {R"({"kind":"Spawn","Parallel":null,"x":1})", "invalid value: map, expected map with a single key"},
        {R"({"kind":"Spawn","Both":null})", "unknown variant `Both`, expected `Parallel` or `Sequential`"},
        {R"({"kind":"Spawn","Parallel":1})", "invalid type: integer `1`, expected unit"},
        {R"({"kind":"Spawn","Parallel":[]})", "invalid type: sequence, expected unit"},
        {R"(["Spawn","Parallel"])", "invalid type: sequence, expected string or map"},
        {R"(["Divider",null])", "invalid length 1, expected 0 elements in sequence"},
        // Value enums.
        {R"({"kind":"Task","marker":{"kind":"Done","priority":"None","prefix":"None"},"text":"","inline":[],"gates":[],"children":[]})",
         "unknown variant `Done`, expected one of `Open`, `Required`, `Optional`, `Completed`"},
        {R"({"kind":"Task","marker":{"kind":"Open","priority":"None","prefix":"Subtask"},"text":"","inline":[],"gates":[],"children":[]})",
         "invalid type: unit variant, expected newtype variant"},
        {R"({"kind":"Task","marker":{"kind":"Open","priority":"None","prefix":{"None":1}},"text":"","inline":[],"gates":[],"children":[]})",
         "invalid type: integer `1`, expected unit"},
        {R"({"kind":"Task","marker":{"kind":"Open","priority":{"None":null,"Decision":null},"prefix":"None"},"text":"","inline":[],"gates":[],"children":[]})",
         "invalid value: map, expected map with a single key"},
        {R"({"kind":"Task","marker":{"kind":["Open"],"priority":"None","prefix":"None"},"text":"","inline":[],"gates":[],"children":[]})",
         "invalid type: sequence, expected string or map"},
        {R"({"kind":"Task","marker":{"kind":"Open","priority":"None","prefix":{"Subtask":256}},"text":"","inline":[],"gates":[],"children":[]})",
         "invalid value: integer `256`, expected u8"},
        {R"({"kind":"Variable","name":"v","value":{"Lit":"x"}})",
         "unknown variant `Lit`, expected one of `Literal`, `Compute`, `Ref`"},
        {R"({"kind":"Variable","name":"v","value":{"Compute":{"expr":"e"}}})", "missing field `live`"},
    };
    // The same node string builds both the input and the expected column, so rows cannot drift out
    // of step with their positions.
    for (const Row& row : rows) EXPECT_EQ(outcome(one(row.node)), payload_error(row.node, row.message)) << row.node;
    (void)group;
}

TEST(JsonTreeReader, AcceptedFormsAndDefaults) {
    // Any member order; unknown members ignored; optional and defaulted
    // members left out.
    Document doc = read_ok(R"({"x":{"deep":[[[]]]},"nodes":[
        {"entity":"E","plural":true,"kind":"Query","other":1},
        {"kind":"Form","name":"f","fields":[]},
        {"kind":"Validate","name":"v","children":[]},
        {"kind":"Task","marker":{"kind":"Open","priority":"None","prefix":"None"},"text":"t","inline":[],"gates":[],"children":[]},
        {"kind":"Issue","title":"t","gates":[],"children":[]},
        {"kind":"Spawn","Sequential":{}},
        {"kind":"Divider","anything":[1,2]},
        ["Divider"],
        ["ModDef","m","own kind",null,null,[["k","v"]],true],
        ["Directive","k","v"],
        ["Check","c"  , [], []],
        {"kind":"Define","entity":"E","atoms":[],"fields":[{"name":"f","plural":false,"default":{"Float":3}},
                                                         {"name":"g","plural":false,"default":{"Nil":null}},
                                                         {"name":"h","plural":false,"default":"List"}]}
    ],"y":null})");
    // Exactly 12 nodes means the unknown members "x", "y", "other" and "anything" were skipped
    // rather than read as nodes.
    ASSERT_EQ(doc.nodes().size(), 12u);
    const Query* q = doc.nodes()[0].get<Query>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->entity, "E");
    // None of Query's optional members was given, so each of them stays empty.
    EXPECT_FALSE(q->filter || q->sort || q->limit || q->include || q->mod_scope);
    const FormDef* f = doc.nodes()[1].get<FormDef>();
    ASSERT_NE(f, nullptr);
    // Only name and fields were given, so every other FormDef member takes its default value.
    EXPECT_TRUE(equal(*f, FormDef{"f", {}, {}, {}, {}, {}, {}}));
    // A ValidateDef without "meta" gets a default-constructed AttachmentMeta.
    EXPECT_TRUE(equal(doc.nodes()[2].get<ValidateDef>()->meta, AttachmentMeta{}));
    // Absent and null members of the rarely set kind make no block for them.
    EXPECT_EQ(doc.nodes()[3].get<Task>()->rare.get(), nullptr);
    EXPECT_EQ(doc.nodes()[4].get<IssueDef>()->rare.get(), nullptr);
    EXPECT_TRUE(doc.nodes()[4].get<IssueDef>()->labels.empty());
    // An empty object is accepted as the unit payload of a Spawn variant, whereas a payload of []
    // is rejected in PayloadErrorMessages.
    EXPECT_EQ(*doc.nodes()[5].get<Spawn>(), Spawn::Sequential);
    EXPECT_NE(doc.nodes()[6].get<Divider>(), nullptr);
    EXPECT_NE(doc.nodes()[7].get<Divider>(), nullptr);
    // In the array form of ModDef the third element is the module's own kind, and the final true
    // sets versioned.
    const ModDef* m = doc.nodes()[8].get<ModDef>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, std::optional<Text>(Text("own kind")));
    EXPECT_TRUE(m->versioned);
    // In the array form of a Directive, the element after the tag is the directive's own kind.
    EXPECT_EQ(doc.nodes()[9].get<DirectiveDef>()->kind, "k");
    EXPECT_TRUE(doc.nodes()[10].get<CheckDef>()->body.empty());
    const Define* d = doc.nodes()[11].get<Define>();
    ASSERT_NE(d, nullptr);
    // An integer 3 is accepted where a Float default is expected and reads as 3.0.
    EXPECT_EQ(std::get<FieldDefault::Float>(d->fields[0].default_.v), 3.0);
    // A value enum reads either as a one-member object ({"Nil":null}) or as a bare name ("List"),
    // and both are checked by variant index.
    EXPECT_EQ(d->fields[1].default_.v.index(), FieldDefault::Nil);
    EXPECT_EQ(d->fields[2].default_.v.index(), FieldDefault::List);

    // Nested nodes and inline pieces may be tagged by index; a short array
    // of a record of defaulted members reads.
    Document nested = read_ok(R"([[{"kind":"Validate","name":"v","meta":[],"children":[
        [3,"c"], [5], {"kind":"GateDef","name":"g","children":[[2,"p",[[0,"txt"],[9,"pr"],{"kind":4,"expr":"e","live":true}]]]}
    ]}]])");
    ASSERT_EQ(nested.nodes().size(), 1u);
    const ValidateDef* v = nested.nodes()[0].get<ValidateDef>();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->children.size(), 3u);
    EXPECT_EQ(v->children[0].get<Comment>()->text, "c");
    EXPECT_NE(v->children[1].get<Divider>(), nullptr);
    const Prose* p = v->children[2].get<GateDef>()->children[0].get<Prose>();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->inline_.size(), 3u);
    EXPECT_EQ(std::get<Inline::Text>(p->inline_[0].v).value, "txt");
    EXPECT_EQ(std::get<Inline::ProjectRef>(p->inline_[1].v).name, "pr");
    EXPECT_TRUE(p->inline_[2].get<Inline::Compute>()->live);

    // Value enums as a name or a one-member object.
    Document prefixes = read_ok(one(R"({"kind":"Task","marker":{"kind":"Open","priority":{"Decision":{}},
        "prefix":{"Subtask":3},"seq":7},"text":"","inline":[],"gates":[],"children":[],"closes":0})"));
    const TaskMarker& mk = prefixes.nodes()[0].get<Task>()->marker;
    EXPECT_EQ(mk.priority, Priority::Decision);
    EXPECT_EQ(std::get<TaskPrefix::Subtask>(mk.prefix.v), 3);
    EXPECT_EQ(mk.seq, std::optional<std::uint32_t>(7));
    // A "closes" member, even one equal to 0, is enough to allocate the rare block that stays null
    // in the Task read earlier.
    EXPECT_EQ(prefixes.nodes()[0].get<Task>()->rare->closes, std::optional<std::uint32_t>(0));
}

// Strings without escapes are slices of the document's source: the caller's
// text when borrowed, else the document's own copy; unescaped strings are
// copies in the document's arena. A copied document outlives its input.
TEST(JsonTreeReader, StringsSliceTheSourceOrLieInTheArena) {
    // The input is owned through a unique_ptr so it can be destroyed later, which shows that the
    // copied document no longer depends on it.
    auto input = std::make_unique<std::string>(
        one(R"({"kind":"Comment","text":"plain"},{"kind":"Comment","text":"a\nb"})"));
    const std::string_view text = *input;
    // Returns the texts of the first and second nodes: the unescaped "plain" and the escaped
    // "a\nb".
    auto texts = [](const Document& doc) {
        return std::pair(doc.nodes()[0].get<Comment>()->text, doc.nodes()[1].get<Comment>()->text);
    };
    // True when the whole byte range of `t` lies within `outer`. This is how a slice of the source
    // is told apart from a copy.
    auto inside = [](std::string_view outer, const Text& t) {
        return t.data() >= outer.data() && t.data() + t.size() <= outer.data() + outer.size();
    };

    // Borrowed::promised makes the caller vouch that `text` outlives the document, so unescaped
    // strings may point straight into it.
    auto borrowed = json::read_document_borrowed(Borrowed::promised(text));
    ASSERT_TRUE(borrowed.ok());
    const auto [plain_b, escaped_b] = texts(borrowed.value());
    EXPECT_TRUE(inside(text, plain_b));
    // "a\nb" contains an escape, so its decoded bytes cannot be a slice of the source and must lie
    // in the document's arena.
    EXPECT_TRUE(borrowed.value().arena().contains(escaped_b.data()));
    EXPECT_EQ(escaped_b, "a\nb");

    auto copied = json::read_document(text);
    ASSERT_TRUE(copied.ok());
    // The caller's string is freed before the copied document's texts are inspected. Any text
    // still pointing into it would fail the checks below.
    input.reset();
    const auto [plain_c, escaped_c] = texts(copied.value());
    // The expected source is rebuilt from the literal because the original input no longer exists.
    EXPECT_EQ(copied.value().source(), one(R"({"kind":"Comment","text":"plain"},{"kind":"Comment","text":"a\nb"})"));
    EXPECT_TRUE(inside(copied.value().source(), plain_c));
    EXPECT_TRUE(copied.value().arena().contains(escaped_c.data()));
    EXPECT_EQ(plain_c, "plain");
    EXPECT_EQ(escaped_c, "a\nb");
}

TEST(JsonTreeReader, NestingLimit) {
    // A chain of Group nodes, each the only child of the one before.
    auto groups = [](int levels, std::string_view innermost) {
        std::string head, tail;
        for (int i = 0; i < levels; ++i) {
            head += R"({"kind":"Group","depth":1,"name":"g","atoms":[],"gates":[],"children":[)";
            tail += "]}";
        }
        return one(head + std::string(innermost) + tail);
    };
    // With 62 Groups the deepest array sits at level 2 + 2*62 = 126. A 63rd Group reaches 128,
    // which fails, so the limit accepts 127 levels.
    EXPECT_EQ(outcome(groups(62, "")), "ok");
    EXPECT_TRUE(outcome(groups(63, "")).starts_with("recursion limit exceeded at line 1 column "));
    // A Comment object inside the 62nd Group is level 127 and still reads. Its "x":[] member would
    // be level 128 and trips the limit.
    EXPECT_EQ(outcome(groups(62, R"({"kind":"Comment","text":"c"})")), "ok");
    EXPECT_TRUE(outcome(groups(62, R"({"kind":"Comment","text":"c","x":[]})")).starts_with("recursion limit"));

    // Skipped members of the Document object nest without limit.
    const std::string deep500 = "{\"nodes\":[],\"x\":" + std::string(500, '[') + std::string(500, ']') + "}";
    EXPECT_EQ(outcome(deep500), "ok");
    const std::string deep1m = "{\"x\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + ",\"nodes\":[]}";
    EXPECT_EQ(outcome(deep1m), "ok");
    const std::string open1m = "{\"nodes\":[],\"x\":" + std::string(1'000'000, '[');
    // An unclosed skipped member fails at end of input, not at the limit. Its column is the text
    // length: the 16-character {"nodes":[],"x": plus 1,000,000 brackets.
    EXPECT_EQ(outcome(open1m), "EOF while parsing a list at line 1 column 1000016");
    // ...but not inside a node.
    EXPECT_TRUE(outcome(one("{\"kind\":\"Divider\",\"x\":" + std::string(1'000'000, '[')))
                    .starts_with("recursion limit exceeded at line 1 column 157"));
}

// ---------------------------------------------------------------- round trip

namespace {

// True when the tree holds no non-finite double: the documents whose JSON
// form reads back to the same tree.
template <class T>
bool round_trippable(const T& v) {
    // Doubles are the only leaves that can fail, and only when non-finite, since the writer gives
    // those as null, which the reader rejects.
    if constexpr (std::is_same_v<T, double>) {
        return std::isfinite(v);
    } else if constexpr (is_text<T> || std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        return true;
    } else if constexpr (is_optional<T>) {
        return !v || round_trippable(*v);
    } else if constexpr (is_list<T>) {
        for (const auto& e : v)
            if (!round_trippable(e)) return false;
        return true;
    } else if constexpr (requires { v.first; }) {
        return true;
    } else if constexpr (std::is_same_v<T, Node>) {
        // Spawn and Divider are accepted without being walked into; every other kind is checked
        // member by member.
        return v.visit([](const auto& p) {
            using P = std::remove_cvref_t<decltype(p)>;
            if constexpr (std::is_same_v<P, Spawn> || std::is_same_v<P, Divider>) return true;
            else return round_trippable(p);
        });
    } else if constexpr (std::is_same_v<T, Inline> || NamedVariant<T>) {
        // A std::monostate alternative holds no value and always passes. Inline is dispatched
        // through its own visit, while other named variants go through std::visit on their `v`
        // member.
        const auto check = [](const auto& p) {
            using P = std::remove_cvref_t<decltype(p)>;
            if constexpr (std::is_same_v<P, std::monostate>) return true;
            else return round_trippable(p);
        };
        if constexpr (std::is_same_v<T, Inline>) return v.visit(check);
        else return std::visit(check, v.v);
    } else {
        bool ok = true;
        // Every field is walked through for_each_field. Once `ok` turns false, the && stops any
        // further recursion.
        for_each_field<T>([&](const auto& fd) { ok = ok && round_trippable(fd.get(v)); });
        return ok;
    }
}

// Nesting of arrays and objects in a JSON text.
std::size_t json_depth(std::string_view text) {
    // Depth rises on '[' or '{' and falls on ']' or '}', but only outside strings. For example,
    // [{"a":"]"}] has depth 2, because the ']' inside the quotes is ignored.
    std::size_t depth = 0, max = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            max = std::max(max, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return max;
}

// The triple-quoted string literals of a Python file, with the escapes
// that the fixtures use resolved.
std::vector<std::string> python_literals(std::string_view py) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = py.find("\"\"\"", at)) != std::string_view::npos) {
        // A literal counts as raw when r or R comes directly before the opening quotes, and raw
        // literals keep every backslash.
        const bool raw = at > 0 && (py[at - 1] == 'r' || py[at - 1] == 'R');
        const std::size_t end = py.find("\"\"\"", at + 3);
        if (end == std::string_view::npos) break;
        const std::string_view body = py.substr(at + 3, end - at - 3);
        std::string s;
        for (std::size_t i = 0; i < body.size(); ++i) {
            // Outside raw literals, ordinary characters and a backslash in the last position are
            // copied as they are.
            if (raw || body[i] != '\\' || i + 1 == body.size()) {
                s.push_back(body[i]);
                continue;
            }
            const char e = body[++i];
            switch (e) {
                // A backslash followed by a newline is a line continuation, so both characters are
                // dropped.
                case '\n': break;
                case 'n': s.push_back('\n'); break;
                case 't': s.push_back('\t'); break;
                case 'r': s.push_back('\r'); break;
                case '\\': s.push_back('\\'); break;
                case '"': s.push_back('"'); break;
                case '\'': s.push_back('\''); break;
                // Escapes not listed here are kept as the backslash and its character.
                default: s.push_back('\\'); s.push_back(e);
            }
        }
        out.push_back(std::move(s));
        // The scan resumes after the closing quotes, so literals pair up in order. An opening
        // without a closing ends the scan.
        at = end + 3;
    }
    return out;
}

}  // namespace

TEST(JsonTreeReader, ParsedDocumentsReadBackEqual) {
    std::vector<std::pair<std::string, std::string>> sources;  // name, text
    // QEV_SOURCE_DIR roots the fixture paths, so the test reads the corpus files and the Python
    // tests from the source tree.
    const std::filesystem::path root = QEV_SOURCE_DIR;
    for (const auto& e : std::filesystem::directory_iterator(root / "fuzz" / "corpus"))
        sources.emplace_back(e.path().filename().string(), qev::testing::read_file(e.path()));
    for (const auto& e : std::filesystem::directory_iterator(root / "tests" / "python")) {
        if (e.path().extension() != ".py") continue;
        std::size_t n = 0;
        for (std::string& lit : python_literals(qev::testing::read_file(e.path())))
            sources.emplace_back(e.path().filename().string() + "#" + std::to_string(n++), std::move(lit));
    }
    // Requiring more than 50 sources guards against a wrong path that would make the loop below
    // compare nothing.
    ASSERT_GT(sources.size(), 50u);

    std::size_t compared = 0, too_deep = 0;
    for (const auto& [name, text] : sources) {
        auto parsed = parse::parse(text);
        // Texts that do not parse, or trees holding a non-finite double, are skipped because their
        // JSON form cannot read back equal.
        if (!parsed.ok() || !round_trippable(parsed.value())) continue;
        const std::string json = json::document_to_json(parsed.value());
        auto back = json::read_document(json);
        // The writer's output may nest deeper than the reader accepts, which NestingLimit shows to
        // be 127 levels. Such texts must fail with exactly the recursion-limit message.
        if (json_depth(json) > 127) {
            ++too_deep;
            ASSERT_FALSE(back.ok()) << name;
            EXPECT_EQ(back.error().message, "recursion limit exceeded") << name;
            continue;
        }
        ASSERT_TRUE(back.ok()) << name << ": " << back.error().display();
        // Tree equality checks the reading. Re-writing the read tree must then reproduce the same
        // JSON text byte for byte.
        EXPECT_TRUE(back.value() == parsed.value()) << name;
        // Writing the read tree gives the same text.
        EXPECT_EQ(json::document_to_json(back.value()), json) << name;
        ++compared;
    }
    EXPECT_GT(compared, 40u);
    // The counts are printed so a run shows how many sources were really compared and how many hit
    // the depth limit.
    std::printf("round trip: %zu compared, %zu beyond 127 levels\n", compared, too_deep);
}

// A node of every kind, with a node in each list it can hold, at the top
// and nested: its JSON form reads back to the same node (a module's or
// directive's own "kind" after the tag included).
TEST(JsonTreeReader, EveryKindReadsBack) {
    // The Comment leaf is put into every list that a node of each kind can hold, so nested reading
    // is exercised for every kind.
    const Node leaf = qev::testing::node(Comment{qev::testing::txt("below")});
    // The callback receives each generated node by reference and moves it into a fresh single-node
    // document.
    qev::testing::for_each_kind_node(leaf, [](Node& n, std::size_t) {
        Document doc;
        qev::testing::add(doc, std::move(n));
        const std::string json = json::document_to_json(doc);
        auto back = json::read_document(json);
        // The JSON text is attached to every failure inside this callback, so a mismatch shows the
        // exact input.
        SCOPED_TRACE(json);
        ASSERT_TRUE(back.ok()) << back.error().display();
        EXPECT_TRUE(back.value() == doc);
    });
}

// Reading one top-level node at a time (what render does) hands over the
// nodes that read_document keeps, in order, and stops with the same error;
// each node's memory is reused by the next, so a node's texts hold only
// while it is handed over.
TEST(JsonTreeReader, NodesOneAtATimeMatchTheWholeDocument) {
    // The texts come from the JSON corpus and from the writer's output for every corpus file that
    // parses, so both hand-written and written forms are compared.
    std::vector<std::string> texts;
    const std::filesystem::path root = QEV_SOURCE_DIR;
    for (const auto& e : std::filesystem::directory_iterator(root / "fuzz" / "corpus-json"))
        texts.push_back(qev::testing::read_file(e.path()));
    for (const auto& e : std::filesystem::directory_iterator(root / "fuzz" / "corpus")) {
        auto parsed = parse::parse(qev::testing::read_file(e.path()));
        if (parsed.ok()) texts.push_back(json::document_to_json(parsed.value()));
    }
    // Errors in a later node, after nodes were handed over; escaped texts.
    texts.push_back(R"({"nodes":[{"kind":"Comment","text":"a\"b"},{"kind":"Comment","text":1}]})");
    texts.push_back(R"({"nodes":[{"kind":"Comment","text":"\u00e9"},{"kind":"Comment"},]})");
    texts.push_back(R"([[{"kind":"Comment","text":"x"}], 1])");
    ASSERT_GT(texts.size(), 60u);

    for (const std::string& text : texts) {
        struct Collect final : qev::NodeSink {
            // Each handed-over node is written out at once, because its memory is reused by the
            // next node and it must not be kept.
            void node(const Node& n) override {
                Document one;
                one.append(n);
                streamed.push_back(json::document_to_json(one));
            }
            // A top-level Group is expected to arrive whole through node(), so any call that opens
            // or closes a group in pieces fails the test.
            void open_group(const qev::Group&) override { ADD_FAILURE() << "a group in pieces"; }
            void close_group() override { ADD_FAILURE() << "a group in pieces"; }
            std::vector<std::string> streamed;
        } collect;
        // read_nodes returns an error only on failure. The nodes collected so far stay in
        // `collect` either way.
        auto error = json::read_nodes(text, collect);
        const std::vector<std::string>& streamed = collect.streamed;
        auto whole = json::read_document(text);
        // The streaming and whole-document readers must agree on whether the text fails. When it
        // fails, they must also agree on the displayed error, position included.
        ASSERT_EQ(error.has_value(), !whole.ok()) << text;
        if (error) {
            EXPECT_EQ(error->display(), whole.error().display()) << text;
            continue;
        }
        ASSERT_EQ(streamed.size(), whole.value().nodes().size()) << text;
        for (std::size_t i = 0; i < streamed.size(); ++i) {
            Document one;
            one.append(whole.value().nodes()[i]);
            // Each streamed node is compared through its JSON form against the same node of the
            // whole document, in order.
            EXPECT_EQ(streamed[i], json::document_to_json(one)) << text;
        }
    }
}
