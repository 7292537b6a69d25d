// Conversions between UTF-8 and fixed-width code units (1, 2 or 4 bytes per
// character, the three layouts of a CPython str), for the module boundary:
// the argument is encoded into a buffer that the call owns, and the result is
// decoded straight into the str's own buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qev::transcode {

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Bytes of UTF-8 that n characters of width `unit_bytes` (1, 2 or 4) can
// need at most.
constexpr std::size_t utf8_capacity(std::size_t n, int unit_bytes) {
    return n * (unit_bytes == 1 ? 2 : unit_bytes == 2 ? 3 : 4);
}

// What encode_utf8 did: the bytes written, or, when the text holds a
// surrogate (U+D800-U+DFFF, which UTF-8 cannot carry), the character range
// [bad_start, bad_end) of the first run of consecutive surrogates.
struct Encoded {
    std::size_t size = 0;
    std::size_t bad_start = kNone;
    std::size_t bad_end = kNone;
    bool ok() const { return bad_start == kNone; }
};

// Writes the n characters at s as UTF-8 to out, which has room for
// utf8_capacity(n, sizeof(Char)) bytes. Char is std::uint8_t, std::uint16_t
// or std::uint32_t.
template <class Char>
Encoded encode_utf8(const Char* s, std::size_t n, char* out);

// What a reader of UTF-8 needs to know before decoding it: whether it is
// valid, how many characters it holds and its highest byte, which gives the
// narrowest width that holds every character (unit_bytes_for).
struct Shape {
    bool valid = true;
    std::size_t chars = 0;
    unsigned char max_byte = 0;
};
Shape scan_utf8(std::string_view s);

// Width of the widest character of valid UTF-8 whose highest byte is
// max_byte: 0 for ASCII (below 0x80), 1 up to U+00FF (lead bytes C2, C3),
// 2 up to U+FFFF (lead bytes up to EF), else 4.
constexpr int unit_bytes_for(unsigned char max_byte) {
    return max_byte < 0x80 ? 0 : max_byte < 0xC4 ? 1 : max_byte < 0xF0 ? 2 : 4;
}

// Decodes s into out (room for as many characters as s has). Returns the
// characters written, or kNone when s is not valid UTF-8 or holds a character
// wider than Char. A chunk of a longer text may be decoded alone when it
// starts and ends on character boundaries.
template <class Char>
std::size_t decode_utf8(std::string_view s, Char* out);
// The same, raising `widest` to the highest character written above U+007F
// (it is left as it is when every character is ASCII).
template <class Char>
std::size_t decode_utf8(std::string_view s, Char* out, std::uint32_t& widest);

// The end of the longest prefix of s[0, limit) that ends on a character
// boundary (limit itself when s is that short or s[limit] starts a character).
inline std::size_t boundary_before(std::string_view s, std::size_t limit) {
    if (limit >= s.size()) return s.size();
    while (limit > 0 && (static_cast<unsigned char>(s[limit]) & 0xC0) == 0x80) --limit;
    return limit;
}

}  // namespace qev::transcode
