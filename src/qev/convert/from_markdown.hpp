// Markdown import: Markdown text becomes a flat list of CodeBlock, Group,
// Task and Prose nodes, which the renderer then writes as .qev text.
//
// The import is line based and in two halves. `classify_md_line` looks at one
// line, and at what the previous line was (inside a code fence? inside a
// paragraph?), and says what the line is. A dispatcher acts on that type
// alone and hands block and text events to a builder that makes the nodes, so
// the Markdown syntax lives in the classifier and its mapping to nodes in the
// builder. No inline markup is interpreted and headings do not nest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qev/convert/error.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev::convert {

// Heading marks a title may have; a longer run of '#' is no heading.
inline constexpr std::size_t kMaxHeadingMarks = 6;

enum class MdLineType : std::uint8_t {
    Blank,       // only white space (outside a code block)
    FenceOpen,   // "```" opening a code block; [beg, end) is the info text
    FenceBody,   // a line inside a code block; [beg, end) is the whole line
    FenceClose,  // the line that closes a code block
    Heading,     // '#' marks at the very start and a title; [beg, end) the title
    TaskOpen,    // "- [ ] " item; [beg, end) is the text after the box
    TaskDone,    // "- [x] " or "- [X] " item
    Bullet,      // "- " item (any other box included); [beg, end) after "- "
    Text,        // the first line of a paragraph; [beg, end) the trimmed line
    TextMore,    // a line that continues the paragraph above it; trimmed
    Stray,       // a '#' line that is no heading: kept as a paragraph of its own
};

// What one line is. Offsets are byte offsets into the line.
struct MdLine {
    MdLineType type = MdLineType::Blank;
    std::uint8_t level = 0;  // heading marks (Heading only)
    std::size_t beg = 0;     // the line's content for its type
    std::size_t end = 0;
    std::size_t indent = 0;  // bytes of leading white space
};

// Classifies `line` (one line without its line break) given the result for
// the line before it; the first line of a text follows a Blank.
MdLine classify_md_line(std::string_view line, const MdLine& prev);

// Converts Markdown text. Never fails; the error type is the conversions'
// common one.
// The document keeps a copy of `md`; given a Borrowed text, it slices that
// text instead, which must then outlive it.
Result<Document, ConvertError> from_markdown(std::string_view md);
Result<Document, ConvertError> from_markdown(Borrowed md);

}  // namespace qev::convert
