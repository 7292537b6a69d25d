#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholders until gates and atoms are built.
std::optional<std::size_t> find_matching_brace(std::string_view, std::size_t) { return std::nullopt; }
std::vector<Gate> extract_gates(std::string_view) { return {}; }
std::string remove_gates(std::string_view text) { return std::string(text); }
std::pair<std::string, std::vector<Atom>> parse_name_and_atoms(std::string_view text) {
    return {std::string(text), {}};
}

}  // namespace qev::parse
