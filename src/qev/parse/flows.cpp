#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_flow() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_states() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
std::vector<FlowEdge> parse_flow_edges(std::string_view) {
    return {};
}

}  // namespace qev::parse
