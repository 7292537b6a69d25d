// Readers for the number texts of key values and field defaults. A text that
// does not follow its rule gives an absent value, never an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qev::parse::numbers {

// An optional '+', then ASCII digits only; at most 4294967295.
std::optional<std::uint32_t> read_u32(std::string_view text);
// An optional '+' or '-', then ASCII digits only; inside the int64 range.
std::optional<std::int64_t> read_i64(std::string_view text);
// An optional sign, then digits with at most one '.' (at least one digit)
// and an optional exponent, or inf / infinity / nan in any case. A magnitude
// beyond the double range gives a signed infinity, one below it a signed zero.
std::optional<double> read_f64(std::string_view text);

}  // namespace qev::parse::numbers
