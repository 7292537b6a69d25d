// Byte scans of the parser's hot loops, sixteen bytes at a time where the
// target has SSE2 (every x86-64), byte by byte elsewhere: finding the next
// line break or tab of the source, and the next inline marker of a text;
// counting the line breaks.
// Lines are short, so one library call per line costs more than the scan.
#pragma once

#include <cstddef>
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

}  // namespace detail

// Index of the first byte at or after `from` that is one of Cs, or s.size().
template <char... Cs>
inline std::size_t find_any(std::string_view s, std::size_t from) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    std::size_t i = from;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16)
        if (unsigned m = detail::mask16<Cs...>(p + i)) return i + static_cast<std::size_t>(__builtin_ctz(m));
#endif
    for (; i < n; ++i)
        if (detail::is_one_of<Cs...>(p[i])) return i;
    return n;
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

// The number of bytes of s that are C.
template <char C>
inline std::size_t count_of(std::string_view s) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0, count = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16)
        count += static_cast<std::size_t>(__builtin_popcount(detail::mask16<C>(p + i)));
#endif
    for (; i < n; ++i) count += p[i] == C;
    return count;
}

}  // namespace qev::parse::scan
