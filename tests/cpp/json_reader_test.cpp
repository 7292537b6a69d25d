// The JSON syntax layer: error codes and points, numbers, strings, events,
// the cursor's points and its close steps, the conformance corpus, and the
// generic Value that tests compare with.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "json_value.hpp"
#include "qev/json/reader.hpp"
#include "qev/json/writer.hpp"
#include "test_support.hpp"
#include "json_text.hpp"

using namespace qev;
using json::Cursor;
using json::Error;

namespace {

// Logs events as a compact text: { } [ ] k:key s:str (S: when the string
// came from the scratch buffer), u, i, d numbers, n, t, f.
struct Recorder {
    std::string log;

    void note(std::string entry) {
        log += entry;
        log += ' ';
    }
    void null() { note("n"); }
    void boolean(bool b) { note(b ? "t" : "f"); }
    void uint64(std::uint64_t u) {
        std::string s = "u";
        json::write_uint(s, u);
        note(s);
    }
    void int64(std::int64_t i) {
        std::string s = "i";
        json::write_int(s, i);
        note(s);
    }
    void number(double d) {
        std::string s = "d";
        json::write_double(s, d);
        note(s);
    }
    void string(std::string_view s, bool scratch) { note((scratch ? "S:" : "s:") + std::string(s)); }
    void key(std::string_view k, bool scratch) { note((scratch ? "K:" : "k:") + std::string(k)); }
    void start_object() { note("{"); }
    void end_object() { note("}"); }
    void start_array() { note("["); }
    void end_array() { note("]"); }
};

json::Status read(std::string_view text) {
    Cursor c(text);
    if (c.skip()) c.finish();
    return c.status();
}

std::string events(std::string_view text) {
    Recorder rec;
    const json::Status st = json::read_events(text, rec);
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

// A raw control character is refused on each of the string's paths: the
// word-at-a-time scan, the byte loop after it, and the copy after an
// escape; DEL is text on all of them.
TEST(JsonReader, EveryControlCharacterIsRefusedOnEveryStringPath) {
    struct Path {
        std::string_view head, tail;
        std::size_t offset;
    };
    const Path paths[] = {
        {"\"abcd", "efghijkl\"", 6},  // inside a word of the wide scan
        {"\"ab", "\"", 4},            // the byte loop
        {"\"\\n", "\"", 4},           // after an escape
    };
    for (const Path& p : paths) {
        for (int c = 0; c < 0x20; ++c) {
            const std::string text = std::string(p.head) + static_cast<char>(c) + std::string(p.tail);
            const json::Status st = read(text);
            EXPECT_EQ(st.code, Error::kControlCharacter) << p.head << " + " << c;
            EXPECT_EQ(st.offset, p.offset) << p.head << " + " << c;
        }
        EXPECT_TRUE(read(std::string(p.head) + "\x7f" + std::string(p.tail)).ok()) << p.head;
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

// Random number texts of every shape the grammar allows (sign, leading
// zeros in the fraction, 1 to 30 digits, exponents near and beyond the
// double range) read as from_chars reads them: to the same bits, with an
// underflow a zero of the number's sign and an overflow refused.
TEST(JsonReader, RandomNumberTextsReadAsFromChars) {
    std::mt19937_64 rng(20261213);
    const auto digits = [&](std::string& s, std::size_t n, bool lead) {
        for (std::size_t k = 0; k < n; ++k)
            s += static_cast<char>('0' + (k == 0 && lead ? 1 + rng() % 9 : rng() % 10));
    };
    std::size_t failures = 0;
    for (int n = 0; n < 400000; ++n) {
        std::string text;
        if (rng() % 2) text += '-';
        const int shape = static_cast<int>(rng() % 4);
        if (shape == 0) {
            text += "0.";
            text.append(rng() % 12, '0');
            digits(text, 1 + rng() % 20, true);
        } else {
            digits(text, 1 + rng() % (shape == 1 ? 25 : 18), true);
            if (shape != 3) {
                text += '.';
                digits(text, 1 + rng() % 20, false);
            }
        }
        if (shape == 3 || rng() % 2) {
            text += rng() % 2 ? 'e' : 'E';
            if (rng() % 2) text += rng() % 2 ? '-' : '+';
            const int scale = static_cast<int>(rng() % 3);
            text += std::to_string(scale == 0 ? rng() % 30 : scale == 1 ? rng() % 340 : 280 + rng() % 60);
        }
        double want = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), want);
        // from_chars tells underflow from overflow by no sign: only a negative
        // exponent makes these texts tiny, only a positive one huge.
        const bool tiny = text.find("e-") != std::string::npos || text.find("E-") != std::string::npos;
        if (r.ec == std::errc::result_out_of_range) want = text[0] == '-' ? -0.0 : 0.0;
        Cursor c(text);
        Cursor::Number kind;
        std::uint64_t u;
        std::int64_t i;
        double got = 0;
        ASSERT_EQ(c.peek(), Cursor::Token::kNumber);
        const bool ok = c.number(kind, u, i, got);
        bool good;
        if (r.ec == std::errc::result_out_of_range && !tiny) good = !ok && c.status().code == Error::kNumberOutOfRange;
        else if (ok && kind != Cursor::Number::kDouble) good = text.find_first_of(".eE") == std::string::npos;
        else good = ok && std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want);
        if (!good && ++failures <= 10) ADD_FAILURE() << text;
    }
    EXPECT_EQ(failures, 0u);
}

// Where the cursor stands after each step, which is where a caller's
// refusal points: past a scalar, before an opening bracket, past a closing
// bracket, past a key and the white space after it.
TEST(JsonCursor, PointsAfterEachStep) {
    struct Case {
        std::string_view text;
        std::function<void(Cursor&)> steps;
        std::size_t offset;
    };
    const auto second_element = [](Cursor& c) {
        c.peek();
        c.enter_array();
        c.first_element();
        c.skip();
        c.next_element();
    };
    const Case cases[] = {
        {"[1, \"ab\" ]", [&](Cursor& c) { second_element(c);
             c.skip(); }, 8},
        {"[1, {} ]", [&](Cursor& c) { second_element(c);
             c.peek(); }, 4},
        {"[1, {} ]", [&](Cursor& c) { second_element(c);
             c.skip(); }, 6},
        {"[[1] , 2]", [&](Cursor& c) { c.enter_array();
             c.first_element();
             c.skip(); }, 4},
        {"{\"ab\"  :1}", [](Cursor& c) { c.enter_object();
             c.first_member(); }, 7},
        {" 7 ", [](Cursor& c) { c.skip(); }, 2},
    };
    for (const Case& k : cases) {
        Cursor c(k.text);
        k.steps(c);
        EXPECT_TRUE(c.ok()) << k.text;
        EXPECT_EQ(c.offset(), k.offset) << k.text;
    }
}

TEST(JsonCursor, SkipUnlimitedStillChecksTheSyntax) {
    const std::string text = "{\"a\":" + std::string(200, '[') + "\"s\"" + std::string(200, ']') + ",\"b\":1}";
    Cursor c(text);
    ASSERT_TRUE(c.enter_object() && c.first_member() && c.colon());
    EXPECT_TRUE(c.skip(true));
    ASSERT_EQ(c.next_member(), 1);
    EXPECT_EQ(c.key(), "b");
    EXPECT_EQ(c.depth(), 1u);
    // Counted against the limit, the same value fails at level 129.
    Cursor limited(text);
    ASSERT_TRUE(limited.enter_object() && limited.first_member() && limited.colon());
    EXPECT_FALSE(limited.skip());
    EXPECT_EQ(limited.status().code, Error::kRecursionLimitExceeded);
    EXPECT_EQ(limited.status().offset, 5u + 127);
    Cursor bad("{\"a\":[1,}]}");
    ASSERT_TRUE(bad.enter_object() && bad.first_member() && bad.colon());
    EXPECT_FALSE(bad.skip(true));
    EXPECT_EQ(bad.status().code, Error::kExpectedValue);
    EXPECT_EQ(bad.status().offset, 9u);
}

// close_point: on to where the innermost container's end is sought;
// close_last_element: only the closing bracket may follow.
TEST(JsonCursor, ClosePointAndLastElement) {
    const std::pair<std::string_view, std::size_t> in_array[] = {
        {"[{} , \n {}]", 8},  // past the comma and the white space after it
        {"[{}  ]", 6},        // past the closing bracket
        {"[{} x", 4},         // where the next byte is not taken
    };
    for (auto [text, offset] : in_array) {
        Cursor c(text);
        ASSERT_TRUE(c.enter_array() && c.first_element() && c.skip()) << text;
        EXPECT_EQ(c.close_point(true), offset) << text;
    }
    const std::pair<std::string_view, std::size_t> in_object[] = {
        {"{\"dup\" :1}", 7},  // after a key: on to the colon, not past it
        {"{\"dup\" }", 8},    // a key followed by the close
    };
    for (auto [text, offset] : in_object) {
        Cursor c(text);
        ASSERT_TRUE(c.enter_object() && c.first_member()) << text;
        EXPECT_EQ(c.close_point(false), offset) << text;
    }
    const std::pair<std::string_view, json::Status> last[] = {
        {"[[] ]", {}},
        {"[[], 1]", {Error::kTrailingCharacters, 6}},
        {"[[],]", {Error::kTrailingComma, 5}},
        {"[[], ", {Error::kTrailingCharacters, 5}},
        {"[[] x", {Error::kTrailingCharacters, 5}},
        {"[[]", {Error::kEofWhileParsingList, 3}},
    };
    for (auto [text, want] : last) {
        Cursor c(text);
        ASSERT_TRUE(c.enter_array() && c.first_element() && c.skip()) << text;
        if (c.close_last_element()) c.finish();
        EXPECT_EQ(c.status().code, want.code) << text;
        EXPECT_EQ(c.status().offset, want.offset) << text;
    }
    // A refusal keeps the point the caller names; a later error does not
    // replace it.
    Cursor c("[1 2]");
    c.refuse(1);
    c.enter_array();
    EXPECT_EQ(c.status().code, Error::kRefused);
    EXPECT_EQ(c.status().offset, 1u);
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
    // As written: text order, a repeated key kept.
    auto as_written = json::parse_value(R"({"b":1,"a":2,"b":3})", json::ValueBuilder::Keys::kAsWritten);
    ASSERT_TRUE(as_written.ok());
    std::string written;
    json::CompactWriter w2(written);
    json::emit(as_written.value(), w2);
    EXPECT_EQ(written, R"({"b":1,"a":2,"b":3})");
}
