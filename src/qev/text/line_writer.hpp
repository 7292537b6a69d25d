// The line writer that the renderer and the formatter write through.
//
// A line is written at the current indentation prefix. The prefix is made
// of blanks only, so it is kept as a width; every nested level is an Indent
// guard that widens it for its lifetime and narrows it back when it ends, so
// the stack of guards on the call stack is the prefix stack.
//
// Line breaks are held back: a finished line owes one break, and each empty
// line one more. The breaks owed go out only when the next line begins, so
// breaks still owed when the text is done are never written, and the text
// comes out as if the lines had been collected in a list and joined by
// "\n". empty_line() always adds an empty line; blank_line() asks for one
// only when none is owed yet (the merging of cmark's need_cr).
//
// With LineEnds::Trimmed, a line loses its trailing white space when it
// ends, and a line that is then empty counts as an empty line (it carries no
// indentation, and at the end of the text it disappears).
#pragma once

#include <cassert>
#include <cstddef>
#include <string_view>

#include "qev/out_buffer.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::text {

// The buffer that the line writers append to: the library's output buffer,
// so that a caller can give it the memory of the text's final home.
using OutText = OutputBuffer;

enum class LineEnds { Kept, Trimmed };

class LineWriter {
public:
    LineWriter(OutText& out, LineEnds ends) : out_(out), trim_(ends == LineEnds::Trimmed) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Blanks before the text of each line begun now.
    std::size_t indent_width() const { return width_; }

    // Opens a line at the current prefix and returns the buffer to append
    // its text to; end_line closes it. No other line may begin in between.
    OutText& begin_line() {
        open();
        out_.append(width_, ' ');
        text_start_ = out_.size();
        return out_;
    }
    void end_line() {
        assert(open_);
        open_ = false;
        if (trim_ && !trim_line()) {
            // Empty once trimmed: taken back, and owed as an empty line.
            out_.resize(line_start_);
            ++empty_;
            return;
        }
        ended_ = true;
        empty_ = 0;
    }

    // Appends texts to the open line, as stored.
    template <class... S>
    void put(const S&... parts) {
        (out_.append(std::string_view(parts)), ...);
    }
    // One whole line at the current prefix.
    template <class... S>
    void line(const S&... parts) {
        if (trim_ && (blank(std::string_view(parts)) && ...)) return ++empty_, void();
        begin_line();
        put(parts...);
        end_line();
    }
    // One whole line without the prefix (text that keeps its own
    // indentation).
    void unindented_line(std::string_view text) {
        if (trim_ && blank(text)) return ++empty_, void();
        open();
        text_start_ = out_.size();
        out_.append(text);
        end_line();
    }

    // An empty line before the next line.
    void empty_line() { ++empty_; }
    // An empty line before the next line, unless one is owed already.
    void blank_line() {
        if (empty_ == 0) empty_ = 1;
    }
    // Drops the empty lines still owed; the next line follows the last one.
    void drop_empty_lines() { empty_ = 0; }
    // Drops the breaks still owed: the text ends with its last line.
    void drop_breaks() {
        assert(!open_);
        ended_ = false;
        empty_ = 0;
    }

    // The buffer: everything written so far, the owed breaks not included.
    OutText& text() { return out_; }
    const OutText& text() const { return out_; }

private:
    friend class Indent;

    // True when trimming leaves nothing of `s`. A line of such texts is
    // owed as an empty line without being opened: opening writes the owed
    // breaks, and taking them back line after line would make a run of
    // empty lines cost the square of its length.
    // Most texts end in a printable ASCII character: answered without the call.
    static bool blank(std::string_view s) {
        if (!s.empty() && unicode::is_visible_ascii(s.back())) return false;
        return unicode::trimmed_end(s) == 0;
    }

    // The owed breaks go out at once; end_line takes them back if the line
    // turns out empty.
    void open() {
        assert(!open_);
        open_ = true;
        line_start_ = out_.size();
        out_.append(std::size_t{ended_} + empty_, '\n');
    }
    // Cuts the open line's trailing white space; false when no text is left.
    bool trim_line() {
        const std::size_t size = out_.size();
        if (size == text_start_) return false;
        // Most lines end in a printable ASCII character: nothing to cut.
        if (unicode::is_visible_ascii(out_[size - 1])) return true;
        const std::size_t kept =
            unicode::trimmed_end(std::string_view(out_).substr(text_start_));
        out_.resize(text_start_ + kept);
        return kept != 0;
    }

    OutText& out_;
    std::size_t width_ = 0;       // the prefix: blanks before each line's text
    std::size_t empty_ = 0;       // empty lines owed before the next line
    std::size_t line_start_ = 0;  // where the open line begins (its breaks included)
    std::size_t text_start_ = 0;  // where its text begins (after the prefix)
    bool ended_ = false;          // a line has been written: its break is owed
    bool open_ = false;           // a line is open
    const bool trim_;
};

// One nested level: `blanks` more blanks of prefix for the guard's lifetime.
class Indent {
public:
    Indent(LineWriter& w, std::size_t blanks) : w_(w), outer_(w.width_) { w.width_ += blanks; }
    ~Indent() { w_.width_ = outer_; }
    Indent(const Indent&) = delete;
    Indent& operator=(const Indent&) = delete;

private:
    LineWriter& w_;
    std::size_t outer_;
};

}  // namespace qev::text
