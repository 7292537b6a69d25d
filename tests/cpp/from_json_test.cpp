/*
 * Tests the JSON importer, which turns a JSON document into qev nodes: Prose lines for scalars and
 * for members with scalar values, and Define nodes for objects. Two show helpers flatten nodes and
 * defaults into strings so tables can compare whole imports. import and error_of wrap from_json
 * for the accepting and the failing path. expect_same_as_tree checks that streaming through
 * from_json gives what parse_value followed by json_value_to_nodes gives, and write_reversed
 * re-emits a document with reversed members so both key orders reach that check. The corpus tests
 * read JSONTestSuite and naughty-strings files under corpora_dir and stop early when have_corpus
 * reports them absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <string>
#include <vector>

#include "from_json_reference.hpp"
#include "json_value.hpp"
#include "qev/convert/from_json.hpp"
#include "qev/describe.hpp"
#include "qev/json/writer.hpp"
#include "qev/lib.hpp"
#include "qev/render/renderer.hpp"

#include "test_support.hpp"
#include "json_text.hpp"

using namespace qev;
using namespace qev::convert;

namespace {

// A field default as "Variant value".
std::string show(const FieldDefault& d) {
    // The name again comes from the active variant index; kinds with no payload, such as Nil and
    // List, print only their name.
    std::string out(FieldDefault::names[d.v.index()]);
    switch (d.v.index()) {
        case FieldDefault::Str: out.append(" ").append(std::get<FieldDefault::Str>(d.v)); break;
        case FieldDefault::Int: out.append(" ").append(std::to_string(std::get<FieldDefault::Int>(d.v))); break;
        case FieldDefault::Float: {
            const double x = std::get<FieldDefault::Float>(d.v);
            // std::to_string prints fixed notation with six decimals, so 1.5 would show
            // "1.500000"; the tables compare Str, Int, Bool and payload-free kinds only.
            out.append(" ").append(std::to_string(x));
            break;
        }
        case FieldDefault::Bool: out.append(std::get<FieldDefault::Bool>(d.v) ? " true" : " false"); break;
        default: break;
    }
    return out;
}

// One line per node: "P text", or "D entity" then "  name = default" lines.
std::vector<std::string> show(const Nodes& nodes) {
    std::vector<std::string> out;
    for (const Node& n : nodes) {
        // Every Prose must have no inline parts and every Define no atoms, no scope flags and no
        // plural fields, so these are checked on each imported node as it is shown.
        if (const Prose* p = n.get<Prose>()) {
            EXPECT_TRUE(p->inline_.empty());
            out.push_back("P " + std::string(p->text));
        } else if (const Define* d = n.get<Define>()) {
            EXPECT_TRUE(d->atoms.empty() && !d->from_scope && !d->mod_scope && !d->workspace_scope);
            out.push_back("D " + std::string(d->entity));
            for (const FieldDef& f : d->fields) {
                EXPECT_FALSE(f.plural);
                out.push_back("  " + std::string(f.name) + " = " + show(f.default_));
            }
        } else {
            // Any other node kind is shown by name so that an unexpected kind appears in the
            // failure diff.
            out.push_back(std::string("? ").append(n.kind_name()));
        }
    }
    return out;
}

std::vector<std::string> import(std::string_view json) {
    auto r = from_json(json);
    if (!r.ok()) {
        // The failure is recorded here and an empty list returned, so the caller's comparison
        // fails too but the test goes on to the next row.
        ADD_FAILURE() << json << ": " << r.error().display();
        return {};
    }
    return show(r.value().nodes());
}

std::string error_of(std::string_view json) {
    auto r = from_json(json);
    // The marker text makes the caller's EXPECT_EQ show that a document was accepted when an error
    // was expected.
    if (r.ok()) return "(no error)";
    // Every import failure these tests expect is a JSON error, so its kind is checked before the
    // message is compared.
    EXPECT_EQ(r.error().kind, ConvertError::Kind::Json);
    return r.error().display();
}

json::Value value_of(std::string_view text) {
    auto r = json::parse_value(text);
    EXPECT_TRUE(r.ok()) << text;
    // A default Value is returned after the failure is recorded, so the caller still has something
    // to pass on.
    return r.ok() ? std::move(r).value() : json::Value();
}

using L = std::vector<std::string>;

// from_json maps reader events as they arrive; json_value_to_nodes maps a
// held value whose members are already sorted. Checks that both give the
// same nodes, or the same error text, for `text`.
void expect_same_as_tree(std::string_view text, const std::string& label) {
    auto streamed = from_json(text);
    auto held = json::parse_value(text);
    ASSERT_EQ(streamed.ok(), held.ok()) << label;
    if (!held.ok()) {
        // The streamed error is the held parser's message behind the conversion prefix, so both
        // paths must report the same fault at the same line and column.
        EXPECT_EQ(streamed.error().display(), "JSON conversion error: " + held.error().display()) << label;
        return;
    }
    // The held path gets its own arena; equal compares the two node lists by content.
    Arena arena;
    auto nodes = json_value_to_nodes(arena, held.value());
    ASSERT_TRUE(nodes.ok()) << label;
    EXPECT_TRUE(equal(streamed.value().nodes(), nodes.value())) << label;
}

// `v` as compact JSON with the members of every object in reverse text
// order, so that keys arrive out of order at every level.
void write_reversed(const json::Value& v, json::CompactWriter& w) {
    if (v.kind() == json::Value::Kind::kObject) {
        w.start_object();
        const auto& members = v.object();
        // Only object members are reversed; array elements keep their order because element order
        // is part of the value.
        for (auto m = members.rbegin(); m != members.rend(); ++m) {
            w.key(m->key);
            write_reversed(m->value, w);
        }
        w.end_object();
    } else if (v.kind() == json::Value::Kind::kArray) {
        w.start_array();
        for (const json::Value& e : v.array()) write_reversed(e, w);
        w.end_array();
    } else {
        json::emit(v, w);
    }
}

// The text itself and, when it is JSON, the same value with its members
// reversed.
void expect_same_as_tree_both_orders(std::string_view text, const std::string& label) {
    expect_same_as_tree(text, label);
    // kAsWritten keeps members in text order, since the default build sorts them and reversing a
    // sorted order would not reverse the text; text that fails to parse was already checked above
    // and has nothing to rewrite.
    auto as_written = json::parse_value(text, json::ValueBuilder::Keys::kAsWritten);
    if (!as_written.ok()) return;
    std::string reversed;
    json::CompactWriter w(reversed);
    write_reversed(as_written.value(), w);
    expect_same_as_tree(reversed, label + " (members reversed)");
}

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps every byte as stored, which corpus files with raw or invalid bytes need.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Empty arrays and objects give no nodes, null shows as "nil", and a float always keeps a fraction
// or exponent: "1e2" gives "100.0" and "-0" gives "-0.0". Integers up to 2^64 - 1 stay exact, and
// one more becomes a float.
TEST(JsonImport, TopLevelValues) {
    struct Case {
        std::string json;
        L nodes;
    };
    const Case cases[] = {
        {"[]", {}},
        {"{}", {}},
        {" \"hi\" ", {"P hi"}},
        {"null", {"P nil"}},
        {"true", {"P true"}},
        {"3", {"P 3"}},
        {"-5", {"P -5"}},
        {"1e2", {"P 100.0"}},
        {"100.0", {"P 100.0"}},
        {"-0", {"P -0.0"}},
        {"1e-7", {"P 1e-7"}},
        {"18446744073709551615", {"P 18446744073709551615"}},
        {"18446744073709551616", {"P 1.8446744073709552e+19"}},
        {"-9223372036854775808", {"P -9223372036854775808"}},
        {"\"a\\u00e9\\n\\\"b\"", {"P a\xc3\xa9\n\"b"}},
        // Array elements one by one, nested arrays flattened, strings bare.
        {"[1, \"a\", null, [2, [\"b\"]], {}, {\"k\": 1}]", {"P 1", "P a", "P nil", "P 2", "P b", "P k: 1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(import(c.json), c.nodes) << c.json;
}

// An empty object under a key still gives a Define with no fields, while an empty array under a
// key gives nothing. An object nested below a definition's field becomes a Str of compact JSON
// with sorted keys, "1e16" written as "1e+16" and the control character escaped.
TEST(JsonImport, ObjectMembers) {
    struct Case {
        std::string json;
        L nodes;
    };
    const Case cases[] = {
        // Key order is byte order, whatever the order in the text.
        {R"({"b": 1, "a": "x", "B": null, "é": false})", {"P B: nil", "P a: x", "P b: 1", "P é: false"}},
        {R"({"user": {"name": "ann", "age": 3}})", {"D user", "  age = Int 3", "  name = Str ann"}},
        {R"({"k": {}})", {"D k"}},
        {R"({"k": []})", {}},
        // Array elements under a key are in JSON form; objects among them are
        // definitions, in element order.
        {R"({"k": ["s", null, {"f": 1}, [1, "t", {"z": 2, "a": 1}], true, 2.5, {"g": 2}]})",
         {"P k: \"s\"", "P k: null", "D k", "  f = Int 1", R"(P k: [1,"t",{"a":1,"z":2}])",
          "P k: true", "P k: 2.5", "D k", "  g = Int 2"}},
        {R"({"o": {"p": {"q": [1.0, -0.0, 1e16, "\u0001\t/"]}}})",
         {"D o", R"(  p = Str {"q":[1.0,-0.0,1e+16,"\u0001\t/"]})"}},
        {R"({"s": "line\nbreak \"quoted\""})", {"P s: line\nbreak \"quoted\""}},
        // Of a key repeated in one object the last member wins, as in a map.
        {R"({"a": 1, "b": 0, "a": 2})", {"P a: 2", "P b: 0"}},
        {R"({"e": {"f": "x", "g": 1, "f": true}})", {"D e", "  f = Bool true", "  g = Int 1"}},
        {R"([{"a": 1}, {"a": 2}])", {"P a: 1", "P a: 2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(import(c.json), c.nodes) << c.json;
}

// The fields come out in byte order of their names. Values in the int64 range stay Int and values
// outside it become Float, so 2^64 - 1 rounds to 18446744073709551616.0. An array gives a List,
// and an object gives a compact JSON Str with sorted keys.
TEST(JsonImport, FieldDefaults) {
    auto r = from_json(R"({"e": {
        "n": null, "t": true, "f": false,
        "max": 9223372036854775807, "over": 9223372036854775808, "u64": 18446744073709551615,
        "neg": -1, "min": -9223372036854775808, "below": -9223372036854775809,
        "d": 1.5, "e2": 1e2, "s": "ann", "l": [1, 2], "o": {"b": [], "a": null}}})");
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value().nodes().size(), 1u);
    const Define* d = r.value().nodes()[0].get<Define>();
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    for (const FieldDef& f : d->fields) names.emplace_back(f.name);
    EXPECT_EQ(names, (L{"below", "d", "e2", "f", "l", "max", "min", "n", "neg", "o", "over", "s", "t", "u64"}));
    // The static empty default lets a missing name be reported while still returning a valid
    // reference, so the following checks compare against Nil instead of crashing.
    auto def = [&](std::string_view name) -> const FieldDefault& {
        for (const FieldDef& f : d->fields)
            if (f.name == name) return f.default_;
        static const FieldDefault none;
        ADD_FAILURE() << name;
        return none;
    };
    EXPECT_EQ(def("n").v.index(), std::size_t{FieldDefault::Nil});
    EXPECT_EQ(std::get<FieldDefault::Bool>(def("t").v), true);
    EXPECT_EQ(std::get<FieldDefault::Bool>(def("f").v), false);
    EXPECT_EQ(std::get<FieldDefault::Int>(def("max").v), INT64_MAX);
    EXPECT_EQ(std::get<FieldDefault::Float>(def("over").v), 9223372036854775808.0);
    EXPECT_EQ(std::get<FieldDefault::Float>(def("u64").v), 18446744073709551616.0);
    EXPECT_EQ(std::get<FieldDefault::Int>(def("neg").v), -1);
    EXPECT_EQ(std::get<FieldDefault::Int>(def("min").v), INT64_MIN);
    EXPECT_EQ(std::get<FieldDefault::Float>(def("below").v), -9223372036854775808.0);
    EXPECT_EQ(std::get<FieldDefault::Float>(def("d").v), 1.5);
    EXPECT_EQ(std::get<FieldDefault::Float>(def("e2").v), 100.0);
    EXPECT_EQ(std::get<FieldDefault::Str>(def("s").v), "ann");
    EXPECT_EQ(def("l").v.index(), std::size_t{FieldDefault::List});
    EXPECT_EQ(std::get<FieldDefault::Str>(def("o").v), R"({"a":null,"b":[]})");

    // Verbatim strings slice the document's copy of the input; texts made
    // here lie in its arena.
    const std::string_view source = r.value().source();
    const Text& ann = std::get<FieldDefault::Str>(def("s").v);
    EXPECT_TRUE(ann.data() >= source.data() && ann.data() + ann.size() <= source.data() + source.size());
    EXPECT_TRUE(r.value().arena().contains(std::get<FieldDefault::Str>(def("o").v).data()));
}

TEST(JsonImport, ReadErrors) {
    struct Case {
        std::string json;
        std::string message;
    };
    const std::string deep128 = std::string(128, '[') + std::string(128, ']');
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\": 1} x", "trailing characters at line 1 column 10"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[\"\\x\"]", "invalid escape at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {deep128, "recursion limit exceeded at line 1 column 128"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.json), "JSON conversion error: " + c.message) << c.json;
    // One level less is accepted, and nested empty arrays flatten to no nodes at all.
    EXPECT_EQ(import(std::string(127, '[') + std::string(127, ']')), L{});
}

// json_object_to_define names the entity itself and sorts the fields; a non-object is refused with
// an error that names the entity.
TEST(JsonImport, Operations) {
    Arena arena;
    const json::Value obj = value_of(R"({"b": [true], "a": "x"})");
    auto def = json_object_to_define(arena, "thing", obj);
    ASSERT_TRUE(def.ok());
    Nodes one;
    one.push_back(arena, std::move(def).value());
    EXPECT_EQ(show(one), (L{"D thing", "  a = Str x", "  b = List"}));

    auto refused = json_object_to_define(arena, "thing", value_of("[1]"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().display(), "JSON conversion error: expected object for entity thing");

    // On an object, json_value_to_nodes gives one Prose per member, and an array value such as
    // [true] is spread into one line per element.
    auto nodes = json_value_to_nodes(arena, obj);
    ASSERT_TRUE(nodes.ok());
    EXPECT_EQ(show(nodes.value()), (L{"P a: x", "P b: true"}));

    const std::pair<std::string, std::string> primitives[] = {
        {"null", "nil"},   {"false", "false"},     {"42", "42"},         {"-42", "-42"},
        {"0.5", "0.5"},    {"1e21", "1e+21"},      {"\"a\\\"b\"", "a\"b"}, {"[\"a\", null]", "[\"a\",null]"},
        {"{\"z\": {}, \"a\": []}", "{\"a\":[],\"z\":{}}"},
    };
    // Strings lose their quotes and escapes, null reads "nil", and arrays and objects become
    // compact JSON with keys sorted.
    for (const auto& [text, expected] : primitives)
        EXPECT_EQ(json_primitive_to_string(value_of(text)), expected) << text;
}

// The text the module returns: the import written by the renderer.
TEST(JsonImport, RenderedText) {
    struct Case {
        std::string json;
        std::string qev;
    };
    const Case cases[] = {
        {"[]", ""},
        {"\"hi\"", "hi"},
        {R"({"user": {"name": "ann", "age": 3}})", "define:@user\n    age: 3\n    name: \"ann\""},
        {R"({"e": {"big": 18446744073709551615, "x": 1e-7, "o": {"q": "\""}}, "z": [1, "s"]})",
         "define:@e\n    big: 18446744073709552000\n    o: \"{\"q\":\"\\\"\"}\"\n    x: 0.0000001\n\n"
         "z: 1\nz: \"s\""},
    };
    for (const Case& c : cases) {
        auto r = qev_core::from_json(c.json);
        ASSERT_TRUE(r.ok()) << c.json;
        EXPECT_EQ(qev_core::render_doc(r.value()), c.qev) << c.json;
    }
    // The qev_core entry point reports a truncated object with the same prefixed, positioned
    // message as from_json.
    auto bad = qev_core::from_json("{");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().display(), "JSON conversion error: EOF while parsing an object at line 1 column 1");
}

// Every accepting case of the conformance suite imports; every rejecting one
// fails with a positioned JSON conversion error.
TEST(JsonImport, ConformanceSuite) {
    const auto dir = qev::testing::corpora_dir() / "JSONTestSuite" / "test_parsing";
    if (!qev::testing::have_corpus(dir)) return;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const std::string text = read_file(entry.path());
        auto r = from_json(text);
        // Only the y_ and n_ prefixes are checked; files with any other prefix are read and
        // converted but their result is not tested.
        if (name.starts_with("y_")) {
            EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error().display());
        } else if (name.starts_with("n_")) {
            ASSERT_FALSE(r.ok()) << name;
            EXPECT_TRUE(r.error().display().starts_with("JSON conversion error: ")) << name;
            EXPECT_NE(r.error().display().find(" at line "), std::string::npos) << name;
        }
    }
}

// The events are mapped in text order and put in key order where they came
// out of it; the held value is sorted as it is built. Both must agree on
// every document, in every key order, and on every error.
TEST(JsonImport, StreamedEqualsHeldValue) {
    // The cases hold repeated keys at several depths, escaped and NUL-bearing keys, three
    // malformed documents, and nesting of 127, and of 125 or 126 arrays under two objects, around
    // the limit seen in ReadErrors.
    const std::string cases[] = {
        R"({"b": 1, "a": "x", "B": null, "\u00e9": false, "a\u0000": 2, "a": [3]})",
        R"({"z": {"y": 1, "x": {"q": [1, {"b": 2, "a": {"d": 1, "c": 2, "d": 3}}], "p": "\""}}, "a": [{"k": 2, "j": 1}]})",
        R"([{"b": [[{"z": 1, "y": {"\n": 1, "\t": 2}}], 3, "s"], "a": {"l": [1, {"x": 2}], "e": {}}}, [{"c": 1}], 5])",
        R"({"k": [[], {}, [{}], {"a": [[[]]]}], "k": {"f": "x", "g": 1, "f": true}, "j": 1, "j": {"f": 1}})",
        R"({"a": 1, "a": 2, "a": 3, "b": {"x": 1, "x": {"n": 1, "m": 2, "n": 3}}, "c": [{"x": 1, "x": 2}]})",
        R"({"\u00e9": {"\u00e8": 1, "e": 2}, "e\u0301": "combining", "": {"": ""}})",
        "[1, 2.5, -3, 18446744073709551615, 1e-7, true, null, \"s\"]",
        "{\"a\": 1", "[{\"a\": {\"b\": [1,]}}]", "{\"b\": 1, \"a\": x}",
        std::string(127, '[') + std::string(127, ']'),
        "{\"k\": {\"l\": " + std::string(125, '[') + std::string(125, ']') + "}}",
        "{\"k\": {\"l\": " + std::string(126, '[') + std::string(126, ']') + "}}",
    };
    for (const std::string& c : cases) expect_same_as_tree_both_orders(c, c);

    const auto suite = qev::testing::corpora_dir() / "JSONTestSuite" / "test_parsing";
    // A missing corpus ends the test here, so the naughty-strings checks below run only when the
    // suite is also present.
    if (!qev::testing::have_corpus(suite)) return;
    for (const auto& entry : std::filesystem::directory_iterator(suite))
        expect_same_as_tree_both_orders(read_file(entry.path()), entry.path().filename().string());
    const auto naughty = qev::testing::corpora_dir() / "naughty-strings" / "blns.json";
    if (!qev::testing::have_corpus(naughty)) return;
    const std::string strings = read_file(naughty);
    expect_same_as_tree_both_orders(strings, "blns.json");
    // Every naughty string as a key and as a value, in one object and in
    // compact text.
    auto list = json::parse_value(strings);
    ASSERT_TRUE(list.ok());
    std::string object = "{";
    // Each string is used as both key and value; a string that repeats in the list becomes a
    // repeated key, which the last-member rule covers.
    for (const json::Value& s : list.value().array()) {
        // More than the opening brace means a member is already written and needs a separator.
        if (object.size() > 1) object.push_back(',');
        json::write_string(object, s.string());
        object.push_back(':');
        json::write_string(object, s.string());
    }
    object.push_back('}');
    expect_same_as_tree_both_orders(object, "blns.json as members");
    // Nested under "e", the strings become field names and Str defaults of one Define, and inside
    // the array "l" the object is spread the same way.
    expect_same_as_tree_both_orders("{\"e\": " + object + ", \"l\": [" + object + "]}", "blns.json nested");
    // One level deeper the whole object becomes the compact JSON text of field "o", so every
    // string passes through the JSON writer.
    expect_same_as_tree_both_orders("{\"e\": {\"o\": " + object + "}}", "blns.json as compact text");
}
