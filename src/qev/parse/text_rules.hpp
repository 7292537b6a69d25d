// The rules by which the parser reads the text of a line, for the parser and
// for the formatter, which asks them before it writes a text back so that
// what it writes reads back as it was: white space and indentation, comments,
// keywords, variable lines, gate groups and entity scopes. Nothing here needs
// a parse's state.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "qev/arena.hpp"
#include "qev/containers.hpp"
#include "qev/parse/scan.hpp"
#include "qev/types.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

// The line helpers below follow the Unicode White_Space rule of unicode/,
// answering at once for the usual text: ASCII blanks next to a visible ASCII
// byte. Anything else goes to the general functions.
using unicode::is_visible_ascii;

// Byte length of the leading white space of a line.
inline std::size_t indentation(std::string_view line) {
    const std::size_t i = scan::leading_spaces(line);
    if (i == line.size() || is_visible_ascii(line[i])) return i;
    return unicode::leading_white_space(line);
}

inline std::string_view trim_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ') --end;
    if (end == 0 || is_visible_ascii(s[end - 1])) return s.substr(0, end);
    return unicode::trim_end(s);
}

inline std::string_view trim(std::string_view s) {
    const std::size_t start = indentation(s);
    if (start == s.size()) return s.substr(start);
    return trim_end(s.substr(start));
}

inline bool is_blank(std::string_view line) { return indentation(line) == line.size(); }

// Cuts a trimmed text at its first "//" outside quotes and pipes (driver.cpp).
std::string_view strip_comment(std::string_view trimmed);

// The keyword removed from the start as often as it repeats, the rest trimmed
// (driver.cpp).
std::string_view rest_after_keyword(std::string_view code, std::string_view keyword);

// True when a line's code (trimmed, comment-stripped) is a variable line,
// the test try_parse_variable makes before it reads the value (headings.cpp).
bool is_variable_line(std::string_view code);

// An entity reference cut into its scope and name: "$mod.@name" names a
// module's entity, "@workspace:ws.@name" a workspace's (inline.cpp).
struct EntityScope {
    std::optional<std::string_view> mod_scope;
    std::optional<std::string_view> workspace_scope;
    std::string_view entity;
};
EntityScope extract_entity_scope(std::string_view text);

// The gate groups of a text, their texts slices of `text` (gates.cpp).
Vec<Gate> extract_gates(Arena& arena, Text text);

}  // namespace qev::parse
