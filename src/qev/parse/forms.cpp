#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
Node ParseCtx::parse_form() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
std::optional<FieldDef> parse_field_def(std::string_view) {
    return std::nullopt;
}

// Placeholder until this construct's parser is built.
std::string parse_form_text(std::string_view value) {
    return std::string(value);
}

}  // namespace qev::parse
