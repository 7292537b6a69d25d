#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_mod_def() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_mod_invocation(std::string_view code) {
    return Node(ModInvoke{std::string(code), std::nullopt, std::nullopt});
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_use_block() {
    return placeholder_prose(*this);
}

}  // namespace qev::parse
