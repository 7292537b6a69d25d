// The reference mapping of the JSON import: the nodes of a json::Value held
// whole. from_json maps the reader's events as they arrive; tests and fuzz
// targets check that both give the same nodes.
#pragma once

#include <string>
#include <string_view>

#include "json_value.hpp"
#include "qev/convert/error.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev::convert {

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
