// Templates of the kinds that the line classifier builds itself: running
// text, comments, spawn marks, dividers, bold lines, fenced code, and the
// one-line keyword kinds (snap, diff, history, status, routine, remember,
// recall, embed markers, escalate).
#include "qev/render/templates.hpp"

#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::render {

// The stored text; the inline pieces are not written. A text that reads as
// a sync line without a name (only a tree built from JSON or Markdown holds
// one; a parsed one would have failed) has no spelling as prose: it goes
// after a comment mark, so that the text parses.
void NodeTemplates::operator()(const Prose& p) const {
    // Most texts begin with a printable ASCII character other than 's'.
    const char first = p.text.empty() ? ' ' : p.text[0];
    if ((first == 's' || !unicode::is_visible_ascii(first)) && unicode::trim_start(p.text).starts_with("sync:")) {
        const std::string_view code = parse::strip_comment(unicode::trim(p.text));
        if (parse::rest_after_keyword(code, "sync:").empty()) return out.line("// ", p.text);
    }
    out.line(p.text);
}

void NodeTemplates::operator()(const Comment& c) const { out.line("// ", c.text); }

// Between two empty lines. At the top level the line has no indentation;
// inside a block it takes the block's, so that it stays in the block.
void NodeTemplates::operator()(Spawn s) const {
    out.empty_line();
    out.line(s == Spawn::Parallel ? "+" : "++");
    out.empty_line();
}

// Followed by an empty line; indented like a spawn mark.
void NodeTemplates::operator()(const Divider&) const {
    out.line("---");
    out.empty_line();
}

void NodeTemplates::operator()(const Bold& b) const { out.line("**", b.text, "**"); }

// The fences are indented; the content goes out exactly as stored.
void NodeTemplates::operator()(const CodeBlock& c) const {
    out.begin_line();
    out.put("```");
    if (c.lang) out.put(*c.lang);
    out.end_line();
    out.unindented_line(c.content);
    out.line("```");
}

void NodeTemplates::operator()(const Snap& s) const { out.line("snap: \"", s.name, "\""); }

void NodeTemplates::operator()(const Diff& d) const {
    out.begin_line();
    out.put("diff: ", d.target);
    if (d.from_snapshot) out.put(" from snap:", *d.from_snapshot);
    out.end_line();
}

void NodeTemplates::operator()(const HistoryOp& h) const {
    out.begin_line();
    out.put("history: ", h.target);
    if (h.limit) {
        out.put(" limit: ");
        out.put_unsigned(*h.limit);
    }
    out.end_line();
}

void NodeTemplates::operator()(const StatusDef& s) const {
    out.begin_line();
    out.put("status: ");
    render_list(s.options, "/", "\"", "\"", out);
    out.end_line();
}

// An expression that holds a bar was read to the end of the line from its
// opening bar, and goes back that way. A trigger that ends in ':' is
// followed by a blank, since the parser cuts the colons before the bar.
void NodeTemplates::operator()(const Routine& r) const {
    const std::string_view trigger = r.trigger, expr = r.expr;
    const std::string_view sep = trigger.ends_with(':') ? " " : ":";
    out.begin_line();
    put_keyword("routine:", trigger, out);
    out.put(sep);
    if (expr.find('|') != std::string_view::npos) {
        out.put(expr);
    } else {
        out.put("|", expr, "|");
    }
    out.end_line();
}

void NodeTemplates::operator()(const Remember& r) const { out.line("remember: \"", r.content, "\""); }

void NodeTemplates::operator()(const RecallOp& r) const { out.line("recall: \"", r.query, "\""); }

void NodeTemplates::operator()(const EmbedMarker& e) const { out.line("^", e.tag); }

void NodeTemplates::operator()(const Escalate& e) const { out.line("escalate: ", e.target); }

}  // namespace qev::render
