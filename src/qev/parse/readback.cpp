// The read-back checks of readback.hpp.
#include "qev/parse/readback.hpp"

#include "qev/describe.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

ReadBack::State& ReadBack::state() {
    if (!state_) state_ = std::make_unique<State>();
    return *state_;
}

bool ReadBack::edges(std::string_view line, std::span<const FlowEdge> edges) {
    const Vec<FlowEdge> read = parse_flow_edges(state().ctx, strip_comment(unicode::trim(line)));
    if (read.size() != edges.size()) return false;
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (!equal(read[i], edges[i])) return false;
    return true;
}

bool ReadBack::query(std::span<const std::string_view> lines, const Query& query) {
    std::vector<std::string_view> code;
    code.reserve(lines.size());
    for (std::string_view l : lines) code.push_back(strip_comment(unicode::trim(l)));
    const std::optional<Query> read = parse_query_from_lines(state().ctx, code);
    return read && equal(*read, query);
}

std::optional<Node> ReadBack::node(std::span<const std::string_view> lines) {
    // Each line is copied into the arena, which never hands out the same
    // bytes twice: the parser's cache of a line's code is keyed by where the
    // line lies, and a caller's buffer may be reused for the next spelling.
    State& s = state();
    s.ctx.lines.clear();
    for (std::string_view l : lines) s.ctx.lines.push_back(std::string_view(Text::copy(s.arena, l)));
    s.ctx.pos = 0;
    s.ctx.error.reset();
    return s.ctx.parse_line(0);
}

}  // namespace qev::parse
