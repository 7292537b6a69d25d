// Gates and atoms: brace groups ("{name body}") and title atoms (":name",
// ":name:value", "on:x", "due:x", ...) inside heading, task, issue, comment,
// policy, define and mutate titles.
#include <array>
#include <cstdint>
#include <cstring>

#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

namespace {

// Byte length of the white-space character at s[i], 0 when it is not one.
std::size_t white_space_at(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return unicode::is_white_space(b) ? 1 : 0;
    std::size_t j = i;
    return unicode::is_white_space(unicode::decode(s, j)) ? j - i : 0;
}

// Calls f(word) for every run of non-white-space characters, in order.
template <class F>
void for_each_word(std::string_view s, F&& f) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (std::size_t w = white_space_at(s, i)) {
            i += w;
            continue;
        }
        const std::size_t start = i;
        while (i < s.size()) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b < 0x80) {  // ASCII: one byte, white space or not
                if (unicode::is_white_space(b)) break;
                ++i;
                continue;
            }
            if (white_space_at(s, i)) break;
            std::size_t j = i;
            unicode::decode(s, j);
            i = j;
        }
        f(s.substr(start, i - start));
    }
}

// The word keys that make a word an atom; the key without its ':' is the
// atom's name, the rest of the word its value.
constexpr std::array<std::string_view, 7> kAtomKeys{
    "on:", "routine:", "due:", "deadline:", "timebox:", "available:", "blackout:"};

bool is_atom_word(std::string_view word) {
    if (word.front() == ':') return true;
    for (std::string_view key : kAtomKeys)
        if (word.starts_with(key)) return true;
    return false;
}

// The atom of a word that is one; its texts slice the word.
Atom atom_of(std::string_view word) {
    if (word.front() == ':') {
        const std::string_view r = word.substr(1);
        const std::size_t colon = r.find(':');
        if (colon == std::string_view::npos) return Atom{Text::slice(r), std::nullopt};
        return Atom{Text::slice(r.substr(0, colon)), Text::slice(r.substr(colon + 1))};
    }
    for (std::string_view key : kAtomKeys)
        if (word.starts_with(key))
            return Atom{Text::slice(key.substr(0, key.size() - 1)),
                        Text::slice(word.substr(key.size()))};
    return Atom{};
}

// A gate read from the text strictly between a '{' and its '}'.
Gate gate_from_content(Text content) {
    const std::size_t start = indentation(content);
    if (start == content.size()) return Gate{content, std::nullopt};
    std::size_t end = start;
    while (end < content.size() && !white_space_at(content, end)) {
        std::size_t j = end;
        unicode::decode(content, j);
        end = j;
    }
    Gate g{content.substr(start, end - start), std::nullopt};
    if (end < content.size()) g.body = Text::slice(trim(content.substr(end)));
    return g;
}

// Calls f(open, close) for every gate group, left to right, stopping at the
// first '{' that has no matching '}'.
template <class F>
void for_each_group(std::string_view text, F&& f) {
    std::size_t from = 0;
    while (true) {
        const std::size_t open = scan::find_byte(text, '{', from);
        if (open == text.size()) return;
        const auto close = find_matching_brace(text, open);
        if (!close) return;
        f(open, *close);
        from = *close + 1;
    }
}

}  // namespace

std::optional<std::size_t> find_matching_brace(std::string_view text, std::size_t open) {
    // Braces are ASCII and never occur inside a multi-byte sequence, so a byte
    // walk sees exactly the brace characters.
    std::int64_t depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}') {
            if (depth == 1) return i;
            --depth;
        }
    }
    return std::nullopt;
}

Vec<Gate> extract_gates(Arena& arena, Text text) {
    Vec<Gate> gates;
    for_each_group(text, [&](std::size_t open, std::size_t close) {
        gates.push_back(arena, gate_from_content(text.substr(open + 1, close - open - 1)));
    });
    return gates;
}

std::string_view remove_gates(std::string_view text, std::string& out) {
    std::size_t kept = 0;  // start of the text not yet copied
    bool cut = false;
    for_each_group(text, [&](std::size_t open, std::size_t close) {
        if (!cut) out.clear();
        cut = true;
        out.append(text.substr(kept, open - kept));
        kept = close + 1;
    });
    if (!cut) return text;
    out.append(text.substr(kept));
    return out;
}

std::optional<std::string_view> before_trailing_gates(std::string_view text) {
    std::size_t first = std::string_view::npos, kept = 0;
    bool blank = true;
    for_each_group(text, [&](std::size_t open, std::size_t close) {
        if (first == std::string_view::npos) first = open;
        else blank = blank && is_blank(text.substr(kept, open - kept));
        kept = close + 1;
    });
    if (first == std::string_view::npos || !blank || !is_blank(text.substr(kept)))
        return std::nullopt;
    return text.substr(0, first);
}

std::pair<Text, Vec<Atom>> parse_name_and_atoms(Arena& arena, Text text) {
    // The name is the words that are not atoms, joined by one blank. Where
    // they stand in the text that way already (the usual heading), the name
    // is a slice; otherwise it is written once into the arena.
    const char* name_start = nullptr;
    const char* name_end = nullptr;
    std::size_t name_bytes = 0;
    bool contiguous = true;
    Vec<Atom> atoms;
    for_each_word(text, [&](std::string_view word) {
        if (is_atom_word(word)) {
            atoms.push_back(arena, atom_of(word));
            return;
        }
        if (name_start) {
            contiguous = contiguous && word.data() == name_end + 1 && *name_end == ' ';
            ++name_bytes;
        } else {
            name_start = word.data();
        }
        name_end = word.data() + word.size();
        name_bytes += word.size();
    });
    if (!name_start) return {Text(), std::move(atoms)};
    if (contiguous) return {Text::slice({name_start, name_bytes}), std::move(atoms)};
    char* const out = arena.allocate_array<char>(name_bytes);
    char* o = out;
    for_each_word(text, [&](std::string_view word) {
        if (is_atom_word(word)) return;
        if (o != out) *o++ = ' ';
        std::memcpy(o, word.data(), word.size());
        o += word.size();
    });
    return {Text::slice({out, name_bytes}), std::move(atoms)};
}

}  // namespace qev::parse
