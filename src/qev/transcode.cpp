// Most text is ASCII: both directions move a block of characters per step
// while none of them needs more than one byte, and take a block that holds
// another character one character at a time.
#include "qev/transcode.hpp"

#include "qev/unicode/unicode.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qev::transcode {

namespace {

constexpr bool is_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// ASCII runs move a block of characters per step: with SSE2, 16 characters
// are tested with one compare and narrowed or widened with packs and
// unpacks; without it, a portable loop does the same one at a time.
constexpr std::size_t kBlock = 16;

// True when none of the kBlock characters at s is above U+007F.
template <class Char>
bool ascii_block(const Char* s) {
#if defined(__SSE2__)
    const auto load = [&](std::size_t k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s) + k);
    };
    if constexpr (sizeof(Char) == 1) {
        return _mm_movemask_epi8(load(0)) == 0;
    } else if constexpr (sizeof(Char) == 2) {
        const __m128i any = _mm_and_si128(_mm_or_si128(load(0), load(1)), _mm_set1_epi16(-0x80));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) == 0xFFFF;
    } else {
        const __m128i all = _mm_or_si128(_mm_or_si128(load(0), load(1)), _mm_or_si128(load(2), load(3)));
        const __m128i any = _mm_and_si128(all, _mm_set1_epi32(-0x80));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF;
    }
#else
    std::uint32_t acc = 0;
    for (std::size_t k = 0; k < kBlock; ++k) acc |= s[k];
    return acc < 0x80;
#endif
}

// Writes the kBlock ASCII characters at s as bytes.
template <class Char>
void narrow_block(const Char* s, char* out) {
#if defined(__SSE2__)
    const auto load = [&](std::size_t k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s) + k);
    };
    __m128i bytes;
    if constexpr (sizeof(Char) == 1) {
        bytes = load(0);
    } else if constexpr (sizeof(Char) == 2) {
        bytes = _mm_packus_epi16(load(0), load(1));
    } else {
        bytes = _mm_packus_epi16(_mm_packs_epi32(load(0), load(1)), _mm_packs_epi32(load(2), load(3)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
#else
    for (std::size_t k = 0; k < kBlock; ++k) out[k] = static_cast<char>(s[k]);
#endif
}

// Writes the kBlock ASCII bytes at p as characters.
template <class Char>
void widen_block(const unsigned char* p, Char* out) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto* o = reinterpret_cast<__m128i*>(out);
    if constexpr (sizeof(Char) == 1) {
        _mm_storeu_si128(o, bytes);
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
        const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
        if constexpr (sizeof(Char) == 2) {
            _mm_storeu_si128(o, lo);
            _mm_storeu_si128(o + 1, hi);
        } else {
            _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, zero));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, zero));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, zero));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, zero));
        }
    }
#else
    for (std::size_t k = 0; k < kBlock; ++k) out[k] = p[k];
#endif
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

// The block step of the three loops below: true when a whole block of ASCII
// starts at `i`. A block that is not all ASCII is taken one character at a
// time up to its end, which `stop` marks; no block is looked at before it.
template <class Unit>
inline bool at_ascii_block(const Unit* s, std::size_t n, std::size_t i, std::size_t& stop) {
    if (i < stop) return false;
    if (i + kBlock <= n && ascii_block(s + i)) return true;
    stop = i + kBlock;
    return false;
}

}  // namespace

template <class Char>
Encoded encode_utf8(const Char* s, std::size_t n, char* out) {
    char* o = out;
    std::size_t i = 0;
    std::size_t stop = 0;  // the end of the block taken one character at a time
    while (i < n) {
        if (at_ascii_block(s, n, i, stop)) {
            narrow_block(s + i, o);
            o += kBlock;
            i += kBlock;
            continue;
        }
        const std::uint32_t c = s[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (is_surrogate(c)) {
            std::size_t end = i + 1;
            while (end < n && is_surrogate(s[end])) ++end;
            return {static_cast<std::size_t>(o - out), i, end};
        } else {
            o += unicode::encode(c, o);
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
    std::size_t stop = 0;  // the end of the block taken one character at a time
    unsigned char max = 0;
    while (i < n) {
        if (at_ascii_block(p, n, i, stop)) {
            i += kBlock;
            shape.chars += kBlock;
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
std::size_t decode_utf8(std::string_view s, Char* out, std::uint32_t& widest) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    Char* o = out;
    std::size_t i = 0;
    std::size_t stop = 0;  // the end of the block taken one character at a time
    while (i < n) {
        if (at_ascii_block(p, n, i, stop)) {
            widen_block(p + i, o);
            o += kBlock;
            i += kBlock;
            continue;
        }
        std::uint32_t c = p[i];
        if (c < 0x80) {
            ++i;
        } else {
            if (!decode_multibyte(p, n, i, c)) return kNone;
            if constexpr (sizeof(Char) < 4) {
                if (c >> (8 * sizeof(Char)) != 0) return kNone;
            }
            if (c > widest) widest = c;
        }
        *o++ = static_cast<Char>(c);
    }
    return static_cast<std::size_t>(o - out);
}

template <class Char>
std::size_t decode_utf8(std::string_view s, Char* out) {
    std::uint32_t widest = 0;
    return decode_utf8(s, out, widest);
}

template std::size_t decode_utf8(std::string_view, std::uint8_t*);
template std::size_t decode_utf8(std::string_view, std::uint16_t*);
template std::size_t decode_utf8(std::string_view, std::uint32_t*);
template std::size_t decode_utf8(std::string_view, std::uint8_t*, std::uint32_t&);
template std::size_t decode_utf8(std::string_view, std::uint16_t*, std::uint32_t&);
template std::size_t decode_utf8(std::string_view, std::uint32_t*, std::uint32_t&);

}  // namespace qev::transcode
