// The JSON syntax layer's out-of-line parts: the table of syntax messages,
// the number token, and the read error with its line and column.
#include "qev/json/reader.hpp"

#include <cstdint>
#include <limits>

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

Status Cursor::number_token(Number& kind, std::uint64_t& u, std::int64_t& i, double& d) {
    const char* const start = p_;
    const bool neg = *p_ == '-';
    if (neg && ++p_ == end_) return token_error(Error::kEofWhileParsingValue, size());
    std::uint64_t mant = 0;
    bool overflow = false;
    if (*p_ == '0') {
        ++p_;
        if (p_ != end_ && is_digit(*p_)) return token_error(Error::kInvalidNumber, past());
    } else if (is_digit(*p_)) {
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
        for (; p_ != end_ && is_digit(*p_); ++p_) {
            const auto digit = static_cast<std::uint64_t>(*p_ - '0');
            if (mant > (kMax - digit) / 10) overflow = true;
            else mant = mant * 10 + digit;
        }
    } else {
        ++p_;
        return token_error(Error::kInvalidNumber, offset());
    }
    bool is_double = false;
    if (p_ != end_ && *p_ == '.') {
        ++p_;
        if (p_ == end_) return token_error(Error::kEofWhileParsingValue, size());
        if (!is_digit(*p_)) return token_error(Error::kInvalidNumber, past());
        while (p_ != end_ && is_digit(*p_)) ++p_;
        is_double = true;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ == end_) return token_error(Error::kEofWhileParsingValue, size());
        if (!is_digit(*p_)) {
            ++p_;
            return token_error(Error::kInvalidNumber, offset());
        }
        while (p_ != end_ && is_digit(*p_)) ++p_;
        is_double = true;
    }
    if (!is_double && !overflow) {
        if (!neg) {
            kind = Number::kUint;
            u = mant;
            return {};
        }
        constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
        if (mant != 0 && mant <= kMinMagnitude) {
            kind = Number::kInt;
            i = mant == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                      : -static_cast<std::int64_t>(mant);
            return {};
        }
        // "-0" and integers beyond both ranges are doubles.
    }
    kind = Number::kDouble;
    const auto r = std::from_chars(start, p_, d);
    if (r.ec == std::errc::result_out_of_range) {
        if (decimal_exponent(start, p_) >= 0) return token_error(Error::kNumberOutOfRange, offset());
        d = neg ? -0.0 : 0.0;  // below the smallest subnormal
    }
    return {};
}

}  // namespace qev::json
