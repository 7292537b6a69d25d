// Number text of the .qev writers (renderer and formatter): the shortest
// digits that read back to the same double, in positional notation, never an
// exponent. Not the JSON writer's number text.
#pragma once

#include <string>

namespace qev::text {

// Appends x: 3.0 -> "3", 0.5 -> "0.5", 1e-7 -> "0.0000001", 1e20 -> "1" and
// twenty zeros, -0.0 -> "-0", NaN -> "NaN", infinities -> "inf" / "-inf".
void append_double(std::string& out, double x);

}  // namespace qev::text
