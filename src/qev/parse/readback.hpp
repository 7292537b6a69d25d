// Reading a written line back with the parser's own rules, for the writers
// (the renderer and the formatter) that choose among several spellings of
// one value: each spelling is tried in turn, and the first whose reading
// gives back the stored value is written. Only the constructs whose values
// may hold their line's marks go through here; everything is read from a
// scratch arena of the check's own.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "qev/arena.hpp"
#include "qev/parse/parser.hpp"
#include "qev/types.hpp"

namespace qev::parse {

// The parser's state is made at the first check: most writers find their
// plain spelling right without one.
class ReadBack {
public:

    // The edges of a flow or states body line.
    bool edges(std::string_view line, std::span<const FlowEdge> edges);
    // A query from its head line and setting lines (a block's body, or the
    // head alone of an inline query).
    bool query(std::span<const std::string_view> lines, const Query& query);
    // The node that one line, with the given lines below it, reads as; the
    // node's texts live until the next call.
    std::optional<Node> node(std::span<const std::string_view> lines);

private:
    struct State {
        Arena arena;
        ParseCtx ctx{arena};
    };
    State& state();

    std::unique_ptr<State> state_;
};

}  // namespace qev::parse
