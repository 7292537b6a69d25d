// The parser's working lists: the lines, the per-level node lists and the
// lists that construct readers gather into. A parse holds them in its
// ParseCtx (its base) and, when it ends, empties them and keeps what fits
// the thread's workspace cap for the next parse on the thread (driver.cpp),
// so that parse after parse reuses their memory instead of having fresh
// pages zeroed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "qev/containers.hpp"
#include "qev/parse/line_list.hpp"
#include "qev/parse/scratch.hpp"
#include "qev/types.hpp"

namespace qev::parse {

// What the left side of one flow arrow carries (flows.cpp): its names, the
// parallel mark, and at most one of label, gate, wait or timeout.
struct FlowSide {
    Vec<Text> names;
    bool parallel = false;
    Opt<Text> label, gate, wait, timeout;
};

struct WorkingLists {
    // The lines: slices of the source, or of the tab-expanded copy of the
    // lines that held tabs.
    LineList lines;
    // One list per nesting level in which parse_block gathers its nodes
    // (deeper levels are added while shallower ones are in use).
    StableLists<Scratch<Node>> block_scratch;
    Scratch<std::string_view> body_scratch;  // read_body_lines' result
    Scratch<Inline> inline_scratch;          // parse_inline's pieces
    Scratch<std::string_view> flow_parts;    // parse_flow_edges' parts
    Scratch<FlowSide> flow_sides;            // and their left sides
    // Key lines and "|" block lines of the open issue and comment blocks, one
    // stretch per open block: a nested block adds after its parent's and
    // cuts back to them when it ends (issues.cpp).
    Scratch<std::pair<std::string_view, std::string_view>> pair_scratch;
    Scratch<std::string_view> block_line_scratch;
    // A text being built (gates or closes cut out, "(s)" removed) before it
    // is kept once in the arena; never held across a call that may use it.
    std::string text_scratch;
    Scratch<std::size_t> tabbed;  // the lines with tabs, for prepare_lines

    // Every list, in the order in which they are kept between parses when
    // the cap leaves room for only some: the small ones first, they serve
    // every parse.
    auto all() noexcept {
        return std::tie(body_scratch, flow_parts, flow_sides, pair_scratch, block_line_scratch,
                        text_scratch, inline_scratch, block_scratch, tabbed, lines);
    }
    auto all() const noexcept { return const_cast<WorkingLists&>(*this).all(); }
};

}  // namespace qev::parse
