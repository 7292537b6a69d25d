#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_project() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_commands() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_serve() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_project_scope(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_git() {
    return placeholder_prose(*this);
}

}  // namespace qev::parse
