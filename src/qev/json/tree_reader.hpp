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
//
// The document keeps a copy of `text` in its arena, and its strings without
// escapes are slices of that copy; unescaped strings are written once into
// the arena.
Result<Document, ReadError> read_document(std::string_view text);

// The same without the copy: the document's strings slice `text` itself, so
// the caller keeps `text` alive, unchanged, for as long as the document.
Result<Document, ReadError> read_document_borrowed(std::string_view text);

}  // namespace qev::json
