// The module boundary's text conversions and the output buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qev/json/writer.hpp"
#include "qev/lib.hpp"
#include "qev/out_buffer.hpp"
#include "qev/transcode.hpp"
#include "qev/unicode/unicode.hpp"

using namespace qev;
using namespace qev::transcode;

namespace {

// The reference: one code point at a time, by the definition.
std::string utf8_of(const std::vector<char32_t>& cps) {
    // Each code point is encoded by its range: below 0x80 one byte, below 0x800 two, below 0x10000
    // three, else four. For example, U+20AC takes the three-byte branch: 0xE0|(0x20AC>>12) is
    // 0xE2, 0x80|(0x82&0x3F) is 0x82, and 0x80|(0x20AC&0x3F) is 0xAC, giving E2 82 AC.
    std::string s;
    for (char32_t c : cps) {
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
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Random text below `limit`, mostly ASCII runs (the fast path) with wider
// characters between them, never a surrogate.
std::vector<char32_t> random_text(std::mt19937& rng, std::size_t n, char32_t limit) {
    std::vector<char32_t> out;
    // `any` draws from 0x80 up to limit-1, so `limit` must be above 0x80. `pick` below 7, about
    // seven draws in ten, adds one of 'a' to 'j'.
    std::uniform_int_distribution<std::uint32_t> any(0x80, limit - 1);
    std::uniform_int_distribution<int> pick(0, 9);
    while (out.size() < n) {
        if (pick(rng) < 7) {
            out.push_back(static_cast<char32_t>('a' + pick(rng)));
            continue;
        }
        char32_t c = any(rng);
        // Surrogates become U+FFFD. That is below 0x10000, so the replacement still fits the
        // 16-bit limit. With the 8-bit limit of 0x100 this branch never fires.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        out.push_back(c);
    }
    return out;
}

// Each char32_t is narrowed into a Char unit, so the caller must keep every code point within the
// unit's range.
template <class Char>
void round_trip(const std::vector<char32_t>& cps) {
    const std::vector<Char> units(cps.begin(), cps.end());
    // The buffer is sized by utf8_capacity for this unit width. It is shrunk to e.size only after
    // a successful encode.
    std::string encoded(utf8_capacity(units.size(), sizeof(Char)), '\0');
    const Encoded e = encode_utf8(units.data(), units.size(), encoded.data());
    ASSERT_TRUE(e.ok());
    encoded.resize(e.size);
    ASSERT_EQ(encoded, utf8_of(cps));

    const Shape shape = scan_utf8(encoded);
    ASSERT_TRUE(shape.valid);
    ASSERT_EQ(shape.chars, cps.size());
    char32_t max = 0;
    for (char32_t c : cps) max = c > max ? c : max;
    // The unit width the text needs is derived from its largest code point. Only 'a' to 'j' gives
    // 0; an U+00E9 at most gives 1; an U+20AC gives 2; anything from U+10000 up gives 4.
    const int expected = max < 0x80 ? 0 : max < 0x100 ? 1 : max < 0x10000 ? 2 : 4;
    ASSERT_EQ(unit_bytes_for(shape.max_byte), expected);

    // One slot more than the expected count is given to the decoder. It is dropped before
    // comparing, so `back` must equal `units` exactly.
    std::vector<Char> back(cps.size() + 1);
    ASSERT_EQ(decode_utf8(encoded, back.data()), cps.size());
    back.pop_back();
    ASSERT_EQ(back, units);
}

}  // namespace

TEST(Transcode, EveryWidthRoundTripsThroughUtf8) {
    // A fixed seed makes every failing trial repeat on the next run.
    std::mt19937 rng(13);
    for (std::size_t n : {0, 1, 7, 8, 9, 31, 1000}) {
        for (int trial = 0; trial < 20; ++trial) {
            // Each width gets a limit matching its unit, so every drawn code point fits.
            round_trip<std::uint8_t>(random_text(rng, n, 0x100));
            round_trip<std::uint16_t>(random_text(rng, n, 0x10000));
            round_trip<std::uint32_t>(random_text(rng, n, 0x110000));
        }
    }
    // The edges of each length class.
    const std::vector<char32_t> edges = {0x7F, 0x80, 0xFF, 0x100, 0x7FF, 0x800, 0xD7FF,
                                         0xE000, 0xFFFF, 0x10000, 0x10FFFF};
    round_trip<std::uint32_t>(edges);
    // Long ASCII runs go a block at a time: one wider character at each
    // place around and inside the blocks, and runs of them.
    for (const char32_t wide : {char32_t{0x80}, char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1F600}}) {
        for (std::size_t at = 0; at < 50; ++at) {
            for (std::size_t run : {1, 3, 17}) {
                // Fifty 'x' with a run of `wide` from `at`. The run is clipped at the end by the
                // size check, so late starts give shorter runs.
                std::vector<char32_t> text(50, 'x');
                for (std::size_t k = at; k < at + run && k < text.size(); ++k) text[k] = wide;
                // Each width is tried only where `wide` fits its unit. 0xE9 fits 8-bit units,
                // 0x20AC fits 16-bit units, and 0x1F600 fits only 32-bit units.
                if (wide < 0x100) round_trip<std::uint8_t>(text);
                if (wide < 0x10000) round_trip<std::uint16_t>(text);
                round_trip<std::uint32_t>(text);
            }
        }
    }
}

// Decoding gives, character by character, what the Unicode helpers' own
// decoder reads in the same bytes, on random text of every length class with
// the edges of each among it; the widest character is the highest one above
// U+007F, and scan_utf8 counts the same characters.
TEST(Transcode, DecodingAgreesWithTheUnicodeDecoder) {
    const char32_t edges[] = {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    std::mt19937 rng(29);
    for (int trial = 0; trial < 400; ++trial) {
        // Lengths cycle through 0 to 39, and the edges cycle through all eight by trial%8. Each
        // edge goes at a random place, from before the first character to after the last.
        std::vector<char32_t> cps = random_text(rng, static_cast<std::size_t>(trial % 40), 0x110000);
        cps.insert(cps.begin() + static_cast<std::ptrdiff_t>(rng() % (cps.size() + 1)), edges[trial % 8]);
        const std::string text = utf8_of(cps);
        std::vector<std::uint32_t> want;
        std::uint32_t want_widest = 0;
        for (std::size_t i = 0; i < text.size();) {
            // The loop has no increment of its own; it relies on unicode::decode moving `i` past
            // each character it reads.
            want.push_back(unicode::decode(text, i));
            // Only code points above 0x7F count, so an all-ASCII text expects a widest of 0.
            if (want.back() > 0x7F && want.back() > want_widest) want_widest = want.back();
        }
        // A UTF-8 text never has more characters than bytes, so text.size() slots are enough.
        std::vector<std::uint32_t> got(text.size());
        std::uint32_t widest = 0;
        const std::size_t n = decode_utf8(text, got.data(), widest);
        ASSERT_NE(n, kNone) << trial;
        got.resize(n);
        EXPECT_EQ(got, want) << trial;
        EXPECT_EQ(widest, want_widest) << trial;
        EXPECT_EQ(scan_utf8(text).chars, want.size()) << trial;
    }
}

TEST(Transcode, SurrogatesAreRefusedAsOneRun) {
    struct Case {
        std::vector<char32_t> text;
        std::size_t start, end;
    };
    // bad_start and bad_end are unit indices of a half-open run of adjacent surrogates. In the
    // fourth case the run 2 to 5 covers three surrogates and stops at 'y'; the lone 0xDC00 after
    // it is not part of the expected result. The last two cases put the surrogates after 9 and 18
    // ASCII units.
    const Case cases[] = {
        {{'a', 0xD800, 'b'}, 1, 2},
        {{0xDFFF}, 0, 1},
        {{'a', 0xD83D, 0xDE00, 'b'}, 1, 3},           // a pair is two surrogates
        {{'x', 0xE9, 0xD800, 0xDC00, 0xDBFF, 'y', 0xDC00}, 2, 5},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xDC00}, 9, 10},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 0xDC00, 0xD800, 's'}, 18, 20},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint16_t> u16(c.text.begin(), c.text.end());
        const std::vector<std::uint32_t> u32(c.text.begin(), c.text.end());
        // The buffer is sized for 4-byte units, the larger of the two widths, and both encodes
        // share it.
        std::string out(utf8_capacity(c.text.size(), 4), '\0');
        for (const Encoded& e : {encode_utf8(u16.data(), u16.size(), out.data()),
                                 encode_utf8(u32.data(), u32.size(), out.data())}) {
            EXPECT_FALSE(e.ok());
            EXPECT_EQ(e.bad_start, c.start);
            EXPECT_EQ(e.bad_end, c.end);
        }
    }
}

TEST(Transcode, MalformedUtf8IsFound) {
    const std::string bad[] = {
        "\x80",              // continuation without a lead
        "\xC0\x80",          // overlong
        "\xC1\xBF",          // overlong
        "\xE0\x80\x80",      // overlong
        "\xF0\x80\x80\x80",  // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",  // no such lead byte
        "\xFF",              // no such byte
        "\xE2\x82",          // cut short
        "\xE2\x82x",         // cut short
        "\xC3",              // cut short at the end
    };
    for (const std::string& b : bad) {
        // Each bad sequence is checked alone, after eight ASCII bytes, after a two-byte character
        // with ASCII following, and between two runs of 40 ASCII bytes.
        for (const std::string& text : {b, "12345678" + b, "\xC3\xA9" + b + "abc",
                                        std::string(40, 'a') + b + std::string(40, 'a')}) {
            SCOPED_TRACE(text);
            EXPECT_FALSE(scan_utf8(text).valid);
            std::vector<std::uint32_t> out(text.size());
            EXPECT_EQ(decode_utf8(text, out.data()), kNone);
        }
    }
}

TEST(Transcode, DecodingRefusesCharactersWiderThanTheUnit) {
    std::vector<std::uint8_t> u8(8);
    std::vector<std::uint16_t> u16(8);
    // For 8-bit units U+00FF is the highest character that fits, so U+0100 gives kNone. For 16-bit
    // units U+FFFF fits, and U+1F600 is refused.
    EXPECT_EQ(decode_utf8("\xC3\xBF", u8.data()), 1u);  // U+00FF fits
    EXPECT_EQ(decode_utf8("\xC4\x80", u8.data()), kNone);
    EXPECT_EQ(decode_utf8("\xEF\xBF\xBF", u16.data()), 1u);  // U+FFFF fits
    EXPECT_EQ(decode_utf8("\xF0\x9F\x98\x80", u16.data()), kNone);
}

TEST(Transcode, BoundaryBeforeNeverSplitsACharacter) {
    const std::string s = "ab\xE2\x82\xAC" "c";  // a, b, U+20AC, c
    // U+20AC occupies bytes 2 to 4. Positions 3 and 4 fall inside it and go back to its lead at 2.
    // Position 5 is already a boundary, and positions past the end give s.size().
    EXPECT_EQ(boundary_before(s, 0), 0u);
    EXPECT_EQ(boundary_before(s, 2), 2u);
    EXPECT_EQ(boundary_before(s, 3), 2u);
    EXPECT_EQ(boundary_before(s, 4), 2u);
    EXPECT_EQ(boundary_before(s, 5), 5u);
    EXPECT_EQ(boundary_before(s, 100), s.size());
}

TEST(OutputBuffer, JsonWriterWritesTheSameTextAsIntoAString) {
    // One parsed document is written both into a std::string and into an OutputBuffer, and the two
    // texts must match byte for byte.
    const auto doc = qev_core::parse_source(
        "# Plan \xC3\xA9\n  [ ] ship it #tag @dan\n  [x] \"quoted\" \\ back\n"
        "flow:\n  a --go--> b\n");
    ASSERT_TRUE(doc);
    std::string s;
    json::write_document(s, doc.value());
    OutputBuffer b;
    json::write_document(b, doc.value());
    EXPECT_EQ(b.view(), s);
    std::string n;
    OutputBuffer nb;
    // The numbers are appended into a second pair of sinks, one after another. The final
    // comparison therefore covers every double, the negative int and the largest uint64_t, in
    // order.
    for (double x : {0.0, -1.5, 1e-7, 1e300}) {
        json::write_double(n, x);
        json::write_double(nb, x);
    }
    json::write_int(n, -42);
    json::write_int(nb, -42);
    json::write_uint(n, 18446744073709551615ull);
    json::write_uint(nb, 18446744073709551615ull);
    EXPECT_EQ(nb.view(), n);
}
