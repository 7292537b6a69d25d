#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_define() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_mutate() {
    return placeholder_prose(*this);
}

}  // namespace qev::parse
