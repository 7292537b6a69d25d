#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_group(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_conditional(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
std::optional<Node> try_parse_variable(std::string_view) {
    return std::nullopt;
}

}  // namespace qev::parse
