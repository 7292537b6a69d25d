#include "qev/text/number.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "qev/out_buffer.hpp"

namespace qev::text {

ShortestDigits shortest_digits(double x) {
    // Scientific notation without a precision gives the shortest round-trip
    // digits as d[.ddd]e±X; the fixed form would give the exact binary value
    // of a large double instead (99999999999999991611392 for 1e23). The
    // digits and the exponent are read off that one text where they lie.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const char* p = r.ptr;
    int exp = 0;
    for (int scale = 1; p[-1] >= '0' && p[-1] <= '9'; scale *= 10) exp += (*--p - '0') * scale;
    if (*--p == '-') exp = -exp;
    const char* const e = p - 1;  // the 'e'
    ShortestDigits d{};
    d.digits[0] = buf[0];
    d.count = 1;
    if (buf[1] == '.') {
        const auto more = static_cast<std::size_t>(e - (buf + 2));
        std::memcpy(d.digits + 1, buf + 2, more);
        d.count += static_cast<int>(more);
    }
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
