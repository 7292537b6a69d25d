#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholders until the inline scanner is built.
std::vector<Inline> parse_inline(std::string_view text) {
    if (text.empty()) return {};
    return {Inline{inl::Text{std::string(text)}}};
}
std::pair<Ref, std::size_t> parse_ref_at(std::string_view) { return {Ref{{""}, false, {}, {}}, 1}; }
std::string_view scan_identifier(std::string_view text) { return text.substr(0, 0); }
std::string_view extract_pipe_expr(std::string_view text) { return text; }
EntityScope extract_entity_scope(std::string_view text) { return {std::nullopt, std::nullopt, text}; }

}  // namespace qev::parse
