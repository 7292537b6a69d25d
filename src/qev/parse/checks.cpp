#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_check() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_validate(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_gate_def(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_policy_def() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_files_def() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_webhook() {
    return placeholder_prose(*this);
}

}  // namespace qev::parse
