// The JSON syntax layer: error codes and points, numbers, strings, handler
// steps, the conformance corpus, and the generic Value.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory_resource>
#include <sstream>
#include <string>

#include "qev/json/reader.hpp"
#include "qev/json/value.hpp"
#include "qev/json/writer.hpp"
#include "test_support.hpp"

using namespace qev;
using json::Error;
using json::Step;

namespace {

// Logs events as a compact text: { } [ ] k:key s:str (S: when the string
// came from the scratch buffer), u, i, d numbers, n, t, f.
struct Recorder : json::BaseHandler<Recorder> {
    std::string log;
    Step answer_to_key = Step::kGo;
    std::string_view refuse_at;  // refuse the event whose log entry is this

    Step note(std::string entry) {
        log += entry;
        log += ' ';
        return entry == refuse_at ? Step::kRefuse : Step::kGo;
    }
    Step null() { return note("n"); }
    Step boolean(bool b) { return note(b ? "t" : "f"); }
    Step uint64(std::uint64_t u) {
        std::string s = "u";
        json::write_uint(s, u);
        return note(s);
    }
    Step int64(std::int64_t i) {
        std::string s = "i";
        json::write_int(s, i);
        return note(s);
    }
    Step number(double d) {
        std::string s = "d";
        json::write_double(s, d);
        return note(s);
    }
    Step string(std::string_view s, bool scratch) { return note((scratch ? "S:" : "s:") + std::string(s)); }
    Step key(std::string_view k, bool) {
        const Step s = note("k:" + std::string(k));
        return s == Step::kRefuse ? s : answer_to_key;
    }
    Step start_object() { return note("{"); }
    Step end_object() { return note("}"); }
    Step start_array() { return note("["); }
    Step end_array() { return note("]"); }
};

struct Quiet : json::BaseHandler<Quiet> {};

json::Status read(std::string_view text) {
    Quiet q;
    json::Reader r(text);
    return r.parse(q);
}

std::string events(std::string_view text) {
    Recorder rec;
    json::Reader r(text);
    const json::Status st = r.parse(rec);
    if (!st.ok()) return "error " + std::to_string(st.offset);
    return rec.log;
}

}  // namespace

// One row per syntax error: the text, the code, and the point (bytes from
// the start) that the error reports.
TEST(JsonReader, SyntaxErrorsAndTheirPoints) {
    struct Row {
        std::string_view text;
        Error code;
        std::size_t offset;
    };
    const Row rows[] = {
        {"", Error::kEofWhileParsingValue, 0},
        {" \n\t ", Error::kEofWhileParsingValue, 4},
        {"[", Error::kEofWhileParsingList, 1},
        {"[1", Error::kEofWhileParsingList, 2},
        {"[1,", Error::kEofWhileParsingValue, 3},
        {"{", Error::kEofWhileParsingObject, 1},
        {"{\"a\"", Error::kEofWhileParsingObject, 4},
        {"{\"a\":", Error::kEofWhileParsingValue, 5},
        {"{\"a\":1", Error::kEofWhileParsingObject, 6},
        {"{\"a\":1,", Error::kEofWhileParsingValue, 7},
        {"\"abc", Error::kEofWhileParsingString, 4},
        {"\"a\\", Error::kEofWhileParsingString, 3},
        {"x", Error::kExpectedValue, 1},
        {"[,1]", Error::kExpectedValue, 2},
        {"\xEF\xBB\xBF{}", Error::kExpectedValue, 1},
        {"+1", Error::kExpectedValue, 1},
        {".5", Error::kExpectedValue, 1},
        {"nul", Error::kEofWhileParsingValue, 3},
        {"nux", Error::kExpectedIdent, 3},
        {"True", Error::kExpectedValue, 1},
        {"fals", Error::kEofWhileParsingValue, 4},
        {"[tru]", Error::kExpectedIdent, 5},
        {"{\"a\" 1}", Error::kExpectedColon, 6},
        {"[1 2]", Error::kExpectedListCommaOrEnd, 4},
        {"[1}", Error::kExpectedListCommaOrEnd, 3},
        {"{\"a\":1 \"b\":2}", Error::kExpectedObjectCommaOrEnd, 8},
        {"{\"a\":1]", Error::kExpectedObjectCommaOrEnd, 7},
        {"{1:2}", Error::kKeyMustBeString, 2},
        {"{,}", Error::kKeyMustBeString, 2},
        {"{'a':1}", Error::kKeyMustBeString, 2},
        {"[1,]", Error::kTrailingComma, 4},
        {"[1, \n]", Error::kTrailingComma, 6},
        {"{\"a\":1,}", Error::kTrailingComma, 8},
        {"1 2", Error::kTrailingCharacters, 3},
        {"{} x", Error::kTrailingCharacters, 4},
        {"truex", Error::kTrailingCharacters, 5},
        {"01", Error::kInvalidNumber, 2},
        {"-01", Error::kInvalidNumber, 3},
        {"-", Error::kEofWhileParsingValue, 1},
        {"-x", Error::kInvalidNumber, 2},
        {"- 1", Error::kInvalidNumber, 2},
        {"1.", Error::kEofWhileParsingValue, 2},
        {"1.e3", Error::kInvalidNumber, 3},
        {"[1.]", Error::kInvalidNumber, 4},
        {"1e", Error::kEofWhileParsingValue, 2},
        {"1e+", Error::kEofWhileParsingValue, 3},
        {"1ex", Error::kInvalidNumber, 3},
        {"[1e]", Error::kInvalidNumber, 4},
        {"1e309", Error::kNumberOutOfRange, 5},
        {"[-1.8e308]", Error::kNumberOutOfRange, 9},
        {"\"\\x\"", Error::kInvalidEscape, 3},
        {"\"\\u12G4\"", Error::kInvalidEscape, 6},
        {"\"\\u12\"", Error::kEofWhileParsingString, 6},
        {"\"\\u12\"]", Error::kInvalidEscape, 6},
        {"\"a\tb\"", Error::kControlCharacter, 3},
        {"\"\n\"", Error::kControlCharacter, 2},
        {"\"\\uDC00\"", Error::kLoneLeadingSurrogate, 7},
        {"\"\\uD800\\u0041\"", Error::kLoneLeadingSurrogate, 13},
        {"\"\\uD800\\uD800\"", Error::kLoneLeadingSurrogate, 13},
        {"\"\\uD800\"", Error::kUnexpectedEndOfHexEscape, 8},
        {"\"\\uD800x\"", Error::kUnexpectedEndOfHexEscape, 8},
        {"\"\\uD800\\n\"", Error::kUnexpectedEndOfHexEscape, 9},
        {"\"\\uD800", Error::kEofWhileParsingString, 7},
        {"\"\\uD800\\", Error::kEofWhileParsingString, 8},
    };
    for (const Row& row : rows) {
        const json::Status st = read(row.text);
        EXPECT_EQ(st.code, row.code) << row.text << ": " << json::message(st.code);
        EXPECT_EQ(st.offset, row.offset) << row.text;
    }
}

TEST(JsonReader, RecursionLimitAtTheOpeningBracketOfLevel128) {
    const std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(read(ok).ok());
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    const json::Status st = read(deep);
    EXPECT_EQ(st.code, Error::kRecursionLimitExceeded);
    EXPECT_EQ(st.offset, 128u);
    // Objects count like arrays, empty ones included.
    std::string mixed;
    for (int i = 0; i < 64; ++i) mixed += "{\"a\":[";
    EXPECT_EQ(read(mixed).code, Error::kRecursionLimitExceeded);
    // A million levels fail at level 128 without touching the stack.
    EXPECT_EQ(read(std::string(1'000'000, '[')).offset, 128u);
}

TEST(JsonReader, DisplayCountsLinesAndByteColumns) {
    struct Row {
        std::string_view text;
        std::string_view display;
    };
    const Row rows[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[\n  1,\n  x]", "expected value at line 3 column 3"},
        {"[1,\n", "EOF while parsing a value at line 2 column 0"},
        {"[\r\n x]", "expected value at line 2 column 2"},
        {"[\"\xC3\xA9\", x]", "expected value at line 1 column 8"},
        {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        {"[\n[1,]]", "trailing comma at line 2 column 4"},
    };
    for (const Row& row : rows) {
        auto r = json::parse_value(row.text);
        ASSERT_FALSE(r.ok()) << row.text;
        EXPECT_EQ(r.error().display(), row.display);
    }
}

TEST(JsonReader, EventsAndNumberKinds) {
    EXPECT_EQ(events(R"({"a":[null,true,false,0,18446744073709551615,-1,-9223372036854775808,1.5],"b":{}})"),
              "{ k:a [ n t f u0 u18446744073709551615 i-1 i-9223372036854775808 d1.5 ] k:b { } } ");
    // Doubles: a fraction or exponent, "-0", and integers outside both ranges.
    EXPECT_EQ(events("[-0,1.0,1e2,1E-2,18446744073709551616,-9223372036854775809,0e5]"),
              "[ d-0.0 d1.0 d100.0 d0.01 d1.8446744073709552e+19 d-9.223372036854776e+18 d0.0 ] ");
    // Below the smallest subnormal: a zero of the number's sign.
    EXPECT_EQ(events("[1e-400,-1e-400,2e-324,5e-324]"), "[ d0.0 d-0.0 d0.0 d5e-324 ] ");
    EXPECT_EQ(events(" 7 "), "u7 ");
}

TEST(JsonReader, StringsPointIntoTheInputUnlessEscaped) {
    EXPECT_EQ(events(R"(["plain","a\"b","\u00e9\ud83d\ude00","\/\b\f\n\r\t\\","after"])"),
              "[ s:plain S:a\"b S:\xC3\xA9\xF0\x9F\x98\x80 S:/\b\f\n\r\t\\ s:after ] ");
    EXPECT_EQ(events(R"(["\u0000x", "é€😀 long enough to take the wide scan path"])"),
              std::string("[ S:\0x s:é€😀 long enough to take the wide scan path ] ", 55 + 5));
    // The wide scan stops at a quote, backslash or control byte in any lane.
    for (std::size_t at = 0; at < 20; ++at) {
        std::string text = "\"" + std::string(20, 'a') + "\"";
        text.insert(1 + at, "\\n");
        EXPECT_EQ(events(text), "S:" + std::string(at, 'a') + "\n" + std::string(20 - at, 'a') + " ") << at;
        std::string ctl = "\"" + std::string(20, 'a') + "\"";
        ctl[1 + at] = '\x1f';
        EXPECT_EQ(read(ctl).offset, 2 + at);
    }
}

// Every row of the shared table of number texts: kind and exact bits.
TEST(JsonReader, SharedNumberReadTable) {
    const auto path = qev::testing::corpora_dir() / "numbers" / "json-number-read-cases.tsv";
    if (!qev::testing::have_corpus(path)) return;
    std::ifstream in(path);
    std::string line;
    std::size_t rows = 0, failures = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.starts_with("text\t")) continue;
        std::istringstream cols(line);
        std::string text, bits, kind, agreement, note;
        std::getline(cols, text, '\t');
        std::getline(cols, bits, '\t');
        std::getline(cols, kind, '\t');
        std::getline(cols, agreement, '\t');
        std::getline(cols, note, '\t');
        if (note == "exceeds_DBL_MAX_but_rounds_finite") continue;
        ++rows;
        auto r = json::parse_value(text);
        bool good;
        if (note == "out_of_range") {
            good = !r.ok() && r.error().message == "number out of range";
        } else if (!r.ok()) {
            good = false;
        } else if (kind == "uint") {
            good = r.value().kind() == json::Value::Kind::kUint &&
                   std::to_string(r.value().uint64()) == text;
        } else {
            good = r.value().kind() == json::Value::Kind::kDouble &&
                   std::bit_cast<std::uint64_t>(r.value().number()) == std::stoull(bits, nullptr, 16);
        }
        if (!good && ++failures <= 10) ADD_FAILURE() << line;
    }
    EXPECT_GT(rows, 16000u);
    EXPECT_EQ(failures, 0u);
}

TEST(JsonReader, HandlerStepsSkipLastAndRefusalPoints) {
    // kSkip: the member's value is read without events and without depth limit.
    {
        Recorder rec;
        rec.answer_to_key = Step::kSkip;
        const std::string text = "{\"a\":" + std::string(200, '[') + "\"s\"" + std::string(200, ']') + ",\"b\":1}";
        json::Reader r(text);
        EXPECT_TRUE(r.parse(rec).ok());
        EXPECT_EQ(rec.log, "{ k:a k:b } ");
    }
    // A skipped value is still checked.
    {
        Recorder rec;
        rec.answer_to_key = Step::kSkip;
        json::Reader r("{\"a\":[1,}]}");
        EXPECT_EQ(r.parse(rec).code, Error::kExpectedValue);
    }
    // kRefuse: the point of the event.
    struct Case {
        std::string_view text, refuse_at;
        std::size_t offset;
    };
    const Case cases[] = {
        {"[1, \"ab\" ]", "s:ab", 8},   // past a scalar
        {"[1, {} ]", "{", 4},          // before an opening bracket
        {"[1, {} ]", "}", 6},          // past a closing bracket
        {"{\"ab\"  :1}", "k:ab", 7},   // past a key and its white space
        {"[[1] , 2]", "]", 4},
    };
    for (const Case& c : cases) {
        Recorder rec;
        rec.refuse_at = c.refuse_at;
        json::Reader r(c.text);
        const json::Status st = r.parse(rec);
        EXPECT_EQ(st.code, Error::kRefused) << c.text;
        EXPECT_EQ(st.offset, c.offset) << c.text;
    }
    // kRefuseAtClose: on to where the enclosing container's end is sought.
    struct AtClose : json::BaseHandler<AtClose> {
        Step end_object() { return Step::kRefuseAtClose; }
        Step key(std::string_view k, bool) { return k == "dup" ? Step::kRefuseAtClose : Step::kGo; }
    };
    const std::pair<std::string_view, std::size_t> at_close[] = {
        {"[{} , \n {}]", 8},  // past the comma and the white space after it
        {"[{}  ]", 6},        // past the closing bracket
        {"[{} x", 4},         // where the next byte is not taken
        {"{\"dup\" :1}", 7},  // a key: on to the colon, not past it
        {"{\"dup\" }", 8},    // a key followed by the close
    };
    for (auto [text, offset] : at_close) {
        AtClose h;
        json::Reader r(text);
        const json::Status st = r.parse(h);
        EXPECT_EQ(st.code, Error::kRefused) << text;
        EXPECT_EQ(st.offset, offset) << text;
    }
    // kLast: the array must close after this element.
    struct LastAfterFirst : json::BaseHandler<LastAfterFirst> {
        int depth = 0;
        Step start_array() { return ++depth, Step::kGo; }
        Step end_array() { return --depth == 1 ? Step::kLast : Step::kGo; }
    };
    const std::pair<std::string_view, json::Status> last[] = {
        {"[[] ]", {}},
        {"[[], 1]", {Error::kTrailingCharacters, 6}},
        {"[[],]", {Error::kTrailingComma, 5}},
        {"[[], ", {Error::kTrailingCharacters, 5}},
        {"[[] x", {Error::kTrailingCharacters, 5}},
        {"[[]", {Error::kEofWhileParsingList, 3}},
    };
    for (auto [text, want] : last) {
        LastAfterFirst h;
        json::Reader r(text);
        const json::Status st = r.parse(h);
        EXPECT_EQ(st.code, want.code) << text;
        EXPECT_EQ(st.offset, want.offset) << text;
    }
}

// The conformance corpus: every y_ text read, every n_ text refused with a
// syntax message at a point inside the text, i_ texts either way, never a crash.
TEST(JsonReader, ConformanceSuite) {
    const auto dir = qev::testing::corpora_dir() / "JSONTestSuite" / "test_parsing";
    if (!qev::testing::have_corpus(dir)) return;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        ++files;
        const json::Status st = read(text);
        auto value = json::parse_value(text);
        EXPECT_EQ(st.ok(), value.ok()) << name;
        if (name.starts_with("y_")) {
            EXPECT_TRUE(st.ok()) << name << ": " << json::message(st.code) << " at " << st.offset;
        } else if (name.starts_with("n_")) {
            EXPECT_FALSE(st.ok()) << name;
            EXPECT_NE(st.code, Error::kRefused) << name;
            EXPECT_FALSE(json::message(st.code).empty()) << name;
            EXPECT_LE(st.offset, text.size()) << name;
        }
    }
    EXPECT_GT(files, 300u);
}

// ---------------------------------------------------------------- Value

TEST(JsonValue, SortedObjectsKeepTheLastOfARepeatedKey) {
    auto r = json::parse_value(R"({"b":1,"a":{"z":[],"y":null},"b":"two","\u0061":3,"é":0,"B":4})");
    ASSERT_TRUE(r.ok());
    std::string out;
    json::CompactWriter w(out);
    json::emit(r.value(), w);
    EXPECT_EQ(out, "{\"B\":4,\"a\":3,\"b\":\"two\",\"\xC3\xA9\":0}");
    ASSERT_NE(r.value().find("b"), nullptr);
    EXPECT_EQ(r.value().find("b")->string(), "two");
    EXPECT_EQ(r.value().find("c"), nullptr);
}

TEST(JsonValue, AsWrittenBuilderKeepsOrderAndRepeatsAndAcceptReplays) {
    const std::string text = R"({"b":1,"a":[true,-2,2.5,"x\n"],"b":{}})";
    std::pmr::monotonic_buffer_resource arena;
    json::ValueBuilder builder(json::ValueBuilder::Keys::kAsWritten, json::ValueBuilder::Strings::kBorrow,
                               &arena);
    json::Reader reader(text);
    ASSERT_TRUE(reader.parse(builder).ok());
    ASSERT_TRUE(builder.done());
    const json::Value v = builder.take();
    ASSERT_EQ(v.object().size(), 3u);
    // Unescaped strings borrow from the text, escaped ones from the arena.
    EXPECT_FALSE(v.object()[0].key.owned());
    EXPECT_EQ(v.object()[0].key.view().data(), text.data() + 2);
    EXPECT_TRUE(v.object()[1].value.array()[3].string() == "x\n");
    // Replaying the value gives the same events as reading the text.
    Recorder replayed;
    EXPECT_EQ(v.accept(replayed), Step::kGo);
    EXPECT_EQ(replayed.log, "{ k:b u1 k:a [ t i-2 d2.5 s:x\n ] k:b { } } ");
    // A copy takes its containers from the default resource.
    const json::Value copy = v;
    EXPECT_EQ(copy.object()[1].value.array()[3].string(), "x\n");
}
