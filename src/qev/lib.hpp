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

// Parses .qev source and writes it back in the fmt layout; a parse error is
// returned unchanged and nothing is formatted.
Result<std::string, ParseError> fmt(std::string_view source);

// Converts any JSON text into .qev text (the import, then the renderer), or
// the JSON read error as a ConvertError.
Result<std::string, ConvertError> from_json(std::string_view json);

// Converts Markdown into .qev text (the import, then the renderer); never
// fails in practice.
Result<std::string, ConvertError> from_markdown(std::string_view md);

}  // namespace qev_core
