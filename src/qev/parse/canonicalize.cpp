#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
Node canonicalize_schema(Group group) {
    return Node(std::move(group));
}

// Placeholder until this construct's parser is built.
Node canonicalize_frontier(Group group) {
    return Node(std::move(group));
}

// Placeholder until this construct's parser is built.
Node canonicalize_validates(Group group) {
    return Node(std::move(group));
}

// Placeholder until this construct's parser is built.
Node canonicalize_constraint(Group group) {
    return Node(std::move(group));
}

// Placeholder until this construct's parser is built.
Node canonicalize_pressure_effect(Group group) {
    return Node(std::move(group));
}

// Placeholder until this construct's parser is built.
Node canonicalize_unit_cell(Group group) {
    return Node(std::move(group));
}

// Placeholder until this construct's parser is built.
Node canonicalize_symmetry(Group group) {
    return Node(std::move(group));
}

// Placeholder until this construct's parser is built.
Result<Node, ParseError> canonicalize_node(Node node) {
    return node;
}

}  // namespace qev::parse
