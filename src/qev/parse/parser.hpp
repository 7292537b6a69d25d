// The parse state, ParseCtx: the block reader, the line classifier and
// every construct parser are its members, and the few free functions below
// are the readers that take it. Its users are the files of parse/.
//
// Every construct parser reads the line at `pos` and advances past all that
// it consumes; `pos` only grows. Construct parsers live in the file of their
// family (headings.cpp, tasks.cpp, issues.cpp, projects.cpp, entities.cpp,
// forms.cpp, queries.cpp, flows.cpp, checks.cpp, modules.cpp, sync.cpp,
// lattice.cpp), under the name they have here.
//
// The other headers of the parser, by what their users need:
//   parse.hpp         the entry points (parse, parse_stream)
//   text_rules.hpp    the text rules shared with the formatter
//   line_parts.hpp    readers of parts of a line, without parse state
//                     (included here: every construct parser uses them)
//   keywords.hpp      the keyword table of the classifier, the variable test
//                     and the formatter
//   scan.hpp          byte scans of the hot loops
//   numbers.hpp       readers of number texts
//   lattice_rules.hpp key-line rules of the lattice blocks
//   scratch.hpp       the working lists' types
//   line_list.hpp     the lines of a parse
//   lists.hpp         the working lists, ParseCtx's base
//   canonicalize.hpp  the rewrite of headings into their records
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "qev/arena.hpp"
#include "qev/containers.hpp"
#include "qev/parse/line_list.hpp"
#include "qev/parse/line_parts.hpp"
#include "qev/parse/lists.hpp"
#include "qev/parse/parse.hpp"
#include "qev/parse/scratch.hpp"
#include "qev/parse/text_rules.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev::parse {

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

// The state of one parse. Every record is built in `arena`, the document's;
// record texts are slices of the text that the document owns (its source and
// the tab-expanded lines), or copies in the arena where they are not. Its
// base holds the working lists, emptied after each use (the driver lends the
// thread's lists to a parse and trims them when it ends).
struct ParseCtx : WorkingLists {
    Arena& arena;
    // The document's own text: its source, and the tab-expanded copies of the
    // lines that held tabs (in the arena). Empty when the lines lie elsewhere
    // (tests): texts are then copied.
    std::string_view source;
    std::string_view expanded;
    std::optional<ParseError> error;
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

    // The lists that construct readers gather into (lend()).
    std::tuple<ScratchShelf<FieldDef>, ScratchShelf<FlowEdge>, ScratchShelf<Node>, ScratchShelf<MatchArm>>
        shelves;
    template <class T>
    typename ScratchShelf<T>::Loan lend() {
        return typename ScratchShelf<T>::Loan(std::get<ScratchShelf<T>>(shelves));
    }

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
    // The indentation of the line at pos, measured once per line: the block
    // reader measures it first, the classifier and the construct after it
    // read it from here.
    std::size_t line_indent() {
        const std::string_view l = lines[pos];
        if (indent_pos_ != pos || indent_line_.data() != l.data() || indent_line_.size() != l.size())
            note_indent(l, indentation(l));
        return indent_;
    }
    // The line at pos trimmed and comment-stripped, computed once per line
    // for the classifier and the construct parser that it hands over to.
    std::string_view line_code() { return line_code(std::string_view(), false); }
    // The same when the caller has the line trimmed already.
    std::string_view line_code(std::string_view trimmed, bool have_trimmed = true) {
        const std::string_view l = lines[pos];
        if (code_pos_ != pos || code_line_.data() != l.data() || code_line_.size() != l.size()) {
            const std::string_view t = have_trimmed ? trimmed : trim(l);
            code_ = lines.may_hold_comment(pos) ? strip_comment(t) : t;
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
    // True when the block at min_indent and depth holds no line: its depth
    // is refused, or the lines up to the next one indented less (or to the
    // end) are blank; those blank lines are consumed, as parse_block would.
    bool block_is_empty(std::size_t min_indent, unsigned depth);
    // The same block handed to the sink node by node, each node's arena
    // memory given back once the sink has it.
    void stream_block(std::size_t min_indent, unsigned depth);
    // True while parse_line runs for a block that stream_block reads.
    bool streaming_here() const { return sink && nesting == stream_nesting_; }
    // True while what is parsed still goes to the sink: no error so far.
    bool writing() const { return !error && !canonical_error; }
    // The body reader of a keyword line indented `head`: steps over blank
    // lines, consuming each and then asking `after_blank(line)` whether the
    // body goes on past it, to the next line indented more than `head`, and
    // returns that line's indentation with the line left at pos. None where
    // the body ends: at the end of the text, at a line indented `head` or
    // less (not consumed), or after a blank line that after_blank refused.
    template <class AfterBlank>
    std::optional<std::size_t> body_line(std::size_t head, AfterBlank&& after_blank) {
        while (pos < lines.size()) {
            const std::size_t ind = line_indent();
            if (ind != indent_line_.size()) {
                if (ind <= head) break;
                return ind;
            }
            ++pos;
            if (!after_blank(indent_line_)) break;
        }
        return std::nullopt;
    }
    // The same where blank lines never end the body.
    std::optional<std::size_t> body_line(std::size_t head) {
        return body_line(head, [](std::string_view) { return true; });
    }
    // The next body line (body_line) consumed and returned trimmed and
    // comment-stripped (driver.cpp).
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

    void note_indent(std::string_view l, std::size_t indent) {
        indent_pos_ = pos;
        indent_line_ = l;
        indent_ = indent;
    }

    unsigned stream_nesting_ = 0;  // nesting inside the innermost stream_block, 0 outside
    std::size_t indent_pos_ = static_cast<std::size_t>(-1);  // line_indent's cache
    std::string_view indent_line_;
    std::size_t indent_ = 0;
    std::size_t code_pos_ = static_cast<std::size_t>(-1);  // line_code's cache
    std::string_view code_line_;
    std::string_view code_;
};

// ---- driver.cpp
// The lines of `source` into ctx.lines, as a parse reads them: cut at each
// '\n' (a '\r' before it dropped, a last line without one kept), every tab
// expanded to four blanks, the lines that hold "//" marked. `breaks` is the
// number of '\n' in `source`; `tabbed` is a working list (its lines with
// tabs).
void prepare_lines(ParseCtx& ctx, std::string_view source, std::size_t breaks, Scratch<std::size_t>& tabbed);

// ---- line helpers (driver.cpp)
// Consumes the keyword line at ctx.pos and its deeper-indented body; returns
// the body lines trimmed and comment-stripped, in a list of the context that
// the next call reuses.
const Scratch<std::string_view>& read_body_lines(ParseCtx& ctx);

// ---- classify.cpp
// A Prose node of one raw line: the trimmed line as text, the inline pieces
// of its comment-stripped code.
Node make_prose(ParseCtx& ctx, std::string_view raw_line);

// ---- headings.cpp
std::optional<Node> try_parse_variable(ParseCtx& ctx, std::string_view code);

// ---- inline.cpp
Vec<Inline> parse_inline(ParseCtx& ctx, Text text);

// ---- forms.cpp
std::optional<FieldDef> parse_field_def(ParseCtx& ctx, std::string_view line);

// ---- queries.cpp
std::optional<Query> parse_query_from_lines(ParseCtx& ctx, std::span<const std::string_view> lines);

// ---- flows.cpp
Vec<FlowEdge> parse_flow_edges(ParseCtx& ctx, std::string_view line);

}  // namespace qev::parse
