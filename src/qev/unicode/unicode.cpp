/*
 * Decodes UTF-8 one scalar value at a time and trims Unicode White_Space from either end of a
 * text. Both trimming walks skip plain spaces without decoding, decode anything else and stop at
 * the first character that is not white space; trim_end walks backward, finding each sequence's
 * start with prev_start.
 */
#include "qev/unicode/unicode.hpp"

namespace qev::unicode {

// i must be below s.size(). The lead-byte ranges (no C0 or C1) and the c >= 0x800 and c >= 0x10000
// checks refuse overlong forms; surrogates and values above U+10FFFF are refused too.
char32_t decode(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // Payload bits of the byte k places after the lead, or -1 when it lies past the end or is not
    // 10xxxxxx.
    auto cont = [&](std::size_t k) -> int {
        if (i + k >= s.size()) return -1;
        auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        int c1 = cont(1);
        if (c1 >= 0) {
            i += 2;
            return (char32_t(b0 & 0x1F) << 6) | char32_t(c1);
        }
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1;
        if (c2 >= 0) {
            char32_t c = (char32_t(b0 & 0x0F) << 12) | (char32_t(c1) << 6) | char32_t(c2);
            if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
                i += 3;
                return c;
            }
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1, c3 = c2 >= 0 ? cont(3) : -1;
        if (c3 >= 0) {
            char32_t c = (char32_t(b0 & 0x07) << 18) | (char32_t(c1) << 12) | (char32_t(c2) << 6) |
                         char32_t(c3);
            if (c >= 0x10000 && c <= 0x10FFFF) {
                i += 4;
                return c;
            }
        }
    }
    ++i;
    return 0xFFFD;
}

std::size_t leading_white_space(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {  // fast path for the common case
            ++i;
            continue;
        }
        std::size_t j = i;
        if (!is_white_space(decode(s, j))) break;
        i = j;
    }
    return i;
}

// Start of the UTF-8 sequence that ends just before `end`.
static std::size_t prev_start(std::string_view s, std::size_t end) {
    std::size_t k = end - 1;
    // Looks back at most three bytes, as many continuation bytes as a four-byte sequence has; end
    // must be above 0.
    std::size_t limit = end >= 4 ? end - 4 : 0;
    while (k > limit && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    return k;
}

std::size_t trimmed_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        if (s[end - 1] == ' ') {
            --end;
            continue;
        }
        std::size_t start = prev_start(s, end);
        std::size_t j = start;
        char32_t c = decode(s, j);
        // A sequence that does not decode to exactly [start, end), such as a stray continuation
        // byte, ends the trim. Example: for 61 C2 A0, prev_start(3) is 1, decoding gives U+00A0
        // with j = 3, so end becomes 1.
        if (j != end || !is_white_space(c)) break;
        end = start;
    }
    return end;
}

std::string_view trim_start(std::string_view s) { return s.substr(leading_white_space(s)); }
std::string_view trim_end(std::string_view s) { return s.substr(0, trimmed_end(s)); }
std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

// Placeholder: ASCII only until the generated property tables land.
bool is_alphanumeric(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace qev::unicode
