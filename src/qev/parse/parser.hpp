// The .qev source parser: the parse state, the block reader, the line
// classifier, every construct parser, and the free helpers they share.
//
// Every construct parser reads the line at `pos` and advances past all that
// it consumes; `pos` only grows. Construct parsers live in the file of their
// family (tasks.cpp, issues.cpp, projects.cpp, entities.cpp, forms.cpp,
// queries.cpp, flows.cpp, checks.cpp, modules.cpp, sync.cpp, lattice.cpp),
// under the name they have here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "qev/parse/line_list.hpp"
#include "qev/parse/scan.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

// Depth numbers above this are refused by the block reader (no lines read).
inline constexpr unsigned kMaxDepth = 127;
// Bound on the real nesting of blocks, counted independently of the depth
// numbers (which some constructs restart). A block opened beyond it is
// refused like a refused depth, so recursion stays bounded for every input.
inline constexpr unsigned kMaxNesting = 256;

// The line helpers below follow the Unicode White_Space rule of unicode/,
// answering at once for the usual text: ASCII blanks next to a visible ASCII
// byte. Anything else goes to the general functions.
inline bool is_visible_ascii(char c) { return static_cast<unsigned char>(c) - 0x21u < 0x5Fu; }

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

// Filtering a node list in place while reading it front to back: keep_node
// moves a kept node down to position `kept`, kept_nodes cuts the rest off.
// The kept nodes need no second list (and leave no dropped one behind).
inline void keep_node(Nodes& list, std::size_t& kept, Node& n) {
    if (&list[kept] != &n) list[kept] = std::move(n);
    ++kept;
}
inline Nodes kept_nodes(Nodes& list, std::size_t kept) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
    return std::move(list);
}

// Cuts a trimmed text at its first "//" outside quotes and pipes (driver.cpp).
std::string_view strip_comment(std::string_view trimmed);

// What the left side of one flow arrow carries (flows.cpp): its names, the
// parallel mark, and at most one of label, gate, wait or timeout.
struct FlowSide {
    Vec<Text> names;
    bool parallel = false;
    Opt<Text> label, gate, wait, timeout;
};

// Where a streaming parse hands its nodes, each as soon as it is finished
// (canonicalised) and before its memory is reused. A Group that the
// canonicalisation never rewrites comes in pieces: open_group with its
// header (every field but its children, which are empty), then each child
// the same way, then close_group. The nodes handed over are valid only for
// the call.
class NodeSink {
public:
    virtual void node(const Node& n) = 0;
    virtual void open_group(const Group& header) = 0;
    virtual void close_group() = 0;

protected:
    ~NodeSink() = default;
};

// What the reader of a block does with each node as parse_block reads it:
// Keep leaves it in the block's list; Taken means the reader moved it
// elsewhere; Dropped that the reader is done with it and kept nothing of it
// but slices of the document's text, so that its memory may be given back.
enum class Route : std::uint8_t { Keep, Taken, Dropped };

// A callable taking Node& and returning Route, passed by reference.
class NodeRouter {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, NodeRouter>)
    NodeRouter(F& f) noexcept  // implicit, like a function reference
        : obj_(&f), call_([](void* o, Node& n) { return (*static_cast<F*>(o))(n); }) {}
    Route operator()(Node& n) const { return call_(obj_, n); }

private:
    void* obj_;
    Route (*call_)(void*, Node&);
};

// A working list of a parse; large ones are mappings of their own (arena.hpp).
template <class T>
using Scratch = std::vector<T, SystemAllocator<T>>;

// The elements of `gathered`, moved into a list of exactly their number in
// `arena`; `gathered` is left empty.
template <class T>
Vec<T> exact_list(Arena& arena, Scratch<T>& gathered) {
    Vec<T> list = Vec<T>::from(arena, std::make_move_iterator(gathered.begin()),
                               std::make_move_iterator(gathered.end()));
    gathered.clear();
    return list;
}

// Lists that stay where they are while more are added (a reader keeps using
// its list while a nested one adds another), each on its own, so that an
// empty set allocates nothing: a parse of a short text then allocates no
// working lists at all.
template <class T>
class StableLists {
public:
    std::size_t size() const noexcept { return lists_.size(); }
    T& operator[](std::size_t i) noexcept { return *lists_[i]; }
    const T& operator[](std::size_t i) const noexcept { return *lists_[i]; }
    T& emplace_back() { return *lists_.emplace_back(std::make_unique<T>()); }
    // Keeps the first n (n <= size()).
    void truncate(std::size_t n) noexcept { lists_.resize(n); }
    void swap(StableLists& other) noexcept { lists_.swap(other.lists_); }

private:
    std::vector<std::unique_ptr<T>> lists_;
};

// Working lists of one element type lent out one per open construct, last
// lent first returned: a reader that gathers items before they go into the
// arena at their exact number borrows one for as long as it reads, so a
// construct costs no heap allocation of its own once the parse has lists of
// its depth. Lists lent out stay where they are while more are added.
template <class T>
class ScratchShelf {
public:
    class Loan {
    public:
        explicit Loan(ScratchShelf& shelf) : shelf_(shelf) {
            if (shelf.lent_ == shelf.lists_.size()) shelf.lists_.emplace_back();
            list_ = &shelf.lists_[shelf.lent_++];
        }
        ~Loan() {
            list_->clear();
            --shelf_.lent_;
        }
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        Scratch<T>& operator*() const noexcept { return *list_; }
        Scratch<T>* operator->() const noexcept { return list_; }

    private:
        ScratchShelf& shelf_;
        Scratch<T>* list_;
    };

private:
    StableLists<Scratch<T>> lists_;
    std::size_t lent_ = 0;
};

// The state of one parse. Every record is built in `arena`, the document's;
// record texts are slices of the text that the document owns (its source and
// the tab-expanded lines), or copies in the arena where they are not.
struct ParseCtx {
    Arena& arena;
    // The document's own text: its source, and the tab-expanded copies of the
    // lines that held tabs (in the arena). Empty when the lines lie elsewhere
    // (tests): texts are then copied.
    std::string_view source;
    std::string_view expanded;
    std::optional<ParseError> error;
    // The lines: slices of the source, or of the tab-expanded copy of the
    // lines that held tabs.
    LineList lines;
    std::size_t pos = 0;
    unsigned nesting = 0;  // blocks currently open (recursion guard)
    bool rewrite_headings = false;  // a group that canonicalize_rewrites was built
    // A rewrite in canonicalize_finished failed: the whole pass must run
    // after block parsing to report the first failure among the nodes that
    // stayed in the tree (a construct may have dropped the failing one).
    bool canonicalize_failed = false;

    // Streaming (parse_stream): the sink, and the first canonicalisation
    // error, found by running the pass on each node handed over once a
    // rewrite failed (the whole-tree pass, one node at a time).
    NodeSink* sink = nullptr;
    std::optional<ParseError> canonical_error;

    // Working lists, emptied after each use (the driver lends the thread's
    // lists to a parse and trims them when it ends).
    // One list per nesting level in which parse_block gathers its nodes
    // (deeper levels are added while shallower ones are in use).
    StableLists<Scratch<Node>> block_scratch;
    // The lists that construct readers gather into (lend()).
    std::tuple<ScratchShelf<FieldDef>, ScratchShelf<FlowEdge>, ScratchShelf<Node>, ScratchShelf<MatchArm>>
        shelves;
    template <class T>
    typename ScratchShelf<T>::Loan lend() {
        return typename ScratchShelf<T>::Loan(std::get<ScratchShelf<T>>(shelves));
    }
    Scratch<std::string_view> body_scratch;  // read_body_lines' result
    Scratch<Inline> inline_scratch;          // parse_inline's pieces
    Scratch<std::string_view> flow_parts;    // parse_flow_edges' parts
    Scratch<FlowSide> flow_sides;            // and their left sides
    // Key lines and "|" block lines of the open issue and comment blocks, one
    // stretch per open block: a nested block adds after its parent's and
    // cuts back to them when it ends (issues.cpp).
    Scratch<std::pair<std::string_view, std::string_view>> pair_scratch;
    Scratch<std::string_view> block_line_scratch;
    // A text being built (gates or closes cut out, "(s)" removed) before it
    // is kept once in the arena; never held across a call that may use it.
    std::string text_scratch;

    explicit ParseCtx(Arena& a) : arena(a) {}
    ParseCtx(ParseCtx&&) = default;
    ParseCtx(const ParseCtx&) = delete;
    ParseCtx& operator=(const ParseCtx&) = delete;

    // A record text of `s`: a slice when `s` lies in the document's own
    // text, else a copy in the arena.
    Text text(std::string_view s) {
        if (owns(s)) return Text::slice(s);
        return Text::copy(arena, s);
    }
    Opt<Text> opt_text(std::optional<std::string_view> s) {
        if (!s) return std::nullopt;
        return text(*s);
    }
    // True when `s` lies in the source or in the tab-expanded lines.
    bool owns(std::string_view s) const {
        return Text::within(s, source) || Text::within(s, expanded);
    }

    bool at_end() const { return pos >= lines.size(); }
    std::string_view line() const { return lines[pos]; }
    // The line at pos trimmed and comment-stripped, computed once per line
    // for the classifier and the construct parser that it hands over to.
    std::string_view line_code() { return line_code(std::string_view(), false); }
    // The same when the caller has the line trimmed already.
    std::string_view line_code(std::string_view trimmed, bool have_trimmed = true) {
        const std::string_view l = lines[pos];
        if (code_pos_ != pos || code_line_.data() != l.data() || code_line_.size() != l.size()) {
            code_ = strip_comment(have_trimmed ? trimmed : trim(l));
            code_pos_ = pos;
            code_line_ = l;
        }
        return code_;
    }
    // Records `e` unless an error is already recorded.
    void record_error(ParseError e) {
        if (!error) error = std::move(e);
    }

    // Driver (driver.cpp).
    Nodes parse_block(std::size_t min_indent, unsigned depth);
    // The same, handing each node to `route` as it is read: the list holds
    // the nodes it keeps, and a dropped Prose node's memory is given back
    // when nothing was allocated after it.
    Nodes parse_block(std::size_t min_indent, unsigned depth, NodeRouter route);
    // The same block handed to the sink node by node, each node's arena
    // memory given back once the sink has it.
    void stream_block(std::size_t min_indent, unsigned depth);
    // True while parse_line runs for a block that stream_block reads.
    bool streaming_here() const { return sink && nesting == stream_nesting_; }
    // True while what is parsed still goes to the sink: no error so far.
    bool writing() const { return !error && !canonical_error; }
    // Consumes blank lines, then the next line if it is indented more than
    // `head` and returns it (raw); none, consuming nothing more, when the body
    // of a keyword line indented `head` ends there (driver.cpp).
    std::optional<std::string_view> next_body_line(std::size_t head);
    // Classifier (classify.cpp).
    std::optional<Node> parse_line(unsigned depth);
    // The canonicalisation of a node that parse_line just returned, while it
    // is fresh in the cache: every node reaches the tree through there, after
    // all nodes below it, so doing each heading's own rewrites at this point
    // gives the bottom-up pass over the finished tree (canonicalize.cpp).
    void canonicalize_finished(Node& node);

    // headings.cpp
    // None when the group went to the sink in pieces (streaming_here).
    std::optional<Node> parse_group(unsigned depth);
    Node parse_conditional(unsigned depth);
    // tasks.cpp
    std::optional<Node> parse_task(unsigned depth);
    // issues.cpp
    Node parse_issue(unsigned depth);
    Node parse_thread_comment(unsigned depth);
    // projects.cpp
    Node parse_project();
    Node parse_commands();
    Node parse_serve();
    // The records of the two, for a project that holds them.
    CommandsDef read_commands();
    ServeDef read_serve();
    Node parse_project_scope(unsigned depth);
    Node parse_git();
    // entities.cpp
    Node parse_define();
    Node parse_mutate();
    // forms.cpp
    Node parse_form();
    // queries.cpp
    std::optional<Node> parse_query_block();
    Node parse_inline_query();
    Node parse_metric_block(std::string_view name);
    // flows.cpp
    Node parse_flow();
    Node parse_states();
    // checks.cpp
    Node parse_check();
    Node parse_validate(unsigned depth);
    Node parse_gate_def(unsigned depth);
    Node parse_policy_def();
    Node parse_files_def();
    Node parse_webhook();
    // modules.cpp
    Node parse_mod_def();
    Node parse_mod_invocation(std::string_view code);
    Node parse_use_block();
    // sync.cpp
    std::optional<Node> parse_sync();
    // lattice.cpp
    Node parse_lattice_validates(unsigned depth);
    Node parse_lattice_constraint(unsigned depth);
    Node parse_lattice_schema(unsigned depth);
    Node parse_lattice_frontier(unsigned depth);
    Node parse_pressure_effect(unsigned depth);
    Node parse_unit_cell(unsigned depth);
    Node parse_symmetry(unsigned depth);

private:
    // The block reader's loop: every node of the block at min_indent, after
    // its canonicalisation, goes to take(node); after_line() follows every
    // line that started a node or none.
    template <class Take, class AfterLine>
    void read_block(std::size_t min_indent, unsigned depth, Take&& take, AfterLine&& after_line);

    unsigned stream_nesting_ = 0;  // nesting inside the innermost stream_block, 0 outside
    std::size_t code_pos_ = static_cast<std::size_t>(-1);  // line_code's cache
    std::string_view code_line_;
    std::string_view code_;
};

// ---- driver.cpp
// A self-contained document: the source is copied into it and its texts
// slice the copy.
Result<Document, ParseError> parse(std::string_view source);
// A document whose texts slice `source` itself: the caller keeps `source`
// alive and unchanged for as long as the document.
Result<Document, ParseError> parse_borrowed(std::string_view source);
template <TemporaryString S>
Result<Document, ParseError> parse_borrowed(S&& source) = delete;
// Parses `source`, which the caller keeps alive for the call, handing every
// finished top-level node to `sink` (in pieces for the groups it may stream)
// instead of keeping a tree: memory for one node at a time. Returns the
// error that parse would return; what the sink got is then to be discarded.
std::optional<ParseError> parse_stream(std::string_view source, NodeSink& sink);
// The bytes of working lists that the calling thread keeps now (for tests
// and benchmarks).
std::size_t kept_scratch_bytes();
// Tab expansion (every tab becomes four spaces) and line splitting.
std::string expand_tabs(std::string_view source);
Scratch<std::string_view> split_lines(std::string_view text);
inline bool is_blank(std::string_view line) { return indentation(line) == line.size(); }

// ---- line helpers (driver.cpp)
// Helpers that take a Text read it as text the document owns: the record
// texts they return are slices of it.
//
// Consumes the keyword line at ctx.pos and its deeper-indented body; returns
// the body lines trimmed and comment-stripped, in a list of the context that
// the next call reuses.
const Scratch<std::string_view>& read_body_lines(ParseCtx& ctx);
std::optional<std::pair<std::string_view, std::string_view>> split_key_value(std::string_view text);
std::vector<std::string_view> split_list(std::string_view text, char sep);
// split_list straight into record texts, in a list of its exact size.
Vec<Text> split_list_texts(Arena& arena, Text text, char sep);
std::vector<std::string_view> split_quoted_list(std::string_view text, char sep);
// The keyword removed from the start as often as it repeats, the rest trimmed.
std::string_view rest_after_keyword(std::string_view code, std::string_view keyword);
// `text` with every occurrence of `what` removed, in one left-to-right pass:
// `text` itself when it holds none, else the text written into `out`.
std::string_view remove_all(std::string_view text, std::string_view what, std::string& out);
// Every leading and every trailing '"' removed.
std::string_view strip_quotes(std::string_view text);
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
// Calls f(item) for every item of split_quoted_list, with no list.
template <class F>
void for_each_quoted_item(std::string_view text, char sep, F&& f) {
    for_each_item(text, sep, [&](std::string_view item) { f(strip_quotes(trim(item))); });
}

// ---- classify.cpp
// A Prose node of one raw line: the trimmed line as text, the inline pieces
// of its comment-stripped code.
Node make_prose(ParseCtx& ctx, std::string_view raw_line);

// ---- headings.cpp
std::optional<Node> try_parse_variable(ParseCtx& ctx, std::string_view code);
// True when a line's code (trimmed, comment-stripped) is a variable line,
// the test try_parse_variable makes before it reads the value.
bool is_variable_line(std::string_view code);

// ---- inline.cpp
Vec<Inline> parse_inline(ParseCtx& ctx, Text text);
// Reads one reference starting at the '@' at text[0]; returns the reference
// and the number of bytes used (the '@' included).
std::pair<Ref, std::size_t> parse_ref_at(Arena& arena, Text text);
// The longest leading run of identifier characters (returned as a prefix of text).
std::string_view scan_identifier(std::string_view text);
std::string_view extract_pipe_expr(std::string_view text);
struct EntityScope {
    std::optional<std::string_view> mod_scope;
    std::optional<std::string_view> workspace_scope;
    std::string_view entity;
};
EntityScope extract_entity_scope(std::string_view text);

// ---- gates.cpp
std::optional<std::size_t> find_matching_brace(std::string_view text, std::size_t open);
Vec<Gate> extract_gates(Arena& arena, Text text);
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
std::optional<FieldDef> parse_field_def(ParseCtx& ctx, std::string_view line);
// The same for a line from anywhere: the record's texts are copies in `arena`.
std::optional<FieldDef> parse_field_def(Arena& arena, std::string_view line);
std::string_view parse_form_text(std::string_view value);

// ---- queries.cpp
std::optional<Query> parse_query_from_lines(ParseCtx& ctx, std::span<const std::string_view> lines);

// ---- flows.cpp
Vec<FlowEdge> parse_flow_edges(ParseCtx& ctx, std::string_view line);

// ---- sync.cpp
Result<SyncDef, ParseError> parse_sync_def(Group group);
// The same, taking from `group` only when it succeeds (a failed group stays
// as it was).
Result<SyncDef, ParseError> parse_sync_def_from(Group& group);

// ---- lattice.cpp / canonicalize.cpp
// The values of the key lines among the Prose nodes of a list, keys and
// values trimmed: values[k] is the value of the last line whose key is
// keys[k] (a view of its prose text), or stays as it was when none has it.
void read_key_lines(const Nodes& nodes, std::span<const std::string_view> keys,
                    std::optional<std::string_view>* values);
// The rewrites build their nodes in `arena`, the arena of the group's
// document; their texts slice the group's.
Node canonicalize_schema(Arena& arena, Group group);
Node canonicalize_frontier(Arena& arena, Group group);
Node canonicalize_validates(Arena& arena, Group group);
Node canonicalize_constraint(Arena& arena, Group group);
Node canonicalize_pressure_effect(Arena& arena, Group group);
Node canonicalize_unit_cell(Arena& arena, Group group);
Node canonicalize_symmetry(Arena& arena, Group group);
Result<Node, ParseError> canonicalize_node(Arena& arena, Node node);
// The pass over a whole node list, in place; the first error ends it (the
// list is then partly rewritten and is to be dropped).
std::optional<ParseError> canonicalize_nodes(Arena& arena, Nodes& nodes);
// True for a group that the pass rewrites or whose children it rewrites (a
// "Sync" heading, a level-2 lattice heading). Only such groups make the pass
// change anything or fail, so without one it need not run at all.
bool canonicalize_rewrites(const Group& group);
// False for the kinds that the pass returns unchanged (leaves, and the kinds
// whose children it does not visit), so callers can skip them without a move.
inline bool canonicalize_may_change(const Node& node) { return kCanonicalVisitKind[node.kind()]; }

}  // namespace qev::parse
