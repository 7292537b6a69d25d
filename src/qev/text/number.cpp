#include "qev/text/number.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "qev/out_buffer.hpp"

namespace qev::text {

ShortestDigits shortest_digits(double x) {
    // Scientific notation without a precision gives the shortest round-trip
    // digits as d.ddde±X; the fixed form would give the exact binary value of
    // a large double instead (99999999999999991611392 for 1e23).
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::size_t len = static_cast<std::size_t>(r.ptr - buf);
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', len));
    ShortestDigits d{};
    for (const char* p = buf; p < e; ++p)
        if (*p != '.') d.digits[d.count++] = *p;
    int exp = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp);
    d.point = exp + 1;
    return d;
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
        out.append(d.digits, n);
    } else if (static_cast<std::size_t>(d.point) >= n) {  // ddd000, integral
        out.append(d.digits, n);
        out.append(static_cast<std::size_t>(d.point) - n, '0');
    } else {  // dd.ddd
        const auto whole = static_cast<std::size_t>(d.point);
        out.append(d.digits, whole);
        out += '.';
        out.append(d.digits + whole, n - whole);
    }
}

}  // namespace

void append_double(std::string& out, double x) { put_double(out, x); }

void append_double(OutputBuffer& out, double x) { put_double(out, x); }

}  // namespace qev::text
