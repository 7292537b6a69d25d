// The text-line rule shared by every reader and writer of .qev text: lines
// end at '\n', a '\r' just before a '\n' is dropped with it, a final '\n'
// opens no further line, and a last line without '\n' keeps a final '\r'.
// The empty text has no lines.
//
// A cursor instead of a list: writers walk the lines of a stored value once
// and need no vector of views for it.
#pragma once

#include <cstddef>
#include <string_view>

namespace qev::text {

class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    // Sets `line` to the next line and returns true, or returns false at the end.
    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        const std::size_t nl = text_.find('\n', pos_);
        if (nl == std::string_view::npos) {
            line = text_.substr(pos_);
            pos_ = text_.size();
            return true;
        }
        std::size_t end = nl;
        if (end > pos_ && text_[end - 1] == '\r') --end;
        line = text_.substr(pos_, end - pos_);
        pos_ = nl + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// True when the text has two or more lines by the rule above: it holds a
// '\n' that is not its last character.
constexpr bool has_several_lines(std::string_view text) {
    const std::size_t nl = text.find('\n');
    return nl != std::string_view::npos && nl + 1 < text.size();
}

}  // namespace qev::text
