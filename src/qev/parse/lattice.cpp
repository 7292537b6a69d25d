#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_lattice_validates(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_lattice_constraint(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_lattice_schema(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_lattice_frontier(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_pressure_effect(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_unit_cell(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_symmetry(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
std::unordered_map<std::string, std::string> extract_lattice_fields(const Nodes&) {
    return {};
}

}  // namespace qev::parse
