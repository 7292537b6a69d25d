// Key-line rules of the lattice blocks, shared by the keyword parsers
// (lattice.cpp) and the heading rewrites of the canonicalisation pass.
//
// A key line is a Prose node at the top level of the list whose text starts
// with the key, byte for byte, ':' included; the value is the rest, trimmed.
// Key lines are consumed; every other node becomes a child, in order.
#pragma once

#include "qev/types.hpp"

namespace qev::parse::lattice {

// The lists of the results grow in `arena`, the arena of the body's
// document; their texts slice the body's prose texts.
LatticeSchemaDef build_schema(Arena& arena, Nodes body);
LatticeFrontierDef build_frontier(Arena& arena, Nodes body);
LatticeValidatesDef build_validates(Arena& arena, Nodes body);

}  // namespace qev::parse::lattice
