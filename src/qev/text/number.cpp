#include "qev/text/number.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "qev/out_buffer.hpp"

namespace qev::text {

namespace {

__extension__ typedef unsigned __int128 Uint128;

// The 128 leading bits of 5^k (cut off) for k in [kPow5Min, kPow5Max]; 10^k
// has the same bits. An entry stands for 5^k = bits * 2^(floor_log2_pow10(k) - k - 127).
constexpr int kPow5Min = -342;
constexpr int kPow5Max = 326;
struct Pow5 {
    std::uint64_t hi;
    std::uint64_t lo;
};
constexpr Pow5 kPow5[] = {
#include "qev/text/pow5_table.inc"
};
static_assert(std::size(kPow5) == kPow5Max - kPow5Min + 1);

// floor(k * log2(10)) and floor(q * log10(2)), exact over the ranges used
// here (gen_pow5.py checks the first over the table).
constexpr int floor_log2_pow10(int k) { return (k * 1741647) >> 19; }
constexpr int floor_log10_pow2(int q) { return (q * 1262611) >> 22; }
// floor(log10(3/4 * 2^q)).
constexpr int floor_log10_three_quarters_pow2(int q) { return (q * 1262611 - 524031) >> 22; }

// The upper 64 bits of the 192-bit product g * cp, their lowest bit set when
// any bit below them is (round to odd). `g` is 10^k's 128 bits plus one, an
// upper bound: a rest of 0 or 1 below is what an exact product leaves.
std::uint64_t round_to_odd(const Pow5& g, std::uint64_t cp) {
    const Uint128 x = static_cast<Uint128>(g.lo) * cp;
    const Uint128 y = static_cast<Uint128>(g.hi) * cp + (x >> 64);
    const auto y0 = static_cast<std::uint64_t>(y);
    const auto y1 = static_cast<std::uint64_t>(y >> 64);
    return y1 | (y0 > 1 ? 1 : 0);
}

// The shortest decimal s * 10^k inside the rounding interval of the positive
// finite double of `bits`, the nearest to it among those (ties to an even s).
struct Decimal {
    std::uint64_t s;
    int k;
};

Decimal shortest_decimal(std::uint64_t bits) {
    constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
    const std::uint64_t fraction = bits & (kHidden - 1);
    const auto biased = static_cast<int>(bits >> 52);
    std::uint64_t c;
    int q;
    if (biased != 0) {
        c = kHidden | fraction;
        q = biased - 1075;
        // An integer below 2^53 is its own shortest text.
        if (q <= 0 && q > -53 && (c & ((std::uint64_t{1} << -q) - 1)) == 0) return {c >> -q, 0};
    } else {
        c = fraction;
        q = -1074;
    }
    // The interval is closed when c is even; its lower half is half as wide
    // at a power of two.
    const bool closed = c % 2 == 0;
    const bool lower_closer = fraction == 0 && biased > 1;
    const std::uint64_t cbl = 4 * c - 2 + (lower_closer ? 1 : 0);
    const std::uint64_t cb = 4 * c;
    const std::uint64_t cbr = 4 * c + 2;
    const int k = lower_closer ? floor_log10_three_quarters_pow2(q) : floor_log10_pow2(q);
    const int h = q + floor_log2_pow10(-k) + 1;  // 1 to 4
    Pow5 g = kPow5[-k - kPow5Min];
    if (++g.lo == 0) ++g.hi;
    const std::uint64_t vbl = round_to_odd(g, cbl << h);
    const std::uint64_t vb = round_to_odd(g, cb << h);
    const std::uint64_t vbr = round_to_odd(g, cbr << h);
    const std::uint64_t lower = vbl + (closed ? 0 : 1);
    const std::uint64_t upper = vbr - (closed ? 0 : 1);
    // vb is 4 * x / 10^k; s its whole part. One digit fewer first: at most
    // one of its two candidates lies in the interval.
    const std::uint64_t s = vb / 4;
    if (s >= 10) {
        const std::uint64_t sp = s / 10;
        const bool up_inside = lower <= 40 * sp;
        const bool wp_inside = 40 * sp + 40 <= upper;
        if (up_inside != wp_inside) return {sp + (wp_inside ? 1 : 0), k + 1};
    }
    const bool u_inside = lower <= 4 * s;
    const bool w_inside = 4 * s + 4 <= upper;
    if (u_inside != w_inside) return {s + (w_inside ? 1 : 0), k};
    const std::uint64_t mid = 4 * s + 2;
    const bool round_up = vb > mid || (vb == mid && (s & 1) != 0);
    return {s + (round_up ? 1 : 0), k};
}

// The eight decimal digits of n < 10^8, leading zeros included, as the bytes
// of a word in text order: n split into halves, quarters and digits in the
// word's lanes, each step one multiplication for all lanes.
std::uint64_t eight_digit_text(std::uint32_t n) {
    static_assert(std::endian::native == std::endian::little);
    const std::uint64_t halves = n + (0x100000000ULL - 10000) * ((n * 0x68DB8BADULL) >> 44);
    const std::uint64_t quarters = halves + (0x10000 - 100) * (((halves * 0x147B) >> 19) & 0x7F0000007FULL);
    const std::uint64_t digits = quarters + (0x100 - 10) * (((quarters * 0x67) >> 10) & 0xF000F000F000FULL);
    // The lowest byte holds the last digit: turned around into text order.
    return __builtin_bswap64(digits | 0x3030303030303030ULL);
}

// 10^0 .. 10^22, exact as doubles.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

ShortestDigits shortest_digits(double x) {
    const Decimal dec = shortest_decimal(std::bit_cast<std::uint64_t>(x));
    // s < 10^17: its 17 digits, leading zeros included, written as one digit
    // and two groups of eight, each group at once. Where the digits other
    // than zero begin and end is read off the groups' words, not the text.
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    const std::uint64_t high = dec.s / 100000000;
    const auto top = static_cast<std::uint32_t>(high / 100000000);
    const std::uint64_t mid = eight_digit_text(static_cast<std::uint32_t>(high % 100000000));
    const std::uint64_t low = eight_digit_text(static_cast<std::uint32_t>(dec.s % 100000000));
    ShortestDigits d;
    d.text[0] = static_cast<char>('0' + top);
    std::memcpy(d.text + 1, &mid, 8);
    std::memcpy(d.text + 9, &low, 8);
    // In a word the first digit is the lowest byte.
    const std::uint64_t mid_x = mid ^ kZeros;
    const std::uint64_t low_x = low ^ kZeros;
    d.first = top != 0 ? 0 : mid_x != 0 ? 1 + std::countr_zero(mid_x) / 8 : 9 + std::countr_zero(low_x) / 8;
    const int trailing = low_x != 0   ? std::countl_zero(low_x) / 8
                         : mid_x != 0 ? 8 + std::countl_zero(mid_x) / 8
                                      : 16;
    d.count = 17 - trailing - d.first;
    d.point = dec.k + 17 - d.first;
    return d;
}

bool decimal_to_double(std::uint64_t w, int q, double& out) {
    // Both w and 10^|q| exact as doubles: one correctly rounded operation.
    if (w <= (std::uint64_t{1} << 53) && q >= -22 && q <= 22) {
        const auto v = static_cast<double>(w);
        out = q < 0 ? v / kExactPow10[-q] : v * kExactPow10[q];
        return true;
    }
    if (q < kPow5Min || q > kPow5Max) return false;
    // w * 10^q = w * 5^q * 2^q, with w normalised to its top bit and 5^q
    // taken as its 128 leading bits: the top 128 bits (hi, lo) of the
    // 192-bit product are the true ones, or one less in lo.
    const int lz = std::countl_zero(w);
    const std::uint64_t wn = w << lz;
    const Pow5& t = kPow5[q - kPow5Min];
    const Uint128 low = static_cast<Uint128>(wn) * t.lo;
    const Uint128 top = static_cast<Uint128>(wn) * t.hi + (low >> 64);
    const auto hi = static_cast<std::uint64_t>(top >> 64);
    const auto lo = static_cast<std::uint64_t>(top);
    if (lo == ~std::uint64_t{0}) return false;  // the true hi may be one more
    // 53 bits and the rounding bit; the bits below decide a tie.
    const int shift = static_cast<int>(hi >> 63) + 9;
    const std::uint64_t m = hi >> shift;
    const bool below = (hi & ((std::uint64_t{1} << shift) - 1)) != 0 || lo != 0;
    if ((m & 1) != 0 && !below) return false;  // a tie, or just above one
    std::uint64_t mantissa = (m >> 1) + (m & 1);
    // The value is mantissa * 2^e: hi * 2^128 * 2^(q - lz) times the
    // entry's power of two.
    int e = shift + 1 + 128 + (floor_log2_pow10(q) - q - 127) + q - lz;
    if (mantissa == (std::uint64_t{1} << 53)) {
        mantissa >>= 1;
        ++e;
    }
    const int biased = e + 52 + 1023;
    if (biased < 1 || biased > 2046) return false;  // subnormal, or beyond the largest double
    const std::uint64_t bits = (static_cast<std::uint64_t>(biased) << 52) | (mantissa & ((std::uint64_t{1} << 52) - 1));
    out = std::bit_cast<double>(bits);
    return true;
}

namespace {

template <class Out>
void put_double(Out& out, double x) {
    if (std::isnan(x)) {
        out += "NaN";
        return;
    }
    if (std::signbit(x)) {
        out += '-';
        x = -x;
    }
    if (std::isinf(x)) {
        out += "inf";
        return;
    }
    if (x == 0) {
        out += '0';
        return;
    }
    const ShortestDigits d = shortest_digits(x);
    const auto n = static_cast<std::size_t>(d.count);
    if (d.point <= 0) {  // 0.000ddd
        out += "0.";
        out.append(static_cast<std::size_t>(-d.point), '0');
        out.append(d.digits(), n);
    } else if (static_cast<std::size_t>(d.point) >= n) {  // ddd000, integral
        out.append(d.digits(), n);
        out.append(static_cast<std::size_t>(d.point) - n, '0');
    } else {  // dd.ddd
        const auto whole = static_cast<std::size_t>(d.point);
        out.append(d.digits(), whole);
        out += '.';
        out.append(d.digits() + whole, n - whole);
    }
}

}  // namespace

void append_double(std::string& out, double x) { put_double(out, x); }

void append_double(OutputBuffer& out, double x) { put_double(out, x); }

}  // namespace qev::text
