// The .qev writers' double text against the shared table of doubles: each
// row's JSON text gives the shortest digits and their exponent, which the
// .qev text must show in positional notation. The shortest digits and the
// decimal-to-double conversion against the standard library's on random
// doubles.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "qev/text/number.hpp"
#include "test_support.hpp"

namespace {

// The positional text of a JSON number text ("1.5e-7" -> "0.00000015",
// "1e+16" -> "10000000000000000", "1500.0" -> "1500"); "null" stays.
std::string positional(std::string_view json) {
    std::string out;
    if (json.starts_with('-')) {
        out += '-';
        json.remove_prefix(1);
    }
    const std::size_t e = json.find('e');
    const std::string_view mantissa = json.substr(0, e);
    int exp = e == std::string_view::npos ? 0 : std::stoi(std::string(json.substr(e + 1)));
    const std::size_t dot = mantissa.find('.');
    std::string digits(mantissa.substr(0, dot));
    int point = static_cast<int>(digits.size()) + exp;  // digits before the point
    if (dot != std::string_view::npos) digits += mantissa.substr(dot + 1);
    // Leading and trailing zeros carry nothing.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return out + "0";
    point -= static_cast<int>(first);
    digits.erase(0, first);
    digits.erase(digits.find_last_not_of('0') + 1);
    const int n = static_cast<int>(digits.size());
    if (point <= 0) return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    if (point >= n) return out + digits + std::string(static_cast<std::size_t>(point - n), '0');
    return out + digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
}

std::string qev_text(double x) {
    std::string s;
    qev::text::append_double(s, x);
    return s;
}

TEST(DoubleText, SharedWriteTableInPositionalNotation) {
    std::size_t failures = 0;
    const std::size_t rows = qev::testing::for_each_number_row([&](double x, const std::string& json) {
        if (json == "null") return;  // non-finite: "NaN", "inf", "-inf" are tested apart
        const std::string want = positional(json);
        if (qev_text(x) != want && ++failures <= 10)
            ADD_FAILURE() << json << " -> " << qev_text(x) << ", want " << want;
        // The text reads back as the same double.
        if (std::strtod(want.c_str(), nullptr) != x && ++failures <= 10) ADD_FAILURE() << want;
    });
    if (rows == 0) return;
    EXPECT_GT(rows, 10000u);
    EXPECT_EQ(failures, 0u);
}

// Random bit patterns, weighted towards the hard ones: few significand bits
// (short digits, integers), powers of two (a closer lower neighbour),
// subnormals and the extremes of the exponent.
std::uint64_t random_double_bits(std::mt19937_64& rng) {
    std::uint64_t bits = rng() & 0x7FFFFFFFFFFFFFFFULL;
    switch (rng() % 5) {
        case 0: bits = (bits & 0x7FF0000000000000ULL) | (rng() % 256); break;
        case 1: bits = (bits & 0x7FF0000000000000ULL) | ((rng() % 256) << 44); break;
        case 2: bits &= 0x7FF0000000000000ULL; break;
        case 3: bits &= rng() % 2 ? 0x000FFFFFFFFFFFFFULL : 0x7FFFFFFFFFFFFFFFULL; break;
        default: break;
    }
    return bits;
}

TEST(ShortestDigits, AgreeWithToCharsOnRandomDoubles) {
    std::mt19937_64 rng(12131413);
    std::size_t failures = 0;
    for (int n = 0; n < 2000000; ++n) {
        const double x = std::bit_cast<double>(random_double_bits(rng));
        if (!std::isfinite(x) || x == 0) continue;
        // to_chars' scientific text without a precision: d[.ddd]e<exp>.
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
        const std::string sci(buf, r.ptr);
        const std::size_t e = sci.find('e');
        std::string want = sci.substr(0, 1) + (e > 1 ? sci.substr(2, e - 2) : "");
        const int want_point = std::stoi(sci.substr(e + 1)) + 1;
        const qev::text::ShortestDigits d = qev::text::shortest_digits(x);
        if ((std::string(d.digits(), static_cast<std::size_t>(d.count)) != want || d.point != want_point) &&
            ++failures <= 10)
            ADD_FAILURE() << sci << " -> " << std::string(d.digits(), static_cast<std::size_t>(d.count)) << " point "
                          << d.point;
    }
    EXPECT_EQ(failures, 0u);
}

// The fast conversion either declines or gives from_chars' double: on the
// shortest digits of random doubles, on those digits lengthened to 17-19
// (the same double or a neighbour), and on random significands and powers.
TEST(DecimalToDouble, DeclinesOrAgreesWithFromChars) {
    std::mt19937_64 rng(99);
    std::size_t failures = 0, taken = 0, cases = 0;
    const auto check = [&](std::uint64_t w, int q) {
        if (w == 0) return;
        ++cases;
        std::string text = std::to_string(w) + "e" + std::to_string(q);
        double want = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), want);
        double got = 0;
        if (!qev::text::decimal_to_double(w, q, got)) return;
        ++taken;
        if ((r.ec != std::errc() || std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(want)) &&
            ++failures <= 10)
            ADD_FAILURE() << text;
    };
    for (int n = 0; n < 1000000; ++n) {
        const double x = std::bit_cast<double>(random_double_bits(rng));
        if (!std::isfinite(x) || x == 0) continue;
        const qev::text::ShortestDigits d = qev::text::shortest_digits(x);
        std::uint64_t w = std::stoull(std::string(d.digits(), static_cast<std::size_t>(d.count)));
        int q = d.point - d.count;
        check(w, q);
        while (w < 1000000000000000000ULL) {
            w = w * 10 + rng() % 10;
            --q;
        }
        check(w, q);
        check(rng() % 10000000000000000000ULL, static_cast<int>(rng() % 700) - 350);
    }
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(taken, cases / 2);  // the fast path is the common one
}

}  // namespace
