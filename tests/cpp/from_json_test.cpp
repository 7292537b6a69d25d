#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <string>
#include <vector>

#include "qev/convert/from_json.hpp"
#include "qev/json/value.hpp"
#include "qev/lib.hpp"
#include "qev/render/renderer.hpp"

#include "test_support.hpp"

using namespace qev;
using namespace qev::convert;

namespace {

// A field default as "Variant value".
std::string show(const FieldDefault& d) {
    std::string out(FieldDefault::names[d.v.index()]);
    switch (d.v.index()) {
        case FieldDefault::Str: out.append(" ").append(std::get<FieldDefault::Str>(d.v)); break;
        case FieldDefault::Int: out.append(" ").append(std::to_string(std::get<FieldDefault::Int>(d.v))); break;
        case FieldDefault::Float: {
            const double x = std::get<FieldDefault::Float>(d.v);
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
            out.push_back(std::string("? ").append(n.kind_name()));
        }
    }
    return out;
}

std::vector<std::string> import(std::string_view json) {
    auto r = from_json(json);
    if (!r.ok()) {
        ADD_FAILURE() << json << ": " << r.error().display();
        return {};
    }
    return show(r.value().nodes);
}

std::string error_of(std::string_view json) {
    auto r = from_json(json);
    if (r.ok()) return "(no error)";
    EXPECT_EQ(r.error().kind, ConvertError::Kind::Json);
    return r.error().display();
}

json::Value value_of(std::string_view text) {
    auto r = json::parse_value(text);
    EXPECT_TRUE(r.ok()) << text;
    return r.ok() ? std::move(r).value() : json::Value();
}

using L = std::vector<std::string>;

}  // namespace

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

TEST(JsonImport, FieldDefaults) {
    auto r = from_json(R"({"e": {
        "n": null, "t": true, "f": false,
        "max": 9223372036854775807, "over": 9223372036854775808, "u64": 18446744073709551615,
        "neg": -1, "min": -9223372036854775808, "below": -9223372036854775809,
        "d": 1.5, "e2": 1e2, "s": "ann", "l": [1, 2], "o": {"b": [], "a": null}}})");
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value().nodes.size(), 1u);
    const Define* d = r.value().nodes[0].get<Define>();
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    for (const FieldDef& f : d->fields) names.emplace_back(f.name);
    EXPECT_EQ(names, (L{"below", "d", "e2", "f", "l", "max", "min", "n", "neg", "o", "over", "s", "t", "u64"}));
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
    EXPECT_EQ(import(std::string(127, '[') + std::string(127, ']')), L{});
}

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

    auto nodes = json_value_to_nodes(arena, obj);
    ASSERT_TRUE(nodes.ok());
    EXPECT_EQ(show(nodes.value()), (L{"P a: x", "P b: true"}));

    const std::pair<std::string, std::string> primitives[] = {
        {"null", "nil"},   {"false", "false"},     {"42", "42"},         {"-42", "-42"},
        {"0.5", "0.5"},    {"1e21", "1e+21"},      {"\"a\\\"b\"", "a\"b"}, {"[\"a\", null]", "[\"a\",null]"},
        {"{\"z\": {}, \"a\": []}", "{\"a\":[],\"z\":{}}"},
    };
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
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto r = from_json(text);
        if (name.starts_with("y_")) {
            EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error().display());
        } else if (name.starts_with("n_")) {
            ASSERT_FALSE(r.ok()) << name;
            EXPECT_TRUE(r.error().display().starts_with("JSON conversion error: ")) << name;
            EXPECT_NE(r.error().display().find(" at line "), std::string::npos) << name;
        }
    }
}
