// UTF-8 decoding and the Unicode character classes the parser needs:
// White_Space, and Alphabetic or Numeric ("alphanumeric").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qev::unicode {

// Decodes the scalar value at s[i] and advances i past it. Malformed bytes
// decode as U+FFFD one byte at a time, so every input makes progress.
char32_t decode(std::string_view s, std::size_t& i);

// Writes the UTF-8 form of the scalar value `cp` (no surrogate, at most
// U+10FFFF) at `out`, which has room for 4 bytes; returns its length.
inline std::size_t encode(std::uint32_t cp, char* out) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A visible ASCII character, '!' to '~': neither white space nor a byte of a
// longer sequence, so the white-space rules below answer for a text that
// starts or ends in one without a call.
constexpr bool is_visible_ascii(char c) { return static_cast<unsigned char>(c) - 0x21u < 0x5Eu; }

// The Unicode Alphabetic property or a Numeric general category (Nd, Nl, No).
bool is_alphanumeric(char32_t c);
// The same for c < 0x80: the ASCII letters and digits.
constexpr bool is_ascii_alphanumeric(char32_t c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// Byte length of the leading white space of s.
std::size_t leading_white_space(std::string_view s);
// Byte length of s without its trailing white space.
std::size_t trimmed_end(std::string_view s);

std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
std::string_view trim(std::string_view s);

}  // namespace qev::unicode
