// Every JSON text the library writes reads back with a strict reader (the
// syntax layer, which refuses raw control characters and anything beyond
// RFC 8259) to the very strings that went in: the string escaper over every
// control character, quotes, backslashes and characters beyond the BMP, and
// the three functions that write JSON (the syntax tree of parse, to_json,
// build_index) over documents that carry such text in their headings,
// tasks, prose, code blocks and variables. The syntax tree also reads back
// as render's input.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json_value.hpp"
#include "qev/convert/to_json.hpp"
#include "qev/index/doc_index.hpp"
#include "qev/index/doc_index_json.hpp"
#include "qev/json/reader.hpp"
#include "qev/json/tree_reader.hpp"
#include "qev/json/writer.hpp"
#include "qev/lib.hpp"
#include "json_text.hpp"

using namespace qev;

namespace {

// The texts that need care in JSON: every C0 control character, DEL, the
// quote and the backslash, and UTF-8 of two, three and four bytes (a
// character beyond the BMP is a surrogate pair in a \u escape).
std::vector<std::string> payloads() {
    std::vector<std::string> out;
    for (char c = 0; c < 0x20; ++c) out.push_back(std::string(1, c));
    for (const char* s : {"\x7f", "\"", "\\", "\\u0041", "\xC3\xA9", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80"})
        out.emplace_back(s);
    return out;
}

// The strings of a value, keys included.
void collect(const json::Value& v, std::vector<std::string>& out) {
    switch (v.kind()) {
        case json::Value::Kind::kString: out.emplace_back(v.string()); break;
        case json::Value::Kind::kArray:
            for (const json::Value& e : v.array()) collect(e, out);
            break;
        case json::Value::Kind::kObject:
            for (const json::Member& m : v.object()) {
                out.push_back(m.key);
                collect(m.value, out);
            }
            break;
        default: break;
    }
}

// Reads `text` strictly and tells whether one of its strings holds `part`.
::testing::AssertionResult reads_back_holding(std::string_view text, std::string_view part) {
    auto value = json::parse_value(text, json::ValueBuilder::Keys::kAsWritten);
    if (!value.ok()) return ::testing::AssertionFailure() << value.error().display() << " in\n" << text;
    std::vector<std::string> strings;
    collect(value.value(), strings);
    for (const std::string& s : strings)
        if (s.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no string holds the text in\n" << text;
}

bool line_break(std::string_view p) { return p == "\n" || p == "\r"; }

}  // namespace

TEST(JsonOutput, EveryStringReadsBackStrictly) {
    for (const std::string& p : payloads()) {
        const std::string s = "a" + p + "b";
        std::string text;
        json::write_string(text, s);
        for (char c : text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << text;
        json::Cursor c(text);
        std::string_view back;
        bool scratch = false;
        ASSERT_EQ(c.peek(), json::Cursor::Token::kString) << text;
        ASSERT_TRUE(c.string(back, scratch) && c.finish()) << json::message(c.status().code) << " in " << text;
        EXPECT_EQ(back, s) << text;
    }
}

TEST(JsonOutput, ParseToJsonAndBuildIndexReadBackStrictly) {
    for (const std::string& p : payloads()) {
        if (line_break(p)) continue;  // a line break ends the line that would carry it
        SCOPED_TRACE(::testing::PrintToString(p));
        // White space is the parser's to trim or expand: a word on each side.
        const std::string w = "a" + p + "b";
        const std::string source = "v = \"" + w + "\"\n" + w + "\n# H" + w + "\n  [ ] do " + w + "\n  some " +
                                   w + " words\n```sh\nx" + w + "y\n```\n";
        auto doc = qev_core::parse_source(source);
        ASSERT_TRUE(doc.ok()) << doc.error().display();
        const bool tab = p == "\t";
        const std::string_view want = tab ? "H" : std::string_view(w);

        const std::string tree = json::document_to_json(doc.value());
        EXPECT_TRUE(reads_back_holding(tree, want));
        // render reads the tree back, to an equal document.
        auto again = json::read_document(tree);
        ASSERT_TRUE(again.ok()) << again.error().display();
        EXPECT_TRUE(again.value() == doc.value());

        auto data = qev_core::to_json(doc.value());
        ASSERT_TRUE(data.ok());
        EXPECT_TRUE(reads_back_holding(data.value(), want));

        EXPECT_TRUE(reads_back_holding(index::to_json(qev_core::build_index(doc.value())), want));
    }
}
