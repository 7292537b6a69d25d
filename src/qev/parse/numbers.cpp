// Number texts of key values and field defaults. Each reader validates the
// whole text by its rule before converting, so std::from_chars never sees a
// form the rule refuses (a second sign, "nan(...)", a hex prefix).
#include "qev/parse/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qev::parse::numbers {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// ASCII case-insensitive comparison with a lower-case word.
bool equals_word(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Whether an unsigned decimal text (digits, at most one '.', optional
// exponent; already validated) names a magnitude of at least 1. Only used
// for texts std::from_chars found out of range, to tell overflow from
// underflow.
bool magnitude_at_least_one(std::string_view s) {
    std::size_t e = s.find_first_of("eE");
    std::string_view mant = s.substr(0, e);
    std::int64_t int_digits = 0, seen = 0, first_nonzero = -1;
    bool after_point = false;
    for (char c : mant) {
        if (c == '.') {
            after_point = true;
            continue;
        }
        if (!after_point) ++int_digits;
        if (c != '0' && first_nonzero < 0) first_nonzero = seen;
        ++seen;
    }
    if (first_nonzero < 0) return false;  // zero
    // Power of ten of the leading non-zero digit, plus the exponent
    // (saturated: any exponent this large decides the result on its own).
    std::int64_t power = int_digits - 1 - first_nonzero;
    if (e != std::string_view::npos) {
        std::string_view ex = s.substr(e + 1);
        bool neg = false;
        if (!ex.empty() && (ex.front() == '+' || ex.front() == '-')) {
            neg = ex.front() == '-';
            ex.remove_prefix(1);
        }
        std::int64_t v = 0;
        for (char c : ex) v = std::min<std::int64_t>(v * 10 + (c - '0'), 1'000'000'000'000);
        power += neg ? -v : v;
    }
    return power >= 0;
}

// digits with at most one '.', at least one digit, then an optional exponent.
bool is_decimal(std::string_view s) {
    std::size_t i = 0, digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (is_digit(s[i])) {
            ++digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i == s.size()) return true;
    if (s[i] != 'e' && s[i] != 'E') return false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    return all_digits(s.substr(i));
}

}  // namespace

std::optional<std::uint32_t> read_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (!all_digits(text)) return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> read_i64(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (!all_digits(digits)) return std::nullopt;
    // from_chars takes a '-' but not a '+'.
    std::string_view conv = text.front() == '-' ? text : digits;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(conv.data(), conv.data() + conv.size(), v);
    if (ec != std::errc{} || end != conv.data() + conv.size()) return std::nullopt;
    return v;
}

std::optional<double> read_f64(std::string_view text) {
    bool neg = false;
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        neg = body.front() == '-';
        body.remove_prefix(1);
    }
    const double sign = neg ? -1.0 : 1.0;
    if (equals_word(body, "inf") || equals_word(body, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equals_word(body, "nan"))
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    if (!is_decimal(body)) return std::nullopt;
    double v = 0.0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: the nearest value is an infinity or a zero.
        return magnitude_at_least_one(body) ? sign * std::numeric_limits<double>::infinity()
                                            : sign * 0.0;
    }
    if (ec != std::errc{} || end != body.data() + body.size()) return std::nullopt;
    return sign * v;
}

}  // namespace qev::parse::numbers
