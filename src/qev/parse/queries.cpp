#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
std::optional<Node> ParseCtx::parse_query_block() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_inline_query() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_metric_block(std::string_view) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
std::optional<Query> parse_query_from_lines(const std::vector<std::string_view>&) {
    return std::nullopt;
}

}  // namespace qev::parse
