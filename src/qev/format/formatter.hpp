// The formatter: writes a Document back as .qev text in the fmt layout (two
// blanks of indentation per level, no trailing white space on any line, one
// empty line between consecutive top-level blocks, exactly one final line
// break) for the module function `fmt`.
//
// It is a writer of its own: it shares no templates with the renderer, only
// the neutral text helpers of qev/text (the line writer among them),
// qev/unicode, and the parser's text rules (qev/parse/text_rules.hpp: comments,
// gates, entity scopes, variable lines), which it asks before it writes a
// text so that the text reads back as it was.
//
// The shape is the renderer's: a small core (Formatter) over the shared line
// writer (qev/text/line_writer.hpp), which owns the line starts, the held
// line breaks and the indentation prefix, and one set of templates over the
// node kinds (NodeWriters in writers.hpp), defined in the file of each
// construct family, named like the parser's files (tasks.cpp, flows.cpp,
// entities.cpp, lattice.cpp, ...).
//
// Lines. A line is built in place between begin_line and end_line; it starts
// with the current indentation prefix. end_line drops the line's trailing
// white space, and a line that is then empty is not written but counted. The
// empty lines before a line are written only when it turns out non-empty, so
// empty lines at the end of the output disappear, every byte is written a
// bounded number of times, and the separators come out exactly as if the
// lines had been collected in a list and joined by "\n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "qev/node_sink.hpp"
#include "qev/text/line_writer.hpp"
#include "qev/types.hpp"

namespace qev::format {

// The formatted text of a document, appended to `out`. `size_hint` (the
// source size, when known) sizes the output buffer up front.
void format(const Document& doc, text::OutText& out, std::size_t size_hint = 0);
// The same text as a string of its own.
std::string format(const Document& doc, std::size_t size_hint = 0);

// Lines come from text::LineWriter: begin_line / end_line (a line built in
// place), line, unindented_line (no prefix, text kept as stored apart from
// its trailing white space) and empty_line.
class Formatter : public text::LineWriter {
public:
    explicit Formatter(text::OutText& out) : LineWriter(out, text::LineEnds::Trimmed) {}

    // Blanks per indentation level.
    static constexpr unsigned kLevel = 2;

    // True while the prefix is empty: the level of the document's nodes.
    bool at_top() const { return indent_width() == 0; }
    // True when the last line written belongs to a project scope, which a
    // following "---" line would close instead of standing as a divider: the
    // output has not grown since end_scope.
    bool after_scope() const { return text().size() == scope_end_; }
    void end_scope() { scope_end_ = text().size(); }
    // The children of a project scope, one level deeper; a "---" line among
    // them would close the scope, which in_scope_body tells.
    void scope_body(const Nodes& children);
    bool in_scope_body() const { return indent_width() == scope_body_; }
    // Ends the text: trailing empty lines dropped, one final "\n".
    void finish();

    // ------------------------------------------------------ nodes

    // Every node of the list in order at the current indentation, below the
    // top level (the document formatter spaces the top-level nodes).
    void nodes(const Nodes& list);
    // The same one level deeper (the children of a node).
    void children(const Nodes& list);
    // One node of any kind, through its template in NodeWriters.
    void node(const Node& n);
    // Before a node of kind `kind` at the top level: the empty line between
    // two block-kind nodes; `after_block` tells whether the node before was
    // one, and is updated.
    void top_level_spacing(std::size_t kind, bool& after_block);
    // A group's heading line, without its children (headings.cpp).
    void heading_line(const Group& group);

    // ------------------------------------------------------ key lines

    // "key: value".
    void pair_line(std::string_view key, std::string_view value);
    // "key: opener", then the lines of `value` one level deeper: every "\n"
    // parts two lines, so an empty line at the end is kept too.
    void block_lines(std::string_view key, std::string_view opener, std::string_view value);
    // "key: value" when the value is present.
    void opt_pair_line(std::string_view key, const Opt<Text>& value);
    // "key: a, b, c" when the list has items.
    void list_line(std::string_view key, const Vec<Text>& items);
    // Every (key, value) pair as "key: value".
    void pair_lines(const PairList& pairs);
    // The same two for key lines that the parser reads from running-text
    // lines: where "key: value" would read as a variable named "key:", the
    // value goes after "key : ", which those readers take as the same key.
    void prose_pair_line(std::string_view key, std::string_view value);
    void prose_list_line(std::string_view key, const Vec<Text>& items);
    // A value that may span lines (issue descriptions, comment bodies): one
    // line "key: \"value\"" when it has fewer than two lines, else "key: |"
    // and each of its lines one level deeper.
    void multiline_value(std::string_view key, std::string_view value);
    // "key: |" and each line of the value one level deeper.
    void block_value(std::string_view key, std::string_view value);

private:
    std::size_t scope_end_ = std::string::npos;   // output size when the innermost scope ended
    std::size_t scope_body_ = std::string::npos;  // prefix width of the innermost scope's children
};

// `levels` more indentation levels for the lifetime of the guard.
class Indent : public text::Indent {
public:
    explicit Indent(Formatter& f, unsigned levels = 1)
        : text::Indent(f, std::size_t{Formatter::kLevel} * levels) {}
};

// The formatted text of a document given a node at a time, for a parse that
// hands over its nodes as it finishes them: each top-level node, or a group
// in pieces (open_group with its header, its children, close_group), is
// written as it comes; finish() ends the text. The text is format's.
class DocumentFormatter final : public NodeSink {
public:
    DocumentFormatter(text::OutText& out, std::size_t size_hint = 0);

    void node(const Node& n) override;
    void open_group(const Group& header) override;
    void close_group() override;
    void finish();

private:
    // Before a node or group at the current level.
    void start(std::size_t kind);

    Formatter f_;
    bool after_block_ = false;  // the last top-level node was block-kind
    std::deque<Indent> levels_;  // the indentation of each open group
};

// ---------------------------------------------------------- shared pieces
// Written into a line under construction.

// "name: default", with "(s)" marking a plural field, the default in the
// form that reads back as its kind (forms.cpp).
void append_field_def(text::OutText& out, const FieldDef& field);

// One edge in the parser's arrows ("a --> b", "a +--> b", "a --label--> b",
// ...): the first spelling that reads back as the edge (flows.cpp).
void append_flow_edge(text::OutText& out, const FlowEdge& edge);

// "@Entity", "$mod.@Entity" or "@workspace:ws.@Entity"; a workspace scope
// hides a mod scope (entities.cpp).
void append_entity_ref(text::OutText& out, std::string_view entity, const Opt<Text>& mod_scope,
                       const Opt<Text>& workspace_scope);

// The id and the four non-empty lists of an attachment, one line each at the
// current indentation, for a reader of running-text lines (Formatter's
// prose_ lines) or of raw key lines (checks.cpp).
enum class MetaLines { Prose, Raw };
void emit_attachment_meta_lines(Formatter& f, const AttachmentMeta& meta, MetaLines lines);

// gates.cpp: "{name body}" and ":name" / ":name:value"; the plural forms put
// a blank before each item.
void append_gate(text::OutText& out, const Gate& gate);
void append_gates(text::OutText& out, const Vec<Gate>& gates);
void append_atom(text::OutText& out, const Atom& atom);
void append_atoms(text::OutText& out, const Vec<Atom>& atoms);

// formatter.cpp: keywords, lists and numbers.
// True when the line "key: value" would read as a variable named "key:".
bool reads_as_variable(std::string_view key, std::string_view value);
// Whether a comment mark in `value` cuts the line "key: value" short.
bool comment_cuts(std::string_view key, std::string_view value);
// The keyword, then the value; the parser removes a keyword as often as it
// repeats at the start of its line, so a value that starts with the keyword
// itself goes after a blank.
void append_after_keyword(text::OutText& out, std::string_view keyword, std::string_view value);
void append_joined(text::OutText& out, const Vec<Text>& items, std::string_view sep);
// "[:a, :b]".
void append_colon_list(text::OutText& out, const Vec<Text>& items);
void append_uint(text::OutText& out, std::uint64_t n);
void append_int(text::OutText& out, std::int64_t n);
void append_compute(text::OutText& out, const Compute& compute);

}  // namespace qev::format
