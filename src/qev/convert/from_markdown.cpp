// Markdown import: the line classifier, the dispatcher over line types, and
// the builder that turns block and text events into nodes.
//
// The walk is a loop over lines; there is no recursion and no state beyond
// the previous line's type and the one block (paragraph or code) the builder
// has open, so every input is read in one pass and every line is consumed.
#include "qev/convert/from_markdown.hpp"

#include <optional>
#include <string>
#include <utility>

#include "qev/text/each_line.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::convert {

namespace {

// Three grave accents open and close a code block, whatever follows them.
constexpr std::string_view kFence = "```";

constexpr std::string_view kBoxOpen = "- [ ] ";
constexpr std::string_view kBoxDone = "- [x] ";
constexpr std::string_view kBoxDoneUpper = "- [X] ";
constexpr std::string_view kBullet = "- ";

// A paragraph goes on while its next line, trimmed, is non-empty and starts
// none of the other blocks. Trimmed, a "- " line with nothing after the blank
// is a lone "-" and goes on as text.
bool continues_paragraph(std::string_view trimmed) {
    return !trimmed.empty() && trimmed.front() != '#' && !trimmed.starts_with(kBullet) &&
           !trimmed.starts_with(kFence);
}

MdLine span(MdLineType type, std::size_t beg, std::size_t end, std::size_t indent) {
    MdLine r;
    r.type = type;
    r.beg = beg;
    r.end = end;
    r.indent = indent;
    return r;
}

// Text joined from pieces of the source with one separator byte. While the
// pieces stand in the source with exactly that byte between them (the lines of
// a code block with bare line feeds), the text stays a slice of the source;
// otherwise it is built in a buffer and copied into the arena once.
class Joined {
public:
    bool empty() const { return !built_ && slice_.empty(); }
    void start(std::string_view piece) {
        slice_ = piece;
        built_ = false;
    }
    void add(char sep, std::string_view piece) {
        if (!built_ && !slice_.empty() && piece.data() == slice_.data() + slice_.size() + 1 &&
            slice_.data()[slice_.size()] == sep) {
            slice_ = std::string_view(slice_.data(), slice_.size() + 1 + piece.size());
            return;
        }
        if (!built_) {
            buf_.assign(slice_);
            built_ = true;
        }
        buf_.push_back(sep);
        buf_.append(piece);
    }
    // The text, as a slice of the document's source or a copy in `arena`.
    Text text(Arena& arena) const { return built_ ? Text::copy(arena, buf_) : Text::slice(slice_); }

private:
    std::string_view slice_;
    std::string buf_;
    bool built_ = false;
};

// Makes the nodes in the document's arena; the lines are slices of the
// document's source. Blocks that span lines (a paragraph, a code block) are
// held open here until the dispatcher ends them; everything else is appended
// at once, so nodes come out in the order of their first lines.
class MdBuilder {
public:
    explicit MdBuilder(Document& doc) : arena_(doc.arena()), out_(doc.nodes()) {}

    void heading(std::uint8_t level, std::string_view title) {
        Group g;
        g.depth = level;
        g.name = Text::slice(title);
        out_.emplace_back(arena_, arena_, std::move(g));
    }

    void task(TaskKind kind, std::string_view text) {
        Task t;
        t.marker.kind = kind;
        t.text = Text::slice(text);
        out_.emplace_back(arena_, arena_, std::move(t));
    }

    void enter_paragraph(std::string_view line) {
        para_.start(line);
        in_paragraph_ = true;
    }
    void paragraph_line(std::string_view line) { para_.add(' ', line); }
    void leave_paragraph() {
        if (!in_paragraph_) return;
        in_paragraph_ = false;
        Prose p;
        p.text = para_.text(arena_);
        out_.emplace_back(arena_, arena_, std::move(p));
    }

    void enter_code(std::optional<std::string_view> lang) {
        lang_ = lang;
        code_.start({});
        in_code_ = true;
    }
    // Lines are kept as they are; a line break goes before every line but the
    // first non-empty one, so empty lines at the top of the block vanish.
    void code_line(std::string_view line) {
        if (code_.empty()) code_.start(line);
        else code_.add('\n', line);
    }
    void leave_code() {
        if (!in_code_) return;
        in_code_ = false;
        CodeBlock c;
        if (lang_) c.lang = Text::slice(*lang_);
        c.content = code_.text(arena_);
        out_.emplace_back(arena_, arena_, std::move(c));
    }

private:
    Arena& arena_;
    Nodes& out_;
    Joined para_;
    Joined code_;
    std::optional<std::string_view> lang_;
    bool in_paragraph_ = false;
    bool in_code_ = false;
};

// Acts on the line's type alone; the classifier has found every offset.
void dispatch(MdBuilder& b, std::string_view line, const MdLine& ln) {
    const std::string_view content = line.substr(ln.beg, ln.end - ln.beg);
    if (ln.type != MdLineType::TextMore) b.leave_paragraph();
    switch (ln.type) {
        case MdLineType::Blank: return;
        case MdLineType::FenceOpen:
            b.enter_code(content.empty() ? std::nullopt : std::optional(content));
            return;
        case MdLineType::FenceBody: b.code_line(content); return;
        case MdLineType::FenceClose: b.leave_code(); return;
        case MdLineType::Heading: b.heading(ln.level, content); return;
        case MdLineType::TaskOpen: b.task(TaskKind::Required, content); return;
        case MdLineType::TaskDone: b.task(TaskKind::Completed, content); return;
        case MdLineType::Bullet: b.task(TaskKind::Required, content); return;
        case MdLineType::Text:
        case MdLineType::Stray: b.enter_paragraph(content); return;
        case MdLineType::TextMore: b.paragraph_line(content); return;
    }
}

}  // namespace

MdLine classify_md_line(std::string_view line, const MdLine& prev) {
    const std::size_t indent = unicode::leading_white_space(line);
    const std::string_view t = line.substr(indent);
    const std::size_t trimmed_end = indent + unicode::trimmed_end(t);

    // Inside a code block every line is content until a fence closes it.
    if (prev.type == MdLineType::FenceOpen || prev.type == MdLineType::FenceBody) {
        if (t.starts_with(kFence)) return span(MdLineType::FenceClose, 0, 0, indent);
        return span(MdLineType::FenceBody, 0, line.size(), indent);
    }

    if ((prev.type == MdLineType::Text || prev.type == MdLineType::TextMore) &&
        continues_paragraph(line.substr(indent, trimmed_end - indent)))
        return span(MdLineType::TextMore, indent, trimmed_end, indent);

    if (t.starts_with(kFence)) {
        // The info text is what follows all the grave accents, untrimmed.
        std::size_t i = indent;
        while (i < line.size() && line[i] == '`') ++i;
        return span(MdLineType::FenceOpen, i, line.size(), indent);
    }

    // A heading starts at the very first byte; the marks need no blank after
    // them. Too many marks, or no title, and the line goes on to the rules
    // below.
    if (line.starts_with('#')) {
        std::size_t marks = 0;
        while (marks < line.size() && line[marks] == '#') ++marks;
        const std::string_view rest = line.substr(marks);
        const std::size_t beg = marks + unicode::leading_white_space(rest);
        const std::size_t end = marks + unicode::trimmed_end(rest);
        if (marks <= kMaxHeadingMarks && beg < end) {
            MdLine r = span(MdLineType::Heading, beg, end, 0);
            r.level = static_cast<std::uint8_t>(marks);
            return r;
        }
    }

    if (t.empty()) return span(MdLineType::Blank, indent, indent, indent);

    if (t.starts_with(kBoxOpen))
        return span(MdLineType::TaskOpen, indent + kBoxOpen.size(), line.size(), indent);
    if (t.starts_with(kBoxDone) || t.starts_with(kBoxDoneUpper))
        return span(MdLineType::TaskDone, indent + kBoxDone.size(), line.size(), indent);
    if (t.starts_with(kBullet))
        return span(MdLineType::Bullet, indent + kBullet.size(), line.size(), indent);

    // A '#' line that is no heading (indented, marks only, too many marks)
    // would start no paragraph either; it is kept as a paragraph of one line
    // so that its text is not lost.
    if (t.front() == '#') return span(MdLineType::Stray, indent, trimmed_end, indent);

    return span(MdLineType::Text, indent, trimmed_end, indent);
}

namespace {

Result<Document, ConvertError> import_markdown(Borrowed text, SourceMode mode) {
    const std::string_view md = text.view();
    // The records take about as much as the text; the text itself is copied
    // in first, and every verbatim text of the nodes is a slice of the copy.
    Document doc(md.size() * 2 + 256);
    const std::string_view source = doc.take_source(text, mode);
    // About one node per two lines of 40 bytes in ordinary Markdown.
    doc.nodes().reserve(doc.arena(), md.size() / 80 + 1);

    MdBuilder builder(doc);
    MdLine prev;
    text::for_each_line(source, [&](std::string_view line) {
        const MdLine ln = classify_md_line(line, prev);
        dispatch(builder, line, ln);
        prev = ln;
    });
    // A paragraph or an unclosed code block ends with the input.
    builder.leave_paragraph();
    builder.leave_code();
    return doc;
}

}  // namespace

Result<Document, ConvertError> from_markdown(std::string_view md) {
    // Borrowed for the call only: the document keeps a copy.
    return import_markdown(Borrowed::promised(md), SourceMode::Copy);
}

Result<Document, ConvertError> from_markdown(Borrowed md) {
    return import_markdown(md, SourceMode::Borrow);
}

}  // namespace qev::convert
