// The one-line constructs that the parser's line classifier reads itself
// (running text, comments, spawn marks, dividers, bold lines, snapshots,
// remember and recall lines, embed markers, escalations, diff, history,
// status and routine lines) and fenced code blocks.
#include <string>

#include "qev/format/writers.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::format {


// The parser takes every quote off both ends of the trimmed rest of the
// line. A quote inside the value may end the quotes' protection of a comment
// mark: then the value goes out bare (where its own quote protects the mark
// and it has no white space or quote at its ends), or with one more quote at
// one end, which turns the quotes inside around and is taken off all the
// same.
void quoted_line(Formatter& f, std::string_view prefix, std::string_view value) {
    text::OutText& out = f.begin_line();
    const std::size_t start = out.size();
    out.append(prefix);
    out += '"';
    out.append(value);
    out += '"';
    const std::string_view line = std::string_view(out).substr(start);
    if (value.find("//") != std::string_view::npos && parse::strip_comment(line).size() != line.size()) {
        const std::string_view keyword = unicode::trim(prefix);
        auto reads_back = [&](std::string_view written) {
            return parse::strip_comment(written).size() == written.size() &&
                   parse::strip_quotes(parse::rest_after_keyword(written, keyword)) == value;
        };
        const std::string v(value);
        for (const std::string& other : {v, "\"\"" + v + "\"", "\"" + v + "\"\""}) {
            const std::string written = std::string(prefix) + other;
            if (reads_back(written)) {
                out.resize(start);
                out += written;
                break;
            }
        }
    }
    f.end_line();
}

// The stored text; the inline pieces are not written.
void NodeWriters::operator()(const Prose& p) const { f.line(p.text); }

void NodeWriters::operator()(const Comment& c) const {
    text::OutText& out = f.begin_line();
    out += "// ";
    out.append(std::string_view(c.text));
    f.end_line();
}

void NodeWriters::operator()(Spawn s) const { f.line(s == Spawn::Parallel ? "+" : "++"); }

// A bare "---" line among a project scope's children, or right after its
// lines, closes the scope and is taken by it, also after an empty line (the
// scope's last node may take that one). There the divider therefore carries
// a comment mark, which the parser drops: "--- //" is a divider that closes
// nothing.
void NodeWriters::operator()(const Divider&) const {
    if (f.in_scope_body()) {
        f.line("--- //");
        return;
    }
    if (!f.after_scope()) {
        f.line("---");
        return;
    }
    f.empty_line();
    f.line("--- //");
}

void NodeWriters::operator()(const Bold& b) const {
    text::OutText& out = f.begin_line();
    out += "**";
    out.append(std::string_view(b.text));
    out += "**";
    f.end_line();
}

void NodeWriters::operator()(const Snap& s) const { quoted_line(f, "snap: ", s.name); }

void NodeWriters::operator()(const Remember& r) const { quoted_line(f, "remember: ", r.content); }

void NodeWriters::operator()(const RecallOp& r) const { quoted_line(f, "recall: ", r.query); }

void NodeWriters::operator()(const EmbedMarker& e) const {
    text::OutText& out = f.begin_line();
    out += '^';
    out.append(std::string_view(e.tag));
    f.end_line();
}

void NodeWriters::operator()(const Escalate& e) const { f.pair_line("escalate", e.target); }


void NodeWriters::operator()(const Diff& diff) const {
    text::OutText& out = f.begin_line();
    append_after_keyword(out, "diff:", diff.target);
    if (diff.from_snapshot) {
        out += " from snap:";
        out.append(std::string_view(*diff.from_snapshot));
    }
    f.end_line();
}

void NodeWriters::operator()(const HistoryOp& history) const {
    text::OutText& out = f.begin_line();
    append_after_keyword(out, "history:", history.target);
    if (history.limit) {
        out += " limit:";
        append_uint(out, *history.limit);
    }
    f.end_line();
}

// The parser trims each option and then strips its double quotes, so an
// option with white space at either end goes out between double quotes.
void NodeWriters::operator()(const StatusDef& status) const {
    text::OutText& out = f.begin_line();
    out += "status: ";
    bool first = true;
    for (const Text& option : status.options) {
        if (!first) out += " / ";
        first = false;
        const std::string_view o = option;
        const bool quote = unicode::trim(o).size() != o.size();
        if (quote) out += '"';
        out.append(o);
        if (quote) out += '"';
    }
    f.end_line();
}

// The parser reads the expression between the first two bars, blanks
// included, so it goes out between two bars as stored. Without a second bar
// the parser takes the rest of the line from the first bar on: an
// expression that starts with the only bar it holds goes out alone.
void NodeWriters::operator()(const Routine& routine) const {
    text::OutText& out = f.begin_line();
    out += "routine: ";
    out.append(std::string_view(routine.trigger));
    const std::string_view expr = routine.expr;
    if (expr.starts_with('|') && expr.find('|', 1) == std::string_view::npos) {
        out += ' ';
        out.append(expr);
    } else if (!expr.empty()) {
        out += " |";
        out.append(expr);
        out += '|';
    }
    f.end_line();
}

void NodeWriters::operator()(const CodeBlock& block) const {
    text::OutText& out = f.begin_line();
    out += "```";
    if (block.lang) out.append(std::string_view(*block.lang));
    f.end_line();
    // The parser keeps content lines raw, with the indentation they had in
    // the source, and joins them with "\n": each line goes out as stored,
    // without the fence's indentation (else every pass would indent it once
    // more), and every "\n" separates two lines, so empty lines at the end
    // of the content survive.
    const std::string_view content = block.content;
    std::size_t start = 0;
    while (!content.empty()) {
        const std::size_t nl = content.find('\n', start);
        f.unindented_line(content.substr(start, nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    f.line("```");
}

}  // namespace qev::format
