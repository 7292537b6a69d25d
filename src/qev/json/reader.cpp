// The JSON syntax layer's out-of-line parts: the table of syntax messages,
// the number token, and the read error with its line and column.
#include "qev/json/reader.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "qev/text/number.hpp"

namespace qev::json {

std::string_view message(Error e) {
    switch (e) {
        case Error::kNone: return {};
        case Error::kEofWhileParsingValue: return "EOF while parsing a value";
        case Error::kEofWhileParsingList: return "EOF while parsing a list";
        case Error::kEofWhileParsingObject: return "EOF while parsing an object";
        case Error::kEofWhileParsingString: return "EOF while parsing a string";
        case Error::kExpectedValue: return "expected value";
        case Error::kExpectedIdent: return "expected ident";
        case Error::kExpectedColon: return "expected `:`";
        case Error::kExpectedListCommaOrEnd: return "expected `,` or `]`";
        case Error::kExpectedObjectCommaOrEnd: return "expected `,` or `}`";
        case Error::kKeyMustBeString: return "key must be a string";
        case Error::kTrailingComma: return "trailing comma";
        case Error::kTrailingCharacters: return "trailing characters";
        case Error::kInvalidNumber: return "invalid number";
        case Error::kNumberOutOfRange: return "number out of range";
        case Error::kInvalidEscape: return "invalid escape";
        case Error::kControlCharacter:
            return "control character (\\u0000-\\u001F) found while parsing a string";
        case Error::kLoneLeadingSurrogate: return "lone leading surrogate in hex escape";
        case Error::kUnexpectedEndOfHexEscape: return "unexpected end of hex escape";
        case Error::kRecursionLimitExceeded: return "recursion limit exceeded";
        case Error::kRefused: return {};
    }
    return {};
}

std::string ReadError::display() const {
    std::string out = message;
    out += " at line ";
    out += std::to_string(line);
    out += " column ";
    out += std::to_string(column);
    return out;
}

ReadError read_error(std::string_view text, Status status, std::string_view refusal) {
    ReadError e;
    e.message = status.code == Error::kRefused ? std::string(refusal) : std::string(message(status.code));
    const std::size_t p = status.offset < text.size() ? status.offset : text.size();
    std::size_t line_start = 0;
    std::size_t lines = 1;
    for (std::size_t i = 0; i < p; ++i) {
        if (text[i] == '\n') {
            ++lines;
            line_start = i + 1;
        }
    }
    e.line = lines;
    e.column = p - line_start;
    return e;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal exponent of the first significant digit of a number text
// ("0.05e3" -> 1); negative when the number has no non-zero digit. Saturates
// far beyond the double range.
std::int64_t decimal_exponent(const char* p, const char* end) {
    if (*p == '-') ++p;
    std::int64_t e10 = 0;
    bool found = false;
    if (*p != '0') {
        const char* int_start = p;
        while (p != end && is_digit(*p)) ++p;
        e10 = (p - int_start) - 1;
        found = true;
    } else {
        ++p;
    }
    if (p != end && *p == '.') {
        ++p;
        std::int64_t zeros = 0;
        while (p != end && is_digit(*p)) {
            if (!found && *p != '0') {
                e10 = -(zeros + 1);
                found = true;
            }
            if (!found) ++zeros;
            ++p;
        }
    }
    if (!found) return -1;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool neg = false;
        if (*p == '+' || *p == '-') neg = *p++ == '-';
        std::int64_t exp = 0;
        while (p != end && is_digit(*p)) {
            if (exp < 1'000'000'000) exp = exp * 10 + (*p - '0');
            ++p;
        }
        e10 += neg ? -exp : exp;
    }
    return e10;
}

}  // namespace

namespace {

// The number helpers below and the cursor's blank skipping read eight bytes
// of text as one word, the first byte its lowest.
static_assert(std::endian::native == std::endian::little);

// How many of the eight bytes of v (in text order, the first the lowest)
// are decimal digits before the first that is not. A byte b is a digit when
// b ^ '0' is at most 9; adding 0x76 sets its top bit otherwise. A carry out
// of a byte only reaches bytes after one that is no digit.
int leading_digits(std::uint64_t v) {
    const std::uint64_t x = v ^ 0x3030303030303030ULL;
    const std::uint64_t other = ((x + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
    return other == 0 ? 8 : std::countr_zero(other) / 8;
}

// The value of eight decimal digits, four multiplications for eight digits.
std::uint64_t eight_digit_value(std::uint64_t v) {
    v -= 0x3030303030303030ULL;
    v = v * 10 + (v >> 8);  // pairs
    return (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
            (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
           32;
}

std::uint64_t load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Past the decimal digits from p, eight bytes at a time while eight remain.
const char* skip_digits(const char* p, const char* end) {
    while (end - p >= 8) {
        const int n = leading_digits(load8(p));
        p += n;
        if (n < 8) return p;
    }
    while (p != end && is_digit(*p)) ++p;
    return p;
}

constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// w followed by the n digits at p (w * 10^n + their value; no overflow
// check), eight at a time; fewer than eight as eight with zeros before them
// when eight bytes can be read.
std::uint64_t append_digits(std::uint64_t w, const char* p, std::size_t n, const char* end) {
    for (; n >= 8; n -= 8, p += 8) w = w * 100000000 + eight_digit_value(load8(p));
    if (n == 0) return w;
    if (end - p >= 8) {
        const auto shift = static_cast<unsigned>(8 - n) * 8;
        const std::uint64_t v = (load8(p) << shift) | (0x3030303030303030ULL >> (64 - shift));
        return w * kPow10[n] + eight_digit_value(v);
    }
    for (; n != 0; --n) w = w * 10 + static_cast<std::uint64_t>(*p++ - '0');
    return w;
}

}  // namespace

Status Cursor::number_token(Number& kind, std::uint64_t& u, std::int64_t& i, double& d) {
    const char* const start = p_;
    const bool neg = *p_ == '-';
    if (neg && ++p_ == end_) return token_error(Error::kEofWhileParsingValue, size());
    const char* const int_begin = p_;
    if (*p_ == '0') {
        ++p_;
        if (p_ != end_ && is_digit(*p_)) return token_error(Error::kInvalidNumber, past());
    } else if (is_digit(*p_)) {
        p_ = skip_digits(p_ + 1, end_);
    } else {
        ++p_;
        return token_error(Error::kInvalidNumber, offset());
    }
    const auto int_digits = static_cast<std::size_t>(p_ - int_begin);
    const char* frac_begin = p_;
    const char* frac_end = p_;
    bool is_double = false;
    if (p_ != end_ && *p_ == '.') {
        ++p_;
        if (p_ == end_) return token_error(Error::kEofWhileParsingValue, size());
        if (!is_digit(*p_)) return token_error(Error::kInvalidNumber, past());
        frac_begin = p_;
        p_ = skip_digits(p_, end_);
        frac_end = p_;
        is_double = true;
    }
    std::int64_t exp = 0;
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        bool exp_neg = false;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) exp_neg = *p_++ == '-';
        if (p_ == end_) return token_error(Error::kEofWhileParsingValue, size());
        if (!is_digit(*p_)) {
            ++p_;
            return token_error(Error::kInvalidNumber, offset());
        }
        // Saturated far beyond any double's exponent.
        for (; p_ != end_ && is_digit(*p_); ++p_)
            if (exp < 1'000'000) exp = exp * 10 + (*p_ - '0');
        if (exp_neg) exp = -exp;
        is_double = true;
    }
    if (!is_double) {
        // Up to 19 digits fit; the twentieth is checked; more do not fit.
        std::uint64_t mant = 0;
        bool fits = int_digits <= 19;
        if (fits) {
            mant = append_digits(0, int_begin, int_digits, end_);
        } else if (int_digits == 20) {
            mant = append_digits(0, int_begin, 19, end_);
            const auto digit = static_cast<std::uint64_t>(int_begin[19] - '0');
            constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
            fits = mant <= (kMax - digit) / 10;
            if (fits) mant = mant * 10 + digit;
        }
        if (fits && !neg) {
            kind = Number::kUint;
            u = mant;
            return {};
        }
        constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
        if (fits && mant != 0 && mant <= kMinMagnitude) {
            kind = Number::kInt;
            i = mant == kMinMagnitude ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(mant);
            return {};
        }
        // "-0" and integers beyond both ranges are doubles.
    }
    kind = Number::kDouble;
    // The significant digits: the whole part's (none for a "0"), then the
    // fraction's past its leading zeros. Up to 19 of them are exact in a
    // uint64, scaled by a power of ten that the fraction's length lowers.
    std::size_t whole = *int_begin == '0' ? 0 : int_digits;
    const char* frac = frac_begin;
    if (whole == 0)
        while (frac != frac_end && *frac == '0') ++frac;
    const auto frac_digits = static_cast<std::size_t>(frac_end - frac);
    if (whole + frac_digits == 0) {
        d = neg ? -0.0 : 0.0;
        return {};
    }
    if (whole + frac_digits <= 19) {
        const std::uint64_t w = append_digits(append_digits(0, int_begin, whole, end_), frac, frac_digits, end_);
        const std::int64_t q = exp - (frac_end - frac_begin);
        if (q >= -400 && q <= 400 && text::decimal_to_double(w, static_cast<int>(q), d)) {
            if (neg) d = -d;
            return {};
        }
    }
    const auto r = std::from_chars(start, p_, d);
    if (r.ec == std::errc::result_out_of_range) {
        if (decimal_exponent(start, p_) >= 0) return token_error(Error::kNumberOutOfRange, offset());
        d = neg ? -0.0 : 0.0;  // below the smallest subnormal
    }
    return {};
}

}  // namespace qev::json
