// JSON text writing: the pretty layout (two-space indent) and the compact
// form, string escaping, integer and double number text, and the syntax tree
// writer driven by the record descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qev/types.hpp"

namespace qev::json {

// Appends `s` as a JSON string: quoted, with the escapes of the tree format
// (", \, \b, \t, \n, \f, \r, other controls as \u00xx; all else verbatim).
void write_string(std::string& out, std::string_view s);
// Appends the number text of a double ("1.0", "1e-6", "1e+16", ...); a
// non-finite value is written as null.
void write_double(std::string& out, double x);
void write_uint(std::string& out, std::uint64_t v);
void write_int(std::string& out, std::int64_t v);

// Appends the pretty-printed JSON syntax tree of `doc` (no final newline).
void write_document(std::string& out, const Document& doc);
std::string document_to_json(const Document& doc);

}  // namespace qev::json
