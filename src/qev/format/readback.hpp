// The formatter's name for the parser's read-back checks (parse/readback.hpp),
// which the renderer shares.
#pragma once

#include "qev/parse/readback.hpp"

namespace qev::format {

using parse::ReadBack;

}  // namespace qev::format
