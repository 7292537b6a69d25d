#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

Node make_prose(std::string_view raw_line) {
    std::string_view trimmed = unicode::trim(raw_line);
    return Node(Prose{std::string(trimmed), parse_inline(strip_comment(trimmed))});
}

Node placeholder_prose(ParseCtx& ctx) {
    Node n = make_prose(ctx.line());
    ++ctx.pos;
    return n;
}

// Placeholder classifier: every non-blank line is prose.
std::optional<Node> ParseCtx::parse_line(unsigned) {
    if (at_end()) return std::nullopt;
    if (is_blank(line())) {
        ++pos;
        return std::nullopt;
    }
    return placeholder_prose(*this);
}

}  // namespace qev::parse
