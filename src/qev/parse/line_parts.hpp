// Readers of the parts of a line's text that construct parsers share: key
// and value, lists, quotes, identifiers, references, gate groups. They need
// no parse state: the ones that take a Text read it as text the document
// owns, and the record texts they return are slices of it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qev/arena.hpp"
#include "qev/containers.hpp"
#include "qev/parse/scan.hpp"
#include "qev/parse/text_rules.hpp"
#include "qev/types.hpp"

namespace qev::parse {

// ---- driver.cpp
std::optional<std::pair<std::string_view, std::string_view>> split_key_value(std::string_view text);
// The items of `text` split at `sep`, trimmed, the empty ones left out: record
// texts in a list of its exact size.
Vec<Text> split_list_texts(Arena& arena, Text text, char sep);
// `text` with every occurrence of `what` removed, in one left-to-right pass:
// `text` itself when it holds none, else the text written into `out`.
std::string_view remove_all(std::string_view text, std::string_view what, std::string& out);
// Every leading and every trailing '"' removed.
std::string_view strip_quotes(std::string_view text);

// ---- checks.cpp
// The first occurrence of `key` anywhere in `text` and the text after it.
std::optional<std::string_view> after_key(std::string_view text, std::string_view key);
// The text up to its first white space character.
std::string_view first_word(std::string_view text);
// Calls f(item) for every item of `text` split at `sep`, as it stands
// (untrimmed, empty items included).
template <class F>
void for_each_item(std::string_view text, char sep, F&& f) {
    std::size_t start = 0;
    while (true) {
        const std::size_t at = scan::find_byte(text, sep, start);
        f(text.substr(start, at - start));
        if (at == text.size()) break;
        start = at + 1;
    }
}
// Calls f(item) for every item of `text` split at `sep`, trimmed and then
// without its leading and trailing quotes (empty items included).
template <class F>
void for_each_quoted_item(std::string_view text, char sep, F&& f) {
    for_each_item(text, sep, [&](std::string_view item) { f(strip_quotes(trim(item))); });
}

// ---- inline.cpp
// Reads one reference starting at the '@' at text[0]; returns the reference
// and the number of bytes used (the '@' included).
std::pair<Ref, std::size_t> parse_ref_at(Arena& arena, Text text);
// The longest leading run of identifier characters (returned as a prefix of text).
std::string_view scan_identifier(std::string_view text);
std::string_view extract_pipe_expr(std::string_view text);

// ---- gates.cpp
std::optional<std::size_t> find_matching_brace(std::string_view text, std::size_t open);
// `text` with every gate group cut out: `text` itself when it has none, else
// the text written into `out`.
std::string_view remove_gates(std::string_view text, std::string& out);
// When the gate groups of `text` only trail it (nothing but white space
// between and after them), the text before the first group: its words, and
// its trimmed text, are those of the text with the gates cut out.
std::optional<std::string_view> before_trailing_gates(std::string_view text);
std::pair<Text, Vec<Atom>> parse_name_and_atoms(Arena& arena, Text text);

// ---- tasks.cpp
bool is_task_line(std::string_view code);

// ---- forms.cpp
std::string_view parse_form_text(std::string_view value);

}  // namespace qev::parse
