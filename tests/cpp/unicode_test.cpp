#include <gtest/gtest.h>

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
    struct Case {
        char32_t c;
        bool alnum;
        const char* what;
    };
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
    for (const Case& k : cases)
        EXPECT_EQ(is_alphanumeric(k.c), k.alnum) << std::hex << "U+" << unsigned(k.c) << " " << k.what;
}

// The lookup must agree with the committed table at every range boundary,
// and the table must be sorted with no touching or overlapping ranges.
TEST(UnicodeAlnum, LookupMatchesTableAtEveryBoundary) {
    std::ifstream in(QEV_SOURCE_DIR "/src/qev/unicode/alnum_table.inc");
    ASSERT_TRUE(in) << "alnum_table.inc not found";
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();

    std::vector<std::pair<char32_t, char32_t>> ranges;
    // Entries read "{0xLO, 0xHI}".
    for (const char* p = std::strstr(text.c_str(), "{0x"); p; p = std::strstr(p, "{0x")) {
        char* end = nullptr;
        const unsigned long lo = std::strtoul(p + 1, &end, 16);
        const unsigned long hi = std::strtoul(end + 1, &end, 16);  // skips ", "
        ranges.emplace_back(char32_t(lo), char32_t(hi));
        p = end;
    }
    ASSERT_GT(ranges.size(), 500u);
    EXPECT_NE(text.find("Unicode 15.0.0"), std::string::npos) << "header names the version";

    for (std::size_t k = 0; k < ranges.size(); ++k) {
        auto [lo, hi] = ranges[k];
        ASSERT_LE(lo, hi);
        if (k > 0) {
            ASSERT_GT(lo, ranges[k - 1].second + 1) << "ranges must be sorted and apart";
        }
        EXPECT_TRUE(is_alphanumeric(lo)) << std::hex << unsigned(lo);
        EXPECT_TRUE(is_alphanumeric(hi)) << std::hex << unsigned(hi);
        EXPECT_TRUE(is_alphanumeric(lo + (hi - lo) / 2)) << std::hex << unsigned(lo);
        if (lo > 0) {
            EXPECT_FALSE(is_alphanumeric(lo - 1)) << std::hex << unsigned(lo - 1);
        }
        EXPECT_FALSE(is_alphanumeric(hi + 1)) << std::hex << unsigned(hi + 1);
    }
}
