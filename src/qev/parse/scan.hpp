// Byte scans of the parser's hot loops, sixteen bytes at a time where the
// target has SSE2 (every x86-64), byte by byte elsewhere: finding the next
// line break or tab of the source, the next inline marker of a text, a
// comment's "//", and a line's leading blanks (eight bytes at a time);
// counting the line breaks, alone or while copying the source.
// Lines are short, so one library call per line costs more than the scan.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qev::parse::scan {

namespace detail {

template <char... Cs>
constexpr bool is_one_of(char c) {
    return ((c == Cs) || ...);
}

// is_one_of as a table: one load per byte.
template <char... Cs>
inline constexpr auto kOneOf = [] {
    std::array<bool, 256> t{};
    ((t[static_cast<unsigned char>(Cs)] = true), ...);
    return t;
}();

#if defined(__SSE2__)
// Bit k set when byte k of the 16 at p is one of Cs.
template <char... Cs>
inline unsigned mask16(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

inline std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Bit 7 of each byte of the result set exactly where that byte of w is c
// (no carries between bytes).
inline std::uint64_t eq_bytes(std::uint64_t w, char c) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t x = w ^ (0x0101010101010101u * static_cast<unsigned char>(c));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

}  // namespace detail

// Index of the first byte at or after `from` that is one of Cs, or s.size().
// Past the last whole block, one more block that ends with the text (and
// overlaps the ones before) is read instead of the bytes one by one.
template <char... Cs>
inline std::size_t find_any(std::string_view s, std::size_t from) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    std::size_t i = from;
#if defined(__SSE2__)
    if (n >= 16) {
        for (; i + 16 <= n; i += 16)
            if (unsigned m = detail::mask16<Cs...>(p + i)) return i + static_cast<std::size_t>(__builtin_ctz(m));
        if (i >= n) return n;
        const std::size_t j = n - 16;  // j < i
        const unsigned m = detail::mask16<Cs...>(p + j) >> (i - j);
        return m ? i + static_cast<std::size_t>(__builtin_ctz(m)) : n;
    }
#endif
    for (; i < n; ++i)
        if (detail::kOneOf<Cs...>[static_cast<unsigned char>(p[i])]) return i;
    return n;
}

// Index of the first byte at or after `from` that is c, or s.size(): the
// string_view search without a library call, for the short texts of a line.
inline std::size_t find_byte(std::string_view s, char c, std::size_t from = 0) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    std::size_t i = from;
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i needle = _mm_set1_epi8(c);
        auto mask = [&](std::size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle)));
        };
        for (; i + 16 <= n; i += 16)
            if (unsigned m = mask(i)) return i + static_cast<std::size_t>(__builtin_ctz(m));
        if (i >= n) return n;
        const std::size_t j = n - 16;
        const unsigned m = mask(j) >> (i - j);
        return m ? i + static_cast<std::size_t>(__builtin_ctz(m)) : n;
    }
#endif
    for (; i < n; ++i)
        if (p[i] == c) return i;
    return n;
}

// True when s starts with `prefix`; keywords are a few bytes long, shorter
// than the setup of a library compare.
inline bool starts_with(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (s[k] != prefix[k]) return false;
    return true;
}

// Index of the first byte at or after `from` that is A directly followed by
// B, or s.size(). The bytes past the last whole block are read as one more
// block that ends with the text and overlaps the ones before it, so a short
// text costs one or two block compares and no loop over its bytes.
template <char A, char B>
inline std::size_t find_pair(std::string_view s, std::size_t from) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    if (from + 1 >= n) return n;
    std::size_t i = from;
#if defined(__SSE2__)
    if (n >= 17) {
        for (; i + 17 <= n; i += 16)
            if (unsigned m = detail::mask16<A>(p + i) & detail::mask16<B>(p + i + 1))
                return i + static_cast<std::size_t>(__builtin_ctz(m));
        if (i + 1 >= n) return n;
        const std::size_t j = n - 17;  // j < i: the pairs from i on are the block's last ones
        const unsigned m = (detail::mask16<A>(p + j) & detail::mask16<B>(p + j + 1)) >> (i - j);
        return m ? i + static_cast<std::size_t>(__builtin_ctz(m)) : n;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 9) {
            auto pairs = [p](std::size_t at) {
                return detail::eq_bytes(detail::load8(p + at), A) &
                       detail::eq_bytes(detail::load8(p + at + 1), B);
            };
            for (; i + 9 <= n; i += 8)
                if (std::uint64_t m = pairs(i))
                    return i + static_cast<std::size_t>(std::countr_zero(m) >> 3);
            if (i + 1 >= n) return n;
            const std::size_t j = n - 9;
            const std::uint64_t m = pairs(j) >> (8 * (i - j));
            return m ? i + static_cast<std::size_t>(std::countr_zero(m) >> 3) : n;
        }
    }
    for (; i + 1 < n; ++i)
        if (p[i] == A && p[i + 1] == B) return i;
    return n;
}

// Number of ' ' bytes that s starts with. Indentation is mostly shorter than
// eight bytes: one word compare finds its end without a branch per byte.
inline std::size_t leading_spaces(std::string_view s) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t w = detail::load8(p + i) ^ 0x2020202020202020u;  // zero at blanks
            if (w) return i + static_cast<std::size_t>(std::countr_zero(w) >> 3);
        }
    }
    while (i < n && p[i] == ' ') ++i;
    return i;
}

// Calls f(i) for the index i of every byte of s that is one of Cs, in order.
template <char... Cs, class F>
inline void for_each_of(std::string_view s, F&& f) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16)
        for (unsigned m = detail::mask16<Cs...>(p + i); m; m &= m - 1)
            f(i + static_cast<std::size_t>(__builtin_ctz(m)));
#endif
    for (; i < n; ++i)
        if (detail::is_one_of<Cs...>(p[i])) f(i);
}

namespace detail {

// The number of bytes of s that are C; with kCopy, each byte is also stored
// to `to` as it is read, so a copy and its count take one pass.
template <char C, bool kCopy>
inline std::size_t count_bytes(std::string_view s, [[maybe_unused]] char* to) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0, count = 0;
#if defined(__SSE2__)
    // Each block's matches (0xFF bytes) are subtracted into byte counters,
    // which one sum of absolute differences adds up every 255 blocks: no
    // population count, which without -mpopcnt is a library call.
    const __m128i needle = _mm_set1_epi8(C);
    while (i + 16 <= n) {
        const std::size_t blocks = std::min<std::size_t>((n - i) / 16, 255);
        __m128i counters = _mm_setzero_si128();
        for (std::size_t b = 0; b < blocks; ++b, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if constexpr (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(v, needle));
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; i < n; ++i) {
        if constexpr (kCopy) to[i] = p[i];
        count += p[i] == C;
    }
    return count;
}

}  // namespace detail

// The number of bytes of s that are C.
template <char C>
inline std::size_t count_of(std::string_view s) {
    return detail::count_bytes<C, false>(s, nullptr);
}

// Copies s to `to` (s.size() bytes) and returns the number of its bytes
// that are C: the copy and the count in one pass, so the text is read once.
template <char C>
inline std::size_t copy_counting(std::string_view s, char* to) {
    return detail::count_bytes<C, true>(s, to);
}

}  // namespace qev::parse::scan
