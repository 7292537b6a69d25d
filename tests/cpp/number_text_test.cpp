// The .qev writers' double text against the shared table of doubles: each
// row's JSON text gives the shortest digits and their exponent, which the
// .qev text must show in positional notation.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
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

}  // namespace
