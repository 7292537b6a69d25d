// The library root: the public functions that the Python module calls.
// Each is a pure function of its argument; errors are returned as values.
#pragma once

#include <string>
#include <string_view>

#include "qev/convert/error.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev_core {

using qev::Document;
using qev::ParseError;
using qev::Result;
using qev::convert::ConvertError;

// Parses .qev source into a Document, or the first parse error.
Result<Document, ParseError> parse_source(std::string_view source);

// The JSON data object of a document (pretty JSON text), or the error of
// writing it.
Result<std::string, ConvertError> to_json(const Document& doc);

// The document index of a document as pretty JSON text.
std::string build_index(const Document& doc);

}  // namespace qev_core
