// Inline markup of prose and task text: channels (#x), module calls ($x),
// project references (%x), bold (**x**), references (@x) and computed
// expressions (|x| and ||x||), plus the small readers other parsers share.
//
// The scanner walks bytes: every marker is ASCII, so plain runs (including
// multi-byte characters) are skipped byte by byte and kept as slices; a
// character is only decoded where a class test needs it.
#include <array>

#include "qev/parse/parser.hpp"
#include "qev/parse/scan.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

namespace {

// Reads the character at s[i] (which must exist) and advances i past it.
char32_t next_char(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    return unicode::decode(s, i);
}

// The character that ends just before s[end] (end > 0), as forward decoding
// reads it: a lead byte always starts a decoded unit, so decode from the
// nearest lead byte within reach and accept it only if it ends exactly at
// `end`; otherwise the byte before `end` is a lone malformed byte.
char32_t char_before(std::string_view s, std::size_t end) {
    const auto last = static_cast<unsigned char>(s[end - 1]);
    if (last < 0x80) return last;
    std::size_t k = end - 1;
    const std::size_t limit = end >= 4 ? end - 4 : 0;
    while (k > limit && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    std::size_t j = k;
    const char32_t c = unicode::decode(s, j);
    return j == end ? c : char32_t{0xFFFD};
}

bool is_alnum_at(std::string_view s, std::size_t i) {
    return i < s.size() && unicode::is_alphanumeric(next_char(s, i));
}

bool is_path_char(char32_t c) {
    return c == '-' || c == '.' || c == '/' || c == '~' || c == '_' || unicode::is_alphanumeric(c);
}

bool is_identifier_char(char32_t c) {
    return c == '-' || c == '.' || c == ':' || c == '_' || unicode::is_alphanumeric(c);
}

// The two classes above among the ASCII bytes, as tables: names are mostly
// ASCII, and a lookup costs less than a class test per character.
template <char... Extra>
constexpr std::array<bool, 128> ascii_class() {
    std::array<bool, 128> t{};
    for (unsigned c = 0; c < 128; ++c)
        t[c] = unicode::is_ascii_alphanumeric(c) || ((c == static_cast<unsigned>(Extra)) || ...);
    return t;
}
constexpr auto kPathAscii = ascii_class<'-', '.', '/', '~', '_'>();
constexpr auto kIdentifierAscii = ascii_class<'-', '.', ':', '_'>();

std::string_view strip_trailing_dots(std::string_view s) {
    while (!s.empty() && s.back() == '.') s.remove_suffix(1);
    return s;
}

// The bytes that may start a marker, named once: as a table (one lookup per
// byte) and as a search for the next one, with `Also` bytes besides.
template <char... Cs>
struct ByteSet {
    static constexpr const auto& kTable = scan::detail::kOneOf<Cs...>;
    template <char... Also>
    static std::size_t find(std::string_view text, std::size_t from) {
        return scan::find_any<Cs..., Also...>(text, from);
    }
};
using Markers = ByteSet<'#', '$', '%', '*', '@', '|'>;

}  // namespace

std::string_view scan_identifier(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (!kIdentifierAscii[b]) break;
            ++i;
            continue;
        }
        std::size_t j = i;
        if (!is_identifier_char(next_char(text, j))) break;
        i = j;
    }
    return text.substr(0, i);
}

namespace {

// Reads the reference whose '@' is at text[at]; returns it and the position
// after the last byte it used. `find_link(from)` gives the position of the
// first ".@" at or after `from`, or npos; parse_inline passes a cached search
// so that a line full of "@workspace:" prefixes stays linear. The texts slice
// `text`; the path list is built in `arena`.
template <class LinkFinder>
std::pair<Ref, std::size_t> read_ref(Arena& arena, Text text, std::size_t at,
                                     LinkFinder&& find_link) {
    Ref ref;
    std::size_t p = at < text.size() ? at + 1 : at;  // past the '@'

    constexpr std::string_view kWorkspace = "workspace:";
    if (text.substr(p).starts_with(kWorkspace)) {
        const std::size_t scope = p + kWorkspace.size();
        // "workspace:" holds no '.', so the first ".@" after the '@' is past it.
        const std::size_t link = find_link(scope);
        if (link != std::string_view::npos) {
            ref.workspace_scope = text.substr(scope, link - scope);
            p = link + 2;
        }
    }

    std::size_t seg_start = p;
    auto close_segment = [&] {
        if (p > seg_start) ref.path.emplace_back(arena, text.substr(seg_start, p - seg_start));
    };
    while (p < text.size()) {
        const char c = text[p];
        if (c == '(' && text.substr(p, 3) == "(s)") {
            ref.plural = true;
            close_segment();
            p += 3;
            seg_start = p;
        } else if (c == ':') {
            close_segment();
            ++p;
            seg_start = p;
        } else if (static_cast<unsigned char>(c) < 0x80) {
            if (!kPathAscii[static_cast<unsigned char>(c)]) break;
            ++p;
        } else {
            std::size_t j = p;
            if (!is_path_char(next_char(text, j))) break;
            p = j;
        }
    }
    close_segment();
    if (ref.path.empty()) ref.path.emplace_back(arena);
    return {std::move(ref), p};
}

// The first ".@" at or after a growing start position, searched at most once
// per occurrence.
class LinkCache {
public:
    explicit LinkCache(std::string_view text) : text_(text) {}
    std::size_t operator()(std::size_t from) {
        if (!valid_ || from < from_ || (found_ != std::string_view::npos && found_ < from)) {
            found_ = text_.find(".@", from);
            from_ = from;
            valid_ = true;
        }
        return found_;
    }

private:
    std::string_view text_;
    std::size_t from_ = 0;
    std::size_t found_ = std::string_view::npos;
    bool valid_ = false;
};

}  // namespace

std::pair<Ref, std::size_t> parse_ref_at(Arena& arena, Text text) {
    return read_ref(arena, text, 0, [&](std::size_t from) { return text.find(".@", from); });
}

std::string_view extract_pipe_expr(std::string_view text) {
    const std::size_t open = scan::find_byte(text, '|');
    if (open == text.size()) return text;
    const std::size_t close = scan::find_byte(text, '|', open + 1);
    if (close == text.size()) return text;
    return text.substr(open + 1, close - open - 1);
}

EntityScope extract_entity_scope(std::string_view text) {
    constexpr std::string_view kWorkspace = "@workspace:";
    if (text.starts_with('$')) {
        const std::size_t link = text.find(".@");
        if (link != std::string_view::npos)
            return {text.substr(1, link - 1), std::nullopt, text.substr(link + 2)};
    }
    if (text.starts_with(kWorkspace)) {
        const std::size_t link = text.find(".@", kWorkspace.size());
        if (link != std::string_view::npos) {
            return {std::nullopt, text.substr(kWorkspace.size(), link - kWorkspace.size()),
                    text.substr(link + 2)};
        }
    }
    if (text.starts_with('@')) text.remove_prefix(1);
    return {std::nullopt, std::nullopt, text};
}

Vec<Inline> parse_inline(ParseCtx& ctx, Text text) {
    // The pieces gather in the context's scratch list and move once into a
    // list of their exact size; every piece's text is a slice of `text`.
    auto& out = ctx.inline_scratch;
    struct Emptied {
        Scratch<Inline>& out;
        ~Emptied() { out.clear(); }
    } emptied{out};
    std::size_t run = 0;  // start of the pending text run
    std::size_t i = 0;
    LinkCache links(text);

    // Appends the pending run (if any) and then `piece`; reading resumes at `next`.
    auto emit = [&](Inline piece, std::size_t next) {
        if (i > run) out.push_back(Inline{inl::Text{text.substr(run, i - run)}});
        out.push_back(std::move(piece));
        i = next;
        run = next;
    };

    while (i < text.size()) {
        const char c = text[i];
        if (!Markers::kTable[static_cast<unsigned char>(c)]) {
            i = Markers::find(text, i + 1);
            continue;
        }
        const std::size_t n = i + 1;  // the byte after the marker
        switch (c) {
            case '#':
                if (is_alnum_at(text, n)) {
                    const std::size_t id = scan_identifier(text.substr(n)).size();
                    emit(Inline{inl::Channel{text.substr(n, id)}}, n + id);
                    continue;
                }
                break;
            case '$': {
                const Text id = text.substr(n, scan_identifier(text.substr(n)).size());
                const std::size_t j = n + id.size();
                const Text name = id.substr(0, strip_trailing_dots(id).size());
                if (!id.empty() && id.back() == '.' && j < text.size() && text[j] == '@') {
                    auto [ref, next] = read_ref(ctx.arena, text, j, links);
                    ref.mod_scope = name;
                    emit(Inline(ctx.arena, std::move(ref)), next);
                } else {
                    emit(Inline(ctx.arena, inl::ModCall{name, std::nullopt}), j);
                }
                continue;
            }
            case '%': {
                if (!is_alnum_at(text, n)) break;
                if (i > 0) {
                    const char32_t prev = char_before(text, i);
                    if (prev != '(' && !unicode::is_white_space(prev)) break;
                }
                const std::size_t end = Markers::find<'{'>(text, n);
                const std::size_t name_end = n + trim_end(text.substr(n, end - n)).size();
                emit(Inline{inl::ProjectRef{text.substr(n, name_end - n)}}, name_end);
                continue;
            }
            case '*':
                if (n < text.size() && text[n] == '*') {
                    const std::size_t close = scan::find_pair<'*', '*'>(text, n + 1);
                    const std::size_t next = close == text.size() ? close : close + 2;
                    emit(Inline{inl::Bold{text.substr(n + 1, close - n - 1)}}, next);
                    continue;
                }
                break;
            case '@': {
                if (i > 0) {
                    const char32_t prev = char_before(text, i);
                    if (prev != '(' && prev != ':' && !unicode::is_white_space(prev)) break;
                }
                auto [ref, next] = read_ref(ctx.arena, text, i, links);
                emit(Inline(ctx.arena, std::move(ref)), next);
                continue;
            }
            case '|':
                if (n < text.size() && text[n] == '|') {
                    const std::size_t close = scan::find_pair<'|', '|'>(text, n + 1);
                    const std::size_t next = close == text.size() ? close : close + 2;
                    emit(Inline(ctx.arena, Compute{text.substr(n + 1, close - n - 1), true}), next);
                } else {
                    // The first bar after i that is not directly followed by another bar.
                    std::size_t close = n;
                    while (true) {
                        close = scan::find_byte(text, '|', close);
                        if (close == text.size()) break;
                        if (close + 1 >= text.size() || text[close + 1] != '|') break;
                        ++close;
                    }
                    const std::size_t next = close == text.size() ? close : close + 1;
                    emit(Inline(ctx.arena, Compute{text.substr(n, close - n), false}), next);
                }
                continue;
        }
        ++i;  // a marker whose condition failed is plain text
    }
    if (i > run) out.push_back(Inline{inl::Text{text.substr(run, i - run)}});
    return Vec<Inline>::from(ctx.arena, std::make_move_iterator(out.begin()),
                             std::make_move_iterator(out.end()));
}

}  // namespace qev::parse
