// The renderer: writes a Document as .qev source text in the render dialect
// (the text of `render`, `from_json` and `from_markdown`).
//
// One template per node kind, grouped in files by the parser's family names
// (tasks.cpp, flows.cpp, ...); this header holds the entry points, the small
// output core the templates write through, and the pieces that several
// templates share. The renderer never fails and never modifies the Document.
// It keeps its own layout, apart from the formatter's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qev/types.hpp"

namespace qev::render {

// The growing text of one render, appended to a caller's buffer.
//
// Line ends are not written at once: end_line() and empty_line() raise a
// count that the next text flushes first. Every line end is kept (nothing is
// merged), so the text is exactly what the templates ask for; the line ends
// still held when the document is done are simply dropped by finish().
class Output {
public:
    explicit Output(std::string& buf) : buf_(buf), start_(buf.size()) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Starts a line indented for `depth` (four blanks a level) plus `extra`
    // blanks.
    void start_line(unsigned depth, unsigned extra = 0);
    // Appends texts to the current line, as stored.
    template <class... S>
    void put(const S&... parts) {
        flush();
        (buf_.append(std::string_view(parts)), ...);
    }
    void put_char(char c, std::size_t count = 1) {
        flush();
        buf_.append(count, c);
    }
    // Decimal, without leading zeros.
    void put_unsigned(std::uint64_t v);
    // Decimal, '-' before a negative value.
    void put_signed(std::int64_t v);
    // The .qev double text: shortest round-trip digits, never an exponent.
    void put_double(double v);
    // Ends the current line ("\n").
    void end_line() { ++pending_; }
    // Writes an empty line ("\n" after a finished line).
    void empty_line() { ++pending_; }
    // One whole line: indentation, the parts, the line end.
    template <class... S>
    void line(unsigned depth, unsigned extra, const S&... parts) {
        start_line(depth, extra);
        put(parts...);
        end_line();
    }
    // Drops the held line ends and every trailing White_Space character of
    // what this output appended (text written before it is not touched).
    void finish();

private:
    void flush() {
        if (pending_) {
            buf_.append(pending_, '\n');
            pending_ = 0;
        }
    }

    std::string& buf_;
    std::size_t start_;
    std::size_t pending_ = 0;
};

// The text of the whole document, without a final line break.
std::string render(const Document& doc);
// The same text appended to `out` (which the caller may have reserved); the
// final trim only reaches what this call appended.
void render(const Document& doc, std::string& out);

// Appends one node and everything below it at `depth`.
void render_node(const Node& node, unsigned depth, Output& out);

// The bracket marker of a task ("[ ]", "--[x]", "[a2!]"), without
// indentation or line end. The priority is not written.
void render_task_marker(const TaskMarker& marker, const Opt<Text>& label, Output& out);
// One atom with its leading blank: " :name" or " :name:value".
void render_atom(const Atom& atom, Output& out);
// One field declaration ("name(s): default"), without indentation or line end.
void render_field_def(const FieldDef& field, Output& out);
// One whole edge line at `depth`, indentation and line end included.
void render_flow_edge(const FlowEdge& edge, unsigned depth, Output& out);

}  // namespace qev::render
