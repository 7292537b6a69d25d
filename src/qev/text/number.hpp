// Number text: integers in decimal (every writer), and the .qev writers'
// double text (renderer and formatter): the shortest digits that read back to
// the same double, in positional notation, never an exponent. The JSON
// writer has its own double text.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace qev::text {

// Appends x: 3.0 -> "3", 0.5 -> "0.5", 1e-7 -> "0.0000001", 1e20 -> "1" and
// twenty zeros, -0.0 -> "-0", NaN -> "NaN", infinities -> "inf" / "-inf".
void append_double(std::string& out, double x);

// Appends an integer in decimal, '-' before a negative value, to a
// std::string or an OutputBuffer.
template <class Out, class Int>
void append_integer(Out& out, Int v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace qev::text
