// The parser's working lists between parses: lent to one parse at a time and
// kept by the thread's workspace afterwards (qev/workspace.hpp), so that
// parse after parse reuses their memory instead of having fresh pages zeroed.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "qev/parse/parser.hpp"

namespace qev::parse {

struct WorkingLists {
    LineList lines;
    StableLists<Scratch<Node>> block_scratch;
    Scratch<std::string_view> body_scratch;
    Scratch<Inline> inline_scratch;
    Scratch<std::string_view> flow_parts;
    Scratch<FlowSide> flow_sides;
    Scratch<std::pair<std::string_view, std::string_view>> pair_scratch;
    Scratch<std::string_view> block_line_scratch;
    std::string text_scratch;
    Scratch<std::size_t> tabbed;  // lines with tabs, for prepare_lines
};

}  // namespace qev::parse
