// Reading the JSON syntax tree (the input of `render`) into a Document.
#pragma once

#include <string_view>

#include "qev/json/reader.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev::json {

// Reads the JSON syntax tree in one pass, front to back, straight into the
// records: the Document object or array, its top-level nodes one at a time
// (each held as generic values until its closing bracket, then decoded by
// the record descriptions), at most 127 levels. Returns the Document or the
// first error met, with its line and column.
Result<Document, ReadError> read_document(std::string_view text);

}  // namespace qev::json
