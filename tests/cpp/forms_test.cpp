/*
 * Table-driven gtest cases check the qev field-definition parser, the form-text trimmer and the
 * form parser. parse_field_def turns one "name: value" line into a name, a plural flag and a typed
 * FieldDefault. The local show prints that default as "Kind:value", so each table row checks a
 * whole default with one string compare. form_of runs a Source's context through parse_form and
 * unwraps the FormDef. The Form tests then check which lines become settings, which become plain
 * fields, and where the context position stops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "qev/parse/parser.hpp"

#include "test_support.hpp"

namespace {

using qev::FieldDefault;
using qev::parse::ParseCtx;

using qev::testing::Source;

// "Kind:value" text of a default, so a table can name the expected value.
std::string show(const FieldDefault& d) {
    // The kind name comes from FieldDefault::names at the variant's active index, so each case
    // only appends a payload; kinds with no payload, such as List and Nil in the tables, reach
    // default and show just the name.
    std::string out(FieldDefault::names[d.v.index()]);
    switch (d.v.index()) {
    case FieldDefault::Str:
        return out + ":" + qev::testing::str(std::get<FieldDefault::Str>(d.v));
    case FieldDefault::Atom:
        return out + ":" + qev::testing::str(std::get<FieldDefault::Atom>(d.v));
    case FieldDefault::Ref:
        return out + ":" + qev::testing::str(std::get<FieldDefault::Ref>(d.v));
    case FieldDefault::Timestamp:
        return out + ":" + qev::testing::str(std::get<FieldDefault::Timestamp>(d.v));
    case FieldDefault::Int:
        return out + ":" + std::to_string(std::get<FieldDefault::Int>(d.v));
    case FieldDefault::Bool:
        return out + ":" + (std::get<FieldDefault::Bool>(d.v) ? "true" : "false");
    // NaN is handled before snprintf because printf may print it with a sign or a payload; "%.17g"
    // gives enough digits to round-trip a double, so "1e3" shows as "1000" and 2^63 shows as
    // "9.2233720368547758e+18".
    case FieldDefault::Float: {
        double x = std::get<FieldDefault::Float>(d.v);
        char buf[40];
        if (std::isnan(x)) return out + ":nan";
        std::snprintf(buf, sizeof buf, "%.17g", x);
        return out + ":" + buf;
    }
    case FieldDefault::Enum: {
        out += ":[";
        const auto& items = std::get<FieldDefault::Enum>(d.v);
        // Items are joined by a bare comma, so an empty item shows as a trailing comma: ":a/"
        // gives "[a,]".
        for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
        return out + "]";
    }
    default:
        return out;
    }
}

// The value is split at the first colon only ("time: 10:30" keeps "10:30"), keywords match
// case-sensitively ("True", "NIL" stay Str), and only the exact text "[]" makes a List. The name
// is trimmed before each "(s)" is removed, so "  tags (s) " gives "tags " with plural set.
TEST(FieldDef, NamePluralAndDefault) {
    struct Case {
        const char* line;
        const char* name;
        bool plural;
        const char* shown;
    };
    const Case cases[] = {
        {"title: \"Weekly plan\"", "title", false, "Str:Weekly plan"},
        {"tag(s): []", "tag", true, "List"},
        {"count: 42", "count", false, "Int:42"},
        {"offset: -7", "offset", false, "Int:-7"},
        {"ratio: 0.5", "ratio", false, "Float:0.5"},
        {"limit: 1e3", "limit", false, "Float:1000"},
        {"big: 99999999999999999999", "big", false, "Float:1e+20"},
        {"score: nan", "score", false, "Float:nan"},
        {"flag: true", "flag", false, "Bool:true"},
        {"flag: false", "flag", false, "Bool:false"},
        {"state: :open", "state", false, "Atom:open"},
        {"state: :open/:closed", "state", false, "Enum:[open,closed]"},
        {"owner: @User", "owner", false, "Ref:User"},
        {"owner: @", "owner", false, "Ref:"},
        {"due: |now|", "due", false, "Timestamp:now"},
        {"note: nil", "note", false, "Nil"},
        {"note:", "note", false, "Str:"},
        {"mark: \"", "mark", false, "Str:\""},
        {"pipe: |", "pipe", false, "Str:|"},
        {"path: a/b", "path", false, "Str:a/b"},
        {"half: 1/2", "half", false, "Str:1/2"},
        {"time: 10:30", "time", false, "Str:10:30"},
        {": 5", "", false, "Int:5"},
        {"  tags (s) :  x  ", "tags ", true, "Str:x"},
        {"a(s)b(s): x", "ab", true, "Str:x"},
        {"q: \" a \\\" b \"", "q", false, "Str: a \\\" b "},
        {"q: \"\"", "q", false, "Str:"},
        {"t: True", "t", false, "Str:True"},
        {"t: NIL", "t", false, "Str:NIL"},
        {"t: [ ]", "t", false, "Str:[ ]"},
        {"e: :a/", "e", false, "Enum:[a,]"},
        {"e: :a/: b", "e", false, "Enum:[a, b]"},
        {"e: ::a/ \"q\" /", "e", false, "Enum:[a,\"q\",]"},
        {"a: ::x", "a", false, "Atom::x"},
        {"a: |x", "a", false, "Str:|x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh test context per row, so no row can depend on state left by an earlier one.
        auto f = qev::parse::parse_field_def(qev::testing::test_ctx(), c.line);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->name, c.name);
        EXPECT_EQ(f->plural, c.plural);
        EXPECT_EQ(show(f->default_), c.shown);
    }
    // A line with no colon, and an empty line, give no definition at all rather than a field with
    // an empty name.
    EXPECT_FALSE(qev::parse::parse_field_def(qev::testing::test_ctx(), "no colon").has_value());
    EXPECT_FALSE(qev::parse::parse_field_def(qev::testing::test_ctx(), "").has_value());
}

// Every value is put after "x: ", so only the default varies. The rows show a value that fits
// int64 staying Int, 2^63 falling over to Float, a signed infinity or zero beyond the double
// range, and case-insensitive inf and nan words with an optional sign.
TEST(FieldDef, NumberRules) {
    struct Case {
        const char* value;
        const char* shown;
    };
    const Case cases[] = {
        {"+5", "Int:5"},
        {"007", "Int:7"},
        {"-0", "Int:0"},
        {"9223372036854775807", "Int:9223372036854775807"},
        {"-9223372036854775808", "Int:-9223372036854775808"},
        {"9223372036854775808", "Float:9.2233720368547758e+18"},
        {"+", "Str:+"},
        {"-", "Str:-"},
        {"+-5", "Str:+-5"},
        {"1 2", "Str:1 2"},
        {"1_000", "Str:1_000"},
        {"0x10", "Str:0x10"},
        {".5", "Float:0.5"},
        {"-5.", "Float:-5"},
        {"1E-2", "Float:0.01"},
        {"+2.5e+1", "Float:25"},
        {".", "Str:."},
        {"1.2.3", "Str:1.2.3"},
        {"1e", "Str:1e"},
        {"1e+", "Str:1e+"},
        {"e5", "Str:e5"},
        {"INFINITY", "Float:inf"},
        {"-Inf", "Float:-inf"},
        {"+NaN", "Float:nan"},
        {"infinit", "Str:infinit"},
        {"nan(1)", "Str:nan(1)"},
        // Beyond the double range: a signed infinity or a signed zero.
        {"1e400", "Float:inf"},
        {"-1e400", "Float:-inf"},
        {"100000e305", "Float:inf"},
        {"1e99999999999999999999999", "Float:inf"},
        {"1e-400", "Float:0"},
        {"-1e-400", "Float:-0"},
        {"0.0001e-320", "Float:0"},
        {"4.9e-324", "Float:4.9406564584124654e-324"},
        // Rounding at the edges of the range: to the nearest double, not to zero
        // or infinity.
        {"2.5e-324", "Float:4.9406564584124654e-324"},
        {"2.4e-324", "Float:0"},
        {"1e-310", "Float:9.9999999999999694e-311"},
        {"1.7976931348623158e308", "Float:1.7976931348623157e+308"},
        {"1.7976931348623159e308", "Float:inf"},
        {"1.e5", "Float:100000"},
        {"-.", "Str:-."},
        {"\xef\xbc\x91", "Str:\xef\xbc\x91"},  // a fullwidth digit is not an ASCII digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The prefix supplies the name; without it the value text alone would have no colon and
        // parse to nothing.
        auto f = qev::parse::parse_field_def(qev::testing::test_ctx(), std::string("x: ") + c.value);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(show(f->default_), c.shown);
    }
}

// Surrounding whitespace is trimmed first, then one outer quote pair is dropped only when the text
// starts and ends with a quote and has at least two characters; inner quotes and backslashes stay,
// so "\"\"a\"\"" becomes "\"a\"".
TEST(FormText, TrimsAndDropsOnePairOfQuotes) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"  \"a b\"  ", "a b"}, {"\" x \"", " x "}, {"\"\"a\"\"", "\"a\""}, {"\"a\"b\"", "a\"b"},
        {"\"", "\""},           {"\"\"", ""},       {" x ", "x"},           {"\"a\\\"", "a\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(qev::parse::parse_form_text(c.in), c.out) << c.in;
}

// get<FormDef> returns null when parse_form yields another node kind; the EXPECT records that, and
// an empty FormDef is returned so the caller's checks still run.
qev::FormDef form_of(Source& s) {
    qev::Node node = s.ctx.parse_form();
    qev::FormDef* f = node.get<qev::FormDef>();
    EXPECT_NE(f, nullptr);
    return f ? std::move(*f) : qev::FormDef{};
}

TEST(Form, SettingsAndFieldsInAnyOrder) {
    Source s(
        "form:form: Intake // c\n"
        "  schema_version: \"3\"\n"
        "  ui_layout: grid\n"
        "  ui_page: one\n"
        "  title: \"T\"\n"
        "  ui_layout: \"stack\"\n"
        "\n"
        "  ui_page: two\n"
        "  storage_canonical: a\n"
        "  storage_entity: \"@Lead\"\n"
        "  storage_duckdb: db.x\n"
        "  storage_duckdb: db.y // later wins\n"
        "  projection_entity: map1\n"
        "  projection_duckdb: \"map2\"\n"
        "  projection_entity: map3\n"
        "  ui_pages: x\n"
        "  Schema_version: 9\n"
        "  no colon\n"
        "  note: a//b\n"
        "  quoted: \"a//b\"\n"
        "  ui_page :\n"
        "other\n");
    const qev::FormDef f = form_of(s);
    EXPECT_EQ(s.ctx.pos, 21u);
    EXPECT_EQ(f.name, "Intake");
    EXPECT_EQ(f.schema_version, 3u);
    // ui_layout and each storage_ key keep the last line and drop one pair of quotes, while each
    // ui_page line appends, an empty value included.
    EXPECT_EQ(f.ui_layout, "stack");
    EXPECT_EQ(f.ui_pages, (std::vector<std::string>{"one", "two", ""}));
    EXPECT_EQ(f.storage.canonical, "a");
    EXPECT_EQ(f.storage.entity, "@Lead");
    EXPECT_EQ(f.storage.duckdb, "db.y");
    // projection_<target> lines append in text order, with the text after the prefix as the
    // target.
    ASSERT_EQ(f.projections.size(), 3u);
    EXPECT_EQ(f.projections[0].target, "entity");
    EXPECT_EQ(f.projections[0].mapping, "map1");
    EXPECT_EQ(f.projections[1].target, "duckdb");
    EXPECT_EQ(f.projections[1].mapping, "map2");
    EXPECT_EQ(f.projections[2].target, "entity");
    EXPECT_EQ(f.projections[2].mapping, "map3");
    std::vector<std::string> fields;
    // Keys that are not exact setting names, such as "ui_pages" or the capitalised
    // "Schema_version", become fields; "no colon" is skipped, and "//" starts a comment only
    // outside quotes.
    for (const auto& fd : f.fields) fields.push_back(qev::testing::str(fd.name) + "=" + show(fd.default_));
    EXPECT_EQ(fields, (std::vector<std::string>{"title=Str:T", "ui_pages=Str:x",
                                                "Schema_version=Int:9", "note=Str:a",
                                                "quoted=Str:a//b"}));
}

TEST(Form, EmptyFormHasOnlyAName) {
    Source s("  form:\n  next\n");
    const qev::FormDef f = form_of(s);
    // The next line has the header's own indentation, so the form has no body and the position is
    // left at 1.
    EXPECT_EQ(s.ctx.pos, 1u);
    EXPECT_EQ(f.name, "");
    EXPECT_FALSE(f.schema_version.has_value());
    EXPECT_FALSE(f.ui_layout.has_value());
    EXPECT_FALSE(f.storage.canonical || f.storage.entity || f.storage.duckdb);
    EXPECT_TRUE(f.ui_pages.empty() && f.projections.empty() && f.fields.empty());
}

// The value is an unsigned 32-bit integer with an optional plus; overflow, a sign, a fraction, an
// empty value or a word all give nullopt, and a later bad line clears an earlier good one.
TEST(Form, SchemaVersionLastLineDecides) {
    struct Case {
        const char* body;
        std::optional<std::uint32_t> version;
    };
    const Case cases[] = {
        {"  schema_version: 7\n", 7u},
        {"  schema_version: +7\n", 7u},
        {"  schema_version: 4294967295\n", 4294967295u},
        {"  schema_version: 4294967296\n", std::nullopt},
        {"  schema_version: -1\n", std::nullopt},
        {"  schema_version: 1.0\n", std::nullopt},
        {"  schema_version:\n", std::nullopt},
        {"  schema_version: 5\n  schema_version: five\n", std::nullopt},
        {"  schema_version: five\n  schema_version: 5\n", 5u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Source s(std::string("form: F\n") + c.body);
        EXPECT_EQ(form_of(s).schema_version, c.version);
    }
}

}  // namespace
