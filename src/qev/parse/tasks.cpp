#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
std::optional<Node> ParseCtx::parse_task(unsigned) {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
bool is_task_line(std::string_view) {
    return false;
}

}  // namespace qev::parse
