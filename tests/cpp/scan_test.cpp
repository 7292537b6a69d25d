// The parser's byte scans against their one-byte-at-a-time meaning, on every
// length around the block sizes and every start position. Each text sits at
// the very end of its own heap buffer, so a read past it is an error under
// AddressSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "qev/parse/scan.hpp"

namespace {

using namespace qev::parse;

std::size_t naive_pair(std::string_view s, std::size_t from) {
    for (std::size_t i = from; i + 1 < s.size(); ++i)
        if (s[i] == '/' && s[i + 1] == '/') return i;
    return s.size();
}

std::size_t naive_spaces(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

std::size_t naive_any(std::string_view s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (s[i] == '#' || s[i] == '|') return i;
    return s.size();
}

TEST(Scan, AgreesWithByteByByteOnEveryLengthAndStart) {
    std::mt19937 rng(7);
    // Few distinct bytes, so that pairs, runs and near misses ("/x/") are common;
    // 0xAF holds both bits that a carry between bytes would disturb.
    const std::string alphabet = " //#|a\xAF";
    for (std::size_t n = 0; n <= 48; ++n) {
        for (int round = 0; round < 200; ++round) {
            auto buffer = std::make_unique<char[]>(n == 0 ? 1 : n);  // exactly the text
            for (std::size_t k = 0; k < n; ++k) buffer[k] = alphabet[rng() % alphabet.size()];
            const std::string_view s(buffer.get(), n);
            ASSERT_EQ(scan::leading_spaces(s), naive_spaces(s)) << s;
            for (std::size_t from = 0; from <= n; ++from) {
                ASSERT_EQ((scan::find_pair<'/', '/'>(s, from)), naive_pair(s, from))
                    << s << " from " << from;
                ASSERT_EQ((scan::find_any<'#', '|'>(s, from)), naive_any(s, from))
                    << s << " from " << from;
                ASSERT_EQ(scan::find_byte(s, '#', from), std::min(s.find('#', from), n))
                    << s << " from " << from;
            }
            ASSERT_EQ(scan::count_of<'#'>(s), static_cast<std::size_t>(std::count(s.begin(), s.end(), '#')))
                << s;
            std::string copy(n, '\0');
            ASSERT_EQ(scan::copy_counting<'#'>(s, copy.data()), scan::count_of<'#'>(s)) << s;
            ASSERT_EQ(copy, s);
        }
    }
}

// Counting (alone or while copying) adds its byte counters up every 255
// blocks of 16: texts on both sides of those bounds, all matches (a counter
// at its limit) or every third.
TEST(Scan, CountsAcrossTheCounterBounds) {
    for (std::size_t n : {4079u, 4080u, 4081u, 4096u, 8160u, 8177u, 100000u}) {
        const std::string all(n, '\n');
        EXPECT_EQ(scan::count_of<'\n'>(all), n);
        std::string some(n, 'x');
        for (std::size_t k = 0; k < n; k += 3) some[k] = '\n';
        EXPECT_EQ(scan::count_of<'\n'>(some), (n + 2) / 3) << n;
        std::string copy(n, '\0');
        EXPECT_EQ(scan::copy_counting<'\n'>(all, copy.data()), n);
        EXPECT_EQ(scan::copy_counting<'\n'>(some, copy.data()), (n + 2) / 3) << n;
        EXPECT_EQ(copy, some) << n;
    }
}

}  // namespace
