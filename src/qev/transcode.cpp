// Most text is ASCII: both directions move eight characters per step while
// none of them needs more than one byte, and treat characters one by one only
// around the others.
#include "qev/transcode.hpp"

#include <cstring>

namespace qev::transcode {

namespace {

constexpr bool is_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// True when none of the eight characters at s is above U+007F.
template <class Char>
bool eight_ascii(const Char* s) {
    if constexpr (sizeof(Char) == 1) {
        std::uint64_t w;
        std::memcpy(&w, s, 8);
        return (w & 0x8080808080808080ull) == 0;
    } else {
        std::uint32_t acc = 0;
        for (int i = 0; i < 8; ++i) acc |= s[i];
        return acc < 0x80;
    }
}

// Reads the character that starts at p[i] (not ASCII) into c and advances i,
// or returns false when the bytes there are not valid UTF-8: no overlong
// forms, no surrogates, nothing above U+10FFFF.
inline bool decode_multibyte(const unsigned char* p, std::size_t n, std::size_t& i,
                             std::uint32_t& c) {
    auto cont = [&](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
    const unsigned char b0 = p[i];
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(i + 1)) return false;
        c = (std::uint32_t(b0 & 0x1F) << 6) | (p[i + 1] & 0x3F);
        i += 2;
        return true;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return false;
        const unsigned char b1 = p[i + 1];
        if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0)) return false;
        c = (std::uint32_t(b0 & 0x0F) << 12) | (std::uint32_t(b1 & 0x3F) << 6) | (p[i + 2] & 0x3F);
        i += 3;
        return true;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
        const unsigned char b1 = p[i + 1];
        if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90)) return false;
        c = (std::uint32_t(b0 & 0x07) << 18) | (std::uint32_t(b1 & 0x3F) << 12) |
            (std::uint32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
        i += 4;
        return true;
    }
    return false;
}

}  // namespace

template <class Char>
Encoded encode_utf8(const Char* s, std::size_t n, char* out) {
    char* o = out;
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n && eight_ascii(s + i)) {
            for (int k = 0; k < 8; ++k) o[k] = static_cast<char>(s[i + k]);
            o += 8;
            i += 8;
            continue;
        }
        const std::uint32_t c = s[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            o[0] = static_cast<char>(0xC0 | (c >> 6));
            o[1] = static_cast<char>(0x80 | (c & 0x3F));
            o += 2;
        } else if (c < 0x10000) {
            if (is_surrogate(c)) {
                std::size_t end = i + 1;
                while (end < n && is_surrogate(s[end])) ++end;
                return {static_cast<std::size_t>(o - out), i, end};
            }
            o[0] = static_cast<char>(0xE0 | (c >> 12));
            o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            o[2] = static_cast<char>(0x80 | (c & 0x3F));
            o += 3;
        } else {
            o[0] = static_cast<char>(0xF0 | (c >> 18));
            o[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            o[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            o[3] = static_cast<char>(0x80 | (c & 0x3F));
            o += 4;
        }
        ++i;
    }
    return {static_cast<std::size_t>(o - out), kNone, kNone};
}

template Encoded encode_utf8(const std::uint8_t*, std::size_t, char*);
template Encoded encode_utf8(const std::uint16_t*, std::size_t, char*);
template Encoded encode_utf8(const std::uint32_t*, std::size_t, char*);

Shape scan_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    Shape shape;
    std::size_t i = 0;
    unsigned char max = 0;
    while (i < n) {
        if (i + 8 <= n && eight_ascii(p + i)) {
            i += 8;
            shape.chars += 8;
            continue;
        }
        if (p[i] < 0x80) {
            ++i;
        } else {
            max = p[i] > max ? p[i] : max;
            std::uint32_t c;
            if (!decode_multibyte(p, n, i, c)) {
                shape.valid = false;
                return shape;
            }
        }
        ++shape.chars;
    }
    // Only lead bytes decide the width: ASCII and continuation bytes are
    // below every lead byte of a wider character.
    shape.max_byte = max;
    return shape;
}

template <class Char>
std::size_t decode_utf8(std::string_view s, Char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    Char* o = out;
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n && eight_ascii(p + i)) {
            for (int k = 0; k < 8; ++k) o[k] = p[i + k];
            o += 8;
            i += 8;
            continue;
        }
        std::uint32_t c = p[i];
        if (c < 0x80) {
            ++i;
        } else if (!decode_multibyte(p, n, i, c)) {
            return kNone;
        }
        if constexpr (sizeof(Char) < 4) {
            if (c >> (8 * sizeof(Char)) != 0) return kNone;
        }
        *o++ = static_cast<Char>(c);
    }
    return static_cast<std::size_t>(o - out);
}

template std::size_t decode_utf8(std::string_view, std::uint8_t*);
template std::size_t decode_utf8(std::string_view, std::uint16_t*);
template std::size_t decode_utf8(std::string_view, std::uint32_t*);

}  // namespace qev::transcode
