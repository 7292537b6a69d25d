// Reading the JSON syntax tree (the input of `render`), one top-level node at a time.
#pragma once

#include <optional>
#include <string_view>

#include "qev/json/reader.hpp"
#include "qev/node_sink.hpp"
#include "qev/types.hpp"

namespace qev::json {

// Reads the JSON syntax tree in one pass, front to back, straight into the
// records that the record descriptions name: the Document object or array,
// then its top-level nodes one at a time, at most 127 levels. Members that
// come before their object's "kind" are held as the offsets of their keys
// and decoded once the kind is known.
//
// Each top-level node goes whole to `sink.node` as soon as it is decoded and
// none is kept (open_group and close_group are not called): a node and
// everything below it are valid for the call only, in memory that the next
// one reuses. Its strings without escapes are slices of `text`; unescaped
// strings are written into that memory. So the memory of a read is that of
// its largest top-level node, not of the whole tree. Returns the first error
// met, with its line and column, after which no node is handed over (the
// caller drops what it made of the nodes before); nullopt when the whole text
// read.
std::optional<ReadError> read_nodes(std::string_view text, NodeSink& sink);

}  // namespace qev::json
