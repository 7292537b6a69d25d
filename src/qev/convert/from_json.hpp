// JSON import: any JSON value becomes a flat list of Define and Prose nodes,
// which the renderer then writes as .qev text.
//
// Objects are visited with their members sorted by key bytes, one member per
// key (of a repeated key the last one wins, as in a JSON object read into a
// map): an object under a key becomes an entity definition whose fields
// carry the member values as defaults; everything else becomes a prose line
// of key, colon and value text. The reader's events are mapped as they
// arrive, without a value tree.
#pragma once

#include <string>
#include <string_view>

#include "qev/convert/error.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev::convert {

// Reads `json` (one JSON value, at most 127 nested arrays and objects) and
// maps it to nodes. A read error becomes ConvertError::Json holding the
// reader's text with its position ("... at line L column C").
// The document keeps a copy of `json`; given a Borrowed text, it slices that
// text instead, which must then outlive it.
Result<Document, ConvertError> from_json(std::string_view json);
Result<Document, ConvertError> from_json(Borrowed json);

}  // namespace qev::convert
