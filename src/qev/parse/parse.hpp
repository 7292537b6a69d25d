// The parser's entry points: a document read whole, or its nodes handed to a
// sink one at a time as they are finished. What the library root and the
// tests need of the parser; its working parts are in parser.hpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "qev/node_sink.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev::parse {

// Depth numbers above this are refused by the block reader (no lines read).
inline constexpr unsigned kMaxDepth = 127;
// Bound on the real nesting of blocks, counted independently of the depth
// numbers (which some constructs restart). A block opened beyond it is
// refused like a refused depth, so recursion stays bounded for every input.
inline constexpr unsigned kMaxNesting = 256;

// A self-contained document: the source is copied into it and its texts
// slice the copy.
Result<Document, ParseError> parse(std::string_view source);
// A document whose texts slice `source` itself: the caller keeps `source`
// alive and unchanged for as long as the document.
Result<Document, ParseError> parse_borrowed(Borrowed source);
// Parses `source`, which the caller keeps alive for the call, handing every
// finished (canonicalised) top-level node to `sink`, in pieces for a group
// that the canonicalisation never rewrites, instead of keeping a tree: memory
// for one node at a time. Returns the
// error that parse would return; what the sink got is then to be discarded.
std::optional<ParseError> parse_stream(std::string_view source, NodeSink& sink);
// The bytes of working lists that the calling thread keeps now (for tests
// and benchmarks).
std::size_t kept_scratch_bytes();

}  // namespace qev::parse
