// JSON import: any JSON value becomes a flat list of Define and Prose nodes,
// which the renderer then writes as .qev text.
//
// Objects are visited with their members sorted by key bytes, one member per
// key (of a repeated key the last one wins, as in a JSON object read into a
// map): an object under a key becomes an entity definition whose fields
// carry the member values as defaults; everything else becomes a prose line
// of key, colon and value text. from_json maps the reader's events as they
// arrive, without a value tree; the other operations map a json::Value that
// the caller holds, with the same result.
#pragma once

#include <string>
#include <string_view>

#include "qev/convert/error.hpp"
#include "qev/json/value.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev::convert {

// Reads `json` (one JSON value, at most 127 nested arrays and objects) and
// maps it to nodes. A read error becomes ConvertError::Json holding the
// reader's text with its position ("... at line L column C").
// With SourceMode::Borrow the document slices `json`, which must outlive it.
Result<Document, ConvertError> from_json(std::string_view json, SourceMode mode = SourceMode::Copy);
// A mode named with a temporary string is refused: it may be Borrow.
template <TemporaryString S>
Result<Document, ConvertError> from_json(S&& json, SourceMode mode) = delete;

// The nodes of one value, built in `arena` (every text copied there): an
// array gives the nodes of its elements in order, an object one Define or
// Prose nodes per member, anything else one Prose.
Result<Nodes, ConvertError> json_value_to_nodes(Arena& arena, const json::Value& value);

// The Define of entity `key` whose fields are the members of `value`, built in
// `arena`; ConvertError::Json "expected object for entity {key}" when `value`
// is no object.
Result<Node, ConvertError> json_object_to_define(Arena& arena, std::string_view key,
                                                 const json::Value& value);

// The text of a value on a prose line: null "nil", true / false, a number in
// the JSON number text, a string bare (unquoted, unescaped), an array or an
// object in compact JSON.
std::string json_primitive_to_string(const json::Value& value);

}  // namespace qev::convert
