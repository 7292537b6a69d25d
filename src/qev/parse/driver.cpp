// Parse driver: source preparation, the block reader and the line helpers
// that every construct parser shares.
#include <bit>
#include <cstdint>
#include <cstring>

#include "qev/parse/canonicalize.hpp"
#include "qev/parse/lists.hpp"
#include "qev/parse/parser.hpp"
#include "qev/parse/scan.hpp"
#include "qev/unicode/unicode.hpp"
#include "qev/workspace.hpp"

namespace qev::parse {


namespace {

// Arena bytes per byte of source for the first block, beside the source copy:
// the tree's records and the few texts that are not slices of the source.
// Prose-like text takes 1.2 to 1.9 (the Markdown corpus), keyword-dense text
// 6 to 8 (the benchmark document, the fuzz seeds), for which the arena then
// adds blocks.
constexpr std::size_t kTreePerInputByte = 2;

// Calls f(i) for the index i of every '\n' and '\t' of s and of the second
// '/' of every "//", in order: the line breaks, tabs and comment marks of a
// source. Sixty-four bytes at a time where the target has SSE2, so that the
// loop over a block's matches runs once for about three lines rather than
// once for each.
template <class F>
void for_each_break(std::string_view s, F&& f) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i nl = _mm_set1_epi8('\n'), tab = _mm_set1_epi8('\t'), slash = _mm_set1_epi8('/');
    std::uint64_t slash_before = 0;  // the last byte of the block before was '/'
    for (; i + 64 <= n; i += 64) {
        std::uint64_t breaks = 0, slashes = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
            const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, nl), _mm_cmpeq_epi8(v, tab));
            breaks |= std::uint64_t(unsigned(_mm_movemask_epi8(hit))) << (16 * k);
            slashes |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, slash)))) << (16 * k);
        }
        const std::uint64_t second_slashes = slashes & ((slashes << 1) | slash_before);
        slash_before = slashes >> 63;
        for (std::uint64_t m = breaks | second_slashes; m; m &= m - 1)
            f(i + static_cast<std::size_t>(std::countr_zero(m)));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\n' || p[i] == '\t' || (p[i] == '/' && i > 0 && p[i - 1] == '/')) f(i);
}

}  // namespace

// The lines are cut at '\n' (and a '\r' before it), and those that hold
// "//" are marked; the tabs of the few lines that have any are expanded into
// one buffer in the document's arena (ctx.expanded), and every other line
// stays a slice of the source itself. Tabs are neither '\n' nor '\r', so
// expanding line by line gives exactly the lines of a tab-expanded copy,
// without copying the whole text for a handful of tabs. `breaks` is the
// number of '\n' in the source.
void prepare_lines(ParseCtx& ctx, std::string_view source, std::size_t breaks,
                   Scratch<std::size_t>& tabbed) {
    auto& lines = ctx.lines;
    // The list in its final size at once: growing it would hold the old and
    // the new list together, more than half again its size at the peak.
    lines.start(source, breaks + 1);
    tabbed.clear();
    std::size_t start = 0, tabs = 0;
    bool commented = false;  // the line being read holds "//"
    const char* const p = source.data();
    for_each_break(source, [&](std::size_t i) {
        if (p[i] == '/') {
            commented = true;
            return;
        }
        if (p[i] == '\t') {
            ++tabs;
            if (tabbed.empty() || tabbed.back() != lines.size()) tabbed.push_back(lines.size());
            return;
        }
        const std::size_t end = i - (i > start && p[i - 1] == '\r');
        lines.push_source(start, end - start, commented);
        start = i + 1;
        commented = false;
    });
    if (start < source.size())
        lines.push_source(start, source.size() - start, commented);  // keeps a final '\r'
    if (tabbed.empty()) return;
    std::size_t bytes = 3 * tabs;
    for (std::size_t k : tabbed) bytes += lines[k].size();
    char* const buffer = ctx.arena.allocate_array<char>(bytes);
    ctx.expanded = std::string_view(buffer, bytes);
    lines.set_expanded(ctx.expanded);
    char* o = buffer;
    for (std::size_t k : tabbed) {
        const std::string_view line = lines[k];
        char* const at = o;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string_view::npos; from = tab + 1) {
            std::memcpy(o, line.data() + from, tab - from);
            o += tab - from;
            std::memset(o, ' ', 4);
            o += 4;
        }
        std::memcpy(o, line.data() + from, line.size() - from);
        o += line.size() - from;
        lines.replace(k, std::string_view(at, static_cast<std::size_t>(o - at)));
    }
}

namespace {

// The thread's working lists between parses, reported to the workspace.
thread_local WorkingLists t_lists;

// Empties lists and keeps each while the workspace has room, in the order
// given; the workspace gives up spare mappings for the lists kept.
class KeepBudget {
public:
    template <class V>
    void keep_or_drop(V& v) {
        v.clear();
        const std::size_t bytes = v.capacity() * sizeof(typename V::value_type);
        if (bytes > left()) {
            V().swap(v);
        } else {
            keep(bytes);
        }
    }
    // The levels of the block reader: each level's list, then the levels
    // themselves, shallow ones first; levels past the budget are removed.
    void keep_or_drop(LineList& lines) {
        lines.clear();
        lines.for_each_list([&](auto& list) { keep_or_drop(list); });
    }
    void keep_or_drop(StableLists<Scratch<Node>>& levels) {
        std::size_t kept = 0;
        for (; kept < levels.size(); ++kept) {
            const std::size_t slot = sizeof(Scratch<Node>);
            if (slot > left()) break;
            keep(slot);
            keep_or_drop(levels[kept]);
        }
        levels.truncate(kept);
    }
    // Tells the workspace what the lists kept take, once they are all
    // trimmed.
    ~KeepBudget() { workspace::set_held_bytes(kHolder, kept_); }

private:
    static constexpr workspace::Holder kHolder = workspace::Holder::kParserLists;
    std::size_t left() const { return room_ > kept_ ? room_ - kept_ : 0; }
    void keep(std::size_t bytes) { kept_ += bytes; }
    std::size_t room_ = workspace::room_for(kHolder);
    std::size_t kept_ = 0;
};

// Lends the thread's working lists to one parse; they are emptied, trimmed
// to what the workspace has room for and handed back when the parse ends, on
// every way out.
class WorkspaceLoan {
public:
    explicit WorkspaceLoan(ParseCtx& ctx) : ctx_(ctx) {
        workspace::set_held_bytes(workspace::Holder::kParserLists, 0);
        swap();
    }
    ~WorkspaceLoan() {
        KeepBudget budget;
        std::apply([&](auto&... list) { (budget.keep_or_drop(list), ...); }, ctx_.all());
        swap();
    }
    WorkspaceLoan(const WorkspaceLoan&) = delete;
    WorkspaceLoan& operator=(const WorkspaceLoan&) = delete;
    Scratch<std::size_t>& tabbed() const { return ctx_.tabbed; }

private:
    void swap() {
        auto mine = ctx_.all();
        auto kept = workspace::cached(t_lists).all();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (std::get<I>(mine).swap(std::get<I>(kept)), ...);
        }(std::make_index_sequence<std::tuple_size_v<decltype(mine)>>{});
    }
    ParseCtx& ctx_;
};

// The bytes that a working list holds.
template <class V>
std::size_t bytes_of(const V& v) {
    return v.capacity() * sizeof(typename V::value_type);
}
std::size_t bytes_of(const LineList& lines) {
    std::size_t bytes = 0;
    lines.for_each_list([&](const auto& list) { bytes += bytes_of(list); });
    return bytes;
}
std::size_t bytes_of(const StableLists<Scratch<Node>>& levels) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) bytes += sizeof(Scratch<Node>) + bytes_of(levels[i]);
    return bytes;
}

// Parses `source` into a new document that copies or borrows it.
Result<Document, ParseError> parse_source(Borrowed borrowed, SourceMode mode) {
    const std::string_view source = borrowed.view();
    // The first block holds the tree that a text of this length typically
    // makes, and the source when the document keeps a copy.
    const std::size_t copy = mode == SourceMode::Copy ? source.size() : 0;
    Document doc(source.size() * kTreePerInputByte + copy);
    // The copy counts the line breaks as it goes: the source is read once
    // for both. The document then takes its own copy as its source.
    std::string_view text = source;
    std::size_t breaks = 0;
    if (mode == SourceMode::Borrow) {
        breaks = scan::count_of<'\n'>(source);
    } else if (source.empty()) {
        text = {};
    } else {
        char* const to = doc.arena().allocate_array<char>(source.size());
        breaks = scan::copy_counting<'\n'>(source, to);
        text = std::string_view(to, source.size());
    }
    doc.take_source(Borrowed::promised(text), SourceMode::Borrow);
    ParseCtx ctx(doc.arena());
    ctx.source = text;
    {
        const WorkspaceLoan loan(ctx);
        prepare_lines(ctx, text, breaks, loan.tabbed());
        doc.nodes() = ctx.parse_block(0, 0);
    }
    if (ctx.error) return Err{std::move(*ctx.error)};
    // The heading forms were rewritten as their blocks closed; the pass over
    // the whole tree runs only to find which failure, if any, counts.
    if (ctx.canonicalize_failed)
        if (auto err = canonicalize_nodes(doc.arena(), doc.nodes())) return Err{std::move(*err)};
    return doc;
}

// The arena's first block in a streaming parse: it holds a node at a time.
constexpr std::size_t kStreamBlock = std::size_t{64} << 10;

}  // namespace

std::optional<ParseError> parse_stream(std::string_view source, NodeSink& sink) {
    Arena arena(kStreamBlock);
    ParseCtx ctx(arena);
    ctx.source = source;
    ctx.sink = &sink;
    {
        const WorkspaceLoan loan(ctx);
        prepare_lines(ctx, source, scan::count_of<'\n'>(source), loan.tabbed());
        ctx.stream_block(0, 0);
    }
    if (ctx.error) return std::move(ctx.error);
    return std::move(ctx.canonical_error);
}


std::size_t kept_scratch_bytes() {
    return std::apply([](const auto&... list) { return (bytes_of(list) + ...); }, t_lists.all());
}

Result<Document, ParseError> parse(std::string_view source) {
    // Borrowed for the call only: the document keeps a copy.
    return parse_source(Borrowed::promised(source), SourceMode::Copy);
}

Result<Document, ParseError> parse_borrowed(Borrowed source) {
    return parse_source(source, SourceMode::Borrow);
}

template <class Take, class AfterLine>
void ParseCtx::read_block(std::size_t min_indent, unsigned depth, Take&& take,
                          AfterLine&& after_line) {
    while (pos < lines.size()) {
        // The line that ends a block is measured once for every block it
        // ends: line_indent keeps the measure.
        const std::size_t ind = line_indent();
        if (ind == indent_line_.size()) {  // blank lines never end a block
            ++pos;
            continue;
        }
        if (ind < min_indent) break;
        const Arena::Mark before = arena.mark();
        if (auto n = parse_line(depth)) {
            canonicalize_finished(*n);
            const Arena::Mark built = arena.mark();
            // A prose line is all its own allocations, unless its text had
            // to be copied (the reader may slice it): a dropped one is given
            // back when nothing was allocated after it.
            if (take(*n) == Route::Dropped)
                if (const Prose* p = n->get<Prose>(); p && owns(p->text) && arena.mark() == built)
                    arena.rewind(before);
        }
        after_line();
    }
}

Nodes ParseCtx::parse_block(std::size_t min_indent, unsigned depth) {
    auto keep_all = [](Node&) { return Route::Keep; };
    return parse_block(min_indent, depth, keep_all);
}

bool ParseCtx::block_is_empty(std::size_t min_indent, unsigned depth) {
    if (depth > kMaxDepth || nesting >= kMaxNesting) return true;  // refused: nothing read
    while (pos < lines.size()) {
        const std::size_t ind = line_indent();
        if (ind != indent_line_.size()) return ind < min_indent;
        ++pos;  // blank lines never end a block
    }
    return true;
}

Nodes ParseCtx::parse_block(std::size_t min_indent, unsigned depth, NodeRouter route) {
    if (block_is_empty(min_indent, depth)) return Nodes();
    // The nodes gather in this level's scratch list and then move once into
    // a list of their exact size: no growth leftovers in the arena.
    while (block_scratch.size() <= nesting) block_scratch.emplace_back();
    auto& gathered = block_scratch[nesting];
    ++nesting;
    read_block(
        min_indent, depth,
        [&](Node& n) {
            const Route r = route(n);
            if (r == Route::Keep) gathered.push_back(std::move(n));
            return r;
        },
        [] {});
    --nesting;
    return exact_list(arena, gathered);
}

void ParseCtx::stream_block(std::size_t min_indent, unsigned depth) {
    if (depth > kMaxDepth || nesting >= kMaxNesting) return;
    ++nesting;
    const unsigned outer = stream_nesting_;
    stream_nesting_ = nesting;
    // What the arena holds now (the tab-expanded lines, the headers of the
    // open groups) stays; each node's records go once the sink has them.
    const Arena::Mark mark = arena.mark();
    read_block(
        min_indent, depth,
        [&](Node& n) {
            // Once a rewrite failed the rewrites stop, as in the tree, and
            // the pass runs on each node before it goes out: its first error
            // is the one the pass over the whole tree would report.
            if (canonicalize_failed && writing()) {
                auto done = canonicalize_node(arena, std::move(n));
                if (!done) {
                    canonical_error = std::move(done).error();
                    return Route::Taken;
                }
                n = std::move(done).value();
            }
            if (writing()) {
#if defined(QEV_CHECKED) && QEV_CHECKED
                // The node itself goes over in the arena too, so that a
                // reference the sink keeps to it is retired with its records.
                sink->node(*new (arena.allocate_array<Node>(1)) Node(std::move(n)));
#else
                sink->node(n);
#endif
            }
            return Route::Taken;
        },
        // A node is the sink's for its callback only: its memory is retired.
        [&] { arena.retire(mark); });
    stream_nesting_ = outer;
    --nesting;
}

std::string_view strip_comment(std::string_view s) {
    // Most lines hold no "//" at all: find that out first. Where no quote,
    // bar or backslash comes before the first one (a link in prose), it
    // starts the comment.
    const std::size_t first = scan::find_pair<'/', '/'>(s, 0);
    if (first == s.size()) return s;
    if (scan::find_any<'\\', '"', '|'>(s.substr(0, first), 0) == first)
        return trim_end(s.substr(0, first));
    // Only four bytes change the state: jump from one to the next.
    bool quoted = false, piped = false;
    for (std::size_t i = 0; (i = scan::find_any<'\\', '"', '|', '/'>(s, i)) < s.size(); ++i) {
        char c = s[i];
        if (c == '\\' && quoted) {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '|' && !quoted) {
            piped = !piped;
        } else if (c == '/' && !quoted && !piped && i + 1 < s.size() && s[i + 1] == '/') {
            return trim_end(s.substr(0, i));
        }
    }
    return s;
}

std::optional<std::string_view> ParseCtx::next_body_line(std::size_t head) {
    const std::optional<std::size_t> ind = body_line(head);
    if (!ind) return std::nullopt;
    const std::string_view trimmed = trim_end(indent_line_.substr(*ind));
    return lines.may_hold_comment(pos++) ? strip_comment(trimmed) : trimmed;
}

const Scratch<std::string_view>& read_body_lines(ParseCtx& ctx) {
    auto& body = ctx.body_scratch;
    body.clear();
    if (ctx.at_end()) return body;
    const std::size_t head = ctx.line_indent();
    ++ctx.pos;
    while (auto l = ctx.next_body_line(head)) body.push_back(*l);
    return body;
}

std::optional<std::pair<std::string_view, std::string_view>> split_key_value(std::string_view text) {
    const std::size_t colon = scan::find_byte(text, ':');
    if (colon == text.size()) return std::nullopt;
    return std::pair{trim(text.substr(0, colon)), trim(text.substr(colon + 1))};
}

std::string_view remove_all(std::string_view text, std::string_view what, std::string& out) {
    // Nothing to remove (an empty search text removes nothing, and never loops).
    if (what.empty() || text.find(what) == std::string_view::npos) return text;
    out.clear();
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(what, start)) != std::string_view::npos;
         start = at + what.size())
        out.append(text.substr(start, at - start));
    out.append(text.substr(start));
    return out;
}

std::string_view strip_quotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

Vec<Text> split_list_texts(Arena& arena, Text text, char sep) {
    std::size_t count = 0;
    for_each_item(text, sep, [&](std::string_view item) { count += !trim(item).empty(); });
    Vec<Text> items;
    items.reserve(arena, count);
    for_each_item(text, sep, [&](std::string_view item) {
        item = trim(item);
        if (!item.empty()) items.emplace_back(arena, Text::slice(item));
    });
    return items;
}

std::string_view rest_after_keyword(std::string_view code, std::string_view keyword) {
    if (!keyword.empty())
        while (scan::starts_with(code, keyword)) code.remove_prefix(keyword.size());
    return trim(code);
}

}  // namespace qev::parse
