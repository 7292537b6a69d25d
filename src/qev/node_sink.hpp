// Where a streaming reader hands on its nodes: the one interface between the
// readers that produce a tree a node at a time (parse_stream, the JSON tree
// reader's read_nodes) and the writers that consume one (fmt, the JSON
// writer, the data object, the index, render).
#pragma once

#include "qev/types.hpp"

namespace qev {

// Takes each finished top-level node as it comes. A reader that streams
// groups hands a Group in pieces instead: open_group with its header (every
// field but its children, which are empty), then each child the same way,
// then close_group; a reader that hands whole nodes only never calls them.
// A node handed over, and everything below it, is valid for the call only:
// its memory is given back (or, in checked builds, retired) once it returns.
class NodeSink {
public:
    virtual void node(const Node& n) = 0;
    virtual void open_group(const Group& header) = 0;
    virtual void close_group() = 0;

protected:
    ~NodeSink() = default;
};

}  // namespace qev
