// The renderer: writes a Document as .qev source text in the render dialect
// (the text of `render`, `from_json` and `from_markdown`).
//
// One template per node kind, grouped in files by the parser's family names
// (tasks.cpp, flows.cpp, ...); this header holds the entry points, the
// output the templates write through (the shared line writer of
// qev/text/line_writer.hpp with the renderer's number text and final trim),
// and the pieces that several templates share. The renderer never fails and
// never modifies the Document. It keeps its own layout, apart from the
// formatter's: lines are written as the templates give them, trailing white
// space included; only the end of the whole text is trimmed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qev/text/line_writer.hpp"
#include "qev/types.hpp"

namespace qev::render {

// Blanks per nesting level.
constexpr unsigned kLevel = 4;
// Blanks per step of the declarations that indent by two (project, serve,
// commands, entity and metric declarations).
constexpr unsigned kStep = 2;

// The growing text of one render, appended to a caller's buffer. Lines come
// from text::LineWriter (begin_line / put / end_line, line, empty_line);
// every line end and empty line is kept, and those still held when the
// document is done are dropped by finish().
class Output : public text::LineWriter {
public:
    explicit Output(text::OutText& buf)
        : LineWriter(buf, text::LineEnds::Kept), start_(buf.size()) {}

    void put_char(char c, std::size_t count = 1) { text().append(count, c); }
    // Decimal, without leading zeros.
    void put_unsigned(std::uint64_t v);
    // Decimal, '-' before a negative value.
    void put_signed(std::int64_t v);
    // The .qev double text: shortest round-trip digits, never an exponent.
    void put_double(double v);
    // "key" then the number, as one line ("key" holds its ": ").
    void unsigned_line(std::string_view key, std::uint64_t v);
    void double_line(std::string_view key, double v);
    // Drops the held line ends and every trailing White_Space character of
    // what this output appended (text written before it is not touched).
    void finish();

private:
    std::size_t start_;
};

// `blanks` more blanks of indentation (one level by default) for the
// lifetime of the guard.
class Indent : public text::Indent {
public:
    explicit Indent(Output& out, unsigned blanks = kLevel) : text::Indent(out, blanks) {}
};

// The text of the whole document, without a final line break.
std::string render(const Document& doc);
// The same text appended to `out` (which the caller may have reserved); the
// final trim only reaches what this call appended.
void render(const Document& doc, text::OutText& out);

// Appends one node and everything below it at the current indentation.
void render_node(const Node& node, Output& out);
// A dashes line closes the project scope being read, whatever its
// indentation, and is consumed with it: before a divider, each scope that the
// text before it leaves open gets a dashes line of its own, with no empty
// line before them (an empty line would end a scope unconsumed).
// open_scopes_after(n) counts the scopes that n's text leaves open: n itself
// when it is a scope, and those its last node list leaves open through its
// last node; close_open_scopes writes their dashes lines.
std::size_t open_scopes_after(const Node& n);
void close_open_scopes(std::size_t open, Output& out);

// The bracket marker of a task ("[ ]", "--[x]", "[a2!]"), without
// indentation or line end. The priority is not written.
void render_task_marker(const TaskMarker& marker, const Opt<Text>& label, Output& out);
// One atom with its leading blank: " :name" or " :name:value".
void render_atom(const Atom& atom, Output& out);
// One field declaration ("name(s): default"), without indentation or line end.
void render_field_def(const FieldDef& field, Output& out);
// One whole edge line at the current indentation.
void render_flow_edge(const FlowEdge& edge, Output& out);

}  // namespace qev::render
