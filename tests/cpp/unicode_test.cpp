/*
 * Tests the qev::unicode functions against fixed expectations: is_alphanumeric over hand-picked
 * code points and over every range of the committed alnum_table.inc, decode over every scalar
 * value and a set of bad starts, and trim and leading_white_space over white space beyond ASCII.
 * The file-local utf8_of builds the input bytes from the encoding rules, apart from the library,
 * so decode is checked against an independent encoder rather than against itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qev/unicode/unicode.hpp"

using qev::unicode::is_alphanumeric;

TEST(UnicodeAlnum, KnownCodePoints) {
    // Each case pairs a code point with the expected answer; the label only names the case in a
    // failure message.
    struct Case {
        char32_t c;
        bool alnum;
        const char* what;
    };
    // Letters sit beside their neighbours ('@', '[', '`', '{'), so an off-by-one at an ASCII range
    // edge shows up, and 0x110000 checks input past the last code point.
    const Case cases[] = {
        {U'0', true, "ASCII digit"},
        {U'9', true, "ASCII digit"},
        {U'A', true, "ASCII upper"},
        {U'z', true, "ASCII lower"},
        {U'_', false, "underscore"},
        {U'@', false, "just below A"},
        {U'[', false, "just above Z"},
        {U'`', false, "just below a"},
        {U'{', false, "just above z"},
        {U' ', false, "space"},
        {0x00, false, "NUL"},
        {0x7F, false, "DEL"},
        {0x00AA, true, "feminine ordinal (Lo)"},
        {0x00B2, true, "superscript two (No)"},
        {0x00BD, true, "one half (No)"},
        {0x00D7, false, "multiplication sign"},
        {0x00E9, true, "e acute"},
        {0x00F7, false, "division sign"},
        {0x00A0, false, "no-break space"},
        {0x0301, false, "combining acute (Mn, not Alphabetic)"},
        {0x0345, true, "combining ypogegrammeni (Other_Alphabetic)"},
        {0x0660, true, "Arabic-Indic zero (Nd)"},
        {0x2070, true, "superscript zero (No)"},
        {0x2160, true, "Roman numeral one (Nl)"},
        {0x24B6, true, "circled A (So, Other_Alphabetic)"},
        {0x3007, true, "ideographic zero (Nl)"},
        {0x3000, false, "ideographic space"},
        {0x4E00, true, "first CJK unified ideograph"},
        {0x9FFF, true, "last CJK unified ideograph of Unicode 15.0"},
        {0xAC00, true, "Hangul syllable"},
        {0xFF10, true, "fullwidth digit zero"},
        {0xFEFF, false, "byte-order mark"},
        {0xFFFD, false, "replacement character"},
        {0x1D7CE, true, "mathematical bold digit zero (Nd)"},
        {0x1F600, false, "emoji"},
        {0x20000, true, "CJK extension B"},
        {0x10FFFF, false, "last code point"},
        {0x110000, false, "beyond Unicode"},
    };
    // On a failure the message gives the code point in hex with its label.
    for (const Case& k : cases)
        EXPECT_EQ(is_alphanumeric(k.c), k.alnum) << std::hex << "U+" << unsigned(k.c) << " " << k.what;
}

// The lookup must agree with the committed table at every range boundary,
// and the table must be sorted with no touching or overlapping ranges.
TEST(UnicodeAlnum, LookupMatchesTableAtEveryBoundary) {
    // QEV_SOURCE_DIR must expand to a string literal, which joins the path by literal
    // concatenation.
    std::ifstream in(QEV_SOURCE_DIR "/src/qev/unicode/alnum_table.inc");
    ASSERT_TRUE(in) << "alnum_table.inc not found";
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();

    std::vector<std::pair<char32_t, char32_t>> ranges;
    // Entries read "{0xLO, 0xHI}".
    for (const char* p = std::strstr(text.c_str(), "{0x"); p; p = std::strstr(p, "{0x")) {
        char* end = nullptr;
        // p + 1 skips the brace, base 16 accepts the 0x prefix, and end is left on the comma.
        const unsigned long lo = std::strtoul(p + 1, &end, 16);
        const unsigned long hi = std::strtoul(end + 1, &end, 16);  // skips ", "
        ranges.emplace_back(char32_t(lo), char32_t(hi));
        // Resuming after the high bound keeps the next search from finding the same entry again.
        p = end;
    }
    // A floor on the count keeps a parse that finds few or no entries from letting the loop below
    // pass with nothing checked.
    ASSERT_GT(ranges.size(), 500u);
    EXPECT_NE(text.find("Unicode 15.0.0"), std::string::npos) << "header names the version";

    for (std::size_t k = 0; k < ranges.size(); ++k) {
        auto [lo, hi] = ranges[k];
        ASSERT_LE(lo, hi);
        if (k > 0) {
            // Demands a gap of at least one code point: [0x30, 0x39] followed by [0x3A, 0x40]
            // fails, since 0x3A is not above 0x39 + 1.
            ASSERT_GT(lo, ranges[k - 1].second + 1) << "ranges must be sorted and apart";
        }
        EXPECT_TRUE(is_alphanumeric(lo)) << std::hex << unsigned(lo);
        EXPECT_TRUE(is_alphanumeric(hi)) << std::hex << unsigned(hi);
        // The midpoint, e.g. 0x4D for [0x41, 0x5A].
        EXPECT_TRUE(is_alphanumeric(lo + (hi - lo) / 2)) << std::hex << unsigned(lo);
        // Without this guard lo - 1 would wrap around for a range starting at zero.
        if (lo > 0) {
            EXPECT_FALSE(is_alphanumeric(lo - 1)) << std::hex << unsigned(lo - 1);
        }
        EXPECT_FALSE(is_alphanumeric(hi + 1)) << std::hex << unsigned(hi + 1);
    }
}

namespace {

// The reference encoder, one code point by the definition.
std::string utf8_of(char32_t c) {
    std::string s;
    // U+00E9 takes the two-byte branch: 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) =
    // 0xA9.
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // U+1F600 gives 0xF0, 0x9F, 0x98, 0x80.
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

// Every scalar value decodes to itself and steps over its whole sequence,
// followed by text or at the end; a byte that starts no valid sequence
// (overlong forms, surrogates, values past U+10FFFF, a cut sequence, a lone
// continuation byte) decodes to U+FFFD and steps one byte.
TEST(UnicodeDecode, EveryScalarValueAndEveryInvalidStart) {
    std::size_t failures = 0;
    // char32_t can hold 0x110000, so the loop ends after U+10FFFF.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not scalar values; utf8_of would still give them three bytes.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string s = utf8_of(c);
        // The trailing x shows decode stops at the end of the sequence whether or not the text
        // ends there.
        for (const std::string& text : {s, s + "x"}) {
            std::size_t i = 0;
            const char32_t got = qev::unicode::decode(text, i);
            // Only the first ten mismatches are reported, to keep the output short, but every one
            // is counted for the check below.
            if ((got != c || i != s.size()) && ++failures <= 10)
                ADD_FAILURE() << std::hex << "U+" << static_cast<std::uint32_t>(c) << " read as "
                              << static_cast<std::uint32_t>(got) << " over " << i << " bytes";
        }
    }
    EXPECT_EQ(failures, 0u);
    const std::string invalid[] = {
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF",
        "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",
        "\x80", "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC3x", "\xE2\x82x", "\xF0\x9F\x98x",
    };
    for (const std::string& text : invalid) {
        std::size_t i = 0;
        EXPECT_EQ(qev::unicode::decode(text, i), char32_t{0xFFFD}) << testing::PrintToString(text);
        EXPECT_EQ(i, 1u) << testing::PrintToString(text);
    }
}

// Trimming knows the white space beyond ASCII in each sequence length, and
// stops at any other character of that length.
TEST(UnicodeDecode, TrimTakesWideWhiteSpaceOnly) {
    // U+0085 and U+00A0 take two bytes each, U+2028 and U+3000 three each.
    const std::string wide_space = utf8_of(0x85) + utf8_of(0xA0) + utf8_of(0x2028) + utf8_of(0x3000);
    // Mixes one-, two-, three- and four-byte characters, so trim must leave every sequence length
    // intact.
    const std::string word = utf8_of(0xE9) + "x" + utf8_of(0x20AC) + utf8_of(0x1F600);
    EXPECT_EQ(qev::unicode::trim(wide_space + " " + word + "\t" + wide_space), word);
    // leading_white_space counts bytes, not characters: here 2 + 2 + 3 + 3 = 10.
    EXPECT_EQ(qev::unicode::leading_white_space(wide_space + word), wide_space.size());
    // Characters next to the white space ones are not white space.
    for (char32_t c : {char32_t{0x84}, char32_t{0x86}, char32_t{0x9F}, char32_t{0xA1}, char32_t{0x1FFF},
                       char32_t{0x200B}, char32_t{0x202A}, char32_t{0x2FFF}, char32_t{0x3001}}) {
        const std::string s = utf8_of(c);
        // Each neighbour, wrapped in ASCII spaces, must come back unchanged.
        EXPECT_EQ(qev::unicode::trim(" " + s + " "), s) << std::hex << static_cast<std::uint32_t>(c);
    }
}
