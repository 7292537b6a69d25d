#include "qev/text/number.hpp"

#include <charconv>
#include <cmath>

namespace qev::text {

void append_double(std::string& out, double x) {
    if (std::isnan(x)) {
        out += "NaN";
        return;
    }
    if (std::isinf(x)) {
        out += x < 0 ? "-inf" : "inf";
        return;
    }
    // Fixed format without a precision gives the shortest round-trip digits
    // laid out positionally; the longest case (1.8e308) has 309 digits.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    out.append(buf, r.ptr);
}

}  // namespace qev::text
