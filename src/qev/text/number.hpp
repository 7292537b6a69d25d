// Number text: integers in decimal (every writer), the shortest decimal digits
// of a double (shared by the JSON writer and the .qev writers, which lay them
// out by their own rules), the .qev writers' double text (renderer and
// formatter): those digits in positional notation, never an exponent; and the
// common cases of decimal digits to the nearest double (the JSON reader).
//
// Both conversions work on 128-bit powers of five (pow5_table.inc, made by
// gen_pow5.py): the shortest digits after Schubfach (round to odd, then the
// shortest candidate in the rounding interval), the parse after the
// Eisel-Lemire method (one 64 x 128-bit product, refusing the rare inputs
// that it cannot round with certainty, for an exact reader to finish).
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace qev {
class OutputBuffer;
}

namespace qev::text {

// The shortest significand that reads back as exactly x (nearest to x among
// the candidates of that length): x = 0.d1 d2 ... dn times 10 to the power
// `point`, with d1 and dn not zero. The decimal exponent of the first digit is
// therefore point - 1. The digits lie at digits() (count of them), inside
// the record.
struct ShortestDigits {
    char text[24];
    int first;
    int count;
    int point;
    const char* digits() const { return text + first; }
};
// For a finite, positive x.
ShortestDigits shortest_digits(double x);

// The double nearest to w * 10^q (ties to even), for w != 0, when it is a
// normal double and can be told apart from its neighbours with certainty;
// false otherwise (a subnormal, zero or infinite result, a result too close
// to the midpoint of two doubles), and the caller rounds exactly.
bool decimal_to_double(std::uint64_t w, int q, double& out);

// Appends x: 3.0 -> "3", 0.5 -> "0.5", 1e-7 -> "0.0000001", 1e23 -> "1" and
// twenty-three zeros, -0.0 -> "-0", NaN -> "NaN", infinities -> "inf" / "-inf".
void append_double(std::string& out, double x);
void append_double(OutputBuffer& out, double x);

// Appends an integer in decimal, '-' before a negative value, to a
// std::string or an OutputBuffer.
template <class Out, class Int>
void append_integer(Out& out, Int v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace qev::text
