// Template of sync declarations: the keyword form "sync:<name>" with its key
// lines, or, where that does not read back, the heading form under the
// "Sync" heading that holds the declaration.
#include <algorithm>
#include <string>

#include "qev/describe.hpp"
#include "qev/parse/text_rules.hpp"
#include "qev/render/templates.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::render {

namespace {

// Calls fn(key, value, is_class) for each key after the name, in the order
// of the record's description.
template <class F>
void for_each_key(const SyncDef& s, F&& fn) {
    for_each_field_index<SyncDef>([&]<std::size_t I>() {
        if constexpr (I >= 1) fn(field_at<SyncDef, I>.key, std::string_view(field_at<SyncDef, I>.get(s)), I == 1);
    });
}

// The classes that the heading form accepts.
bool accepted_class(std::string_view c) { return c.empty() || c == "canon" || c == "ops" || c == "data"; }

// The name read from a keyword line.
std::string_view name_read(std::string_view line) {
    return parse::rest_after_keyword(parse::strip_comment(line), "sync:");
}

// The keyword line: "sync:<name>", or "sync: <name>" where the name itself
// begins with the keyword. Empty when the name is empty or the line would
// lose it. The usual line goes back as the keyword alone ("sync:"), the name
// to follow.
std::string keyword_line(const SyncDef& s) {
    const std::string_view name = s.name;
    if (name.empty()) return {};
    // The usual name: no comment mark, nothing the keyword's removal or the
    // trim would take.
    if (name.find("//") == std::string_view::npos && !name.starts_with("sync:") &&
        unicode::trim(name).size() == name.size())
        return "sync:";
    std::string line = "sync:";
    line += name;
    if (name_read(line) == name) return line;
    line.insert(5, 1, ' ');
    if (name_read(line) == name) return line;
    return {};
}

// True when no value is cut by the comment mark or trimmed on its line.
bool values_read_back(const SyncDef& s) {
    bool ok = true;
    std::string line;
    for_each_key(s, [&](std::string_view key, std::string_view v, bool) {
        if (!ok || v.empty() || (v.find("//") == std::string_view::npos && unicode::trim(v).size() == v.size()))
            return;
        line.assign(key);
        line += ": ";
        line += v;
        if (parse::strip_comment(line).size() != line.size() || unicode::trim(v).size() != v.size()) ok = false;
    });
    return ok;
}

// The key lines with a value; the class only where `class_line` says. The
// heading form's lines are read as prose, which a value beginning with '='
// would make a variable line: those take a blank before the colon.
void key_lines(const SyncDef& s, bool class_line, bool prose, Output& out) {
    for_each_key(s, [&](std::string_view key, std::string_view v, bool is_class) {
        if (v.empty() || (!class_line && is_class)) return;
        if (prose) render_key_line(key, v, out);
        else out.line(key, ": ", v);
    });
}

// The heading form: a heading of `level` with the key lines under it, read
// as prose lines, which keep a comment mark.
void heading_form(const SyncDef& s, unsigned level, Output& out) {
    text::OutText& line = out.begin_line();
    const std::size_t start = line.size();
    out.put_char('#', level);
    out.put(" ", s.name);
    // A comment mark in the name, which a quote or bar of the source
    // heading's gate protected: a gate or an atom that opens a quote or bar
    // goes before the name (neither reaches the declaration), and an atom's
    // unpaired brace keeps a brace pair of the name from reading as a gate.
    // The first that reads back as a heading of the name.
    const std::string_view name = s.name;
    if (name.find("//") != std::string_view::npos) {
        const std::string written(std::string_view(line).substr(start));
        if (parse::strip_comment(written).size() != written.size()) {
            parse::ReadBack read;
            for (std::string_view guard : {"{\"} ", "{|} ", ":{\" ", ":{| "}) {
                std::string other(level, '#');
                other += ' ';
                other += guard;
                other += name;
                const std::string_view lines[] = {other};
                if (reads_back(read, lines, Group{}, [&](const Group& g, const Group&) {
                        return std::string_view(g.name) == name;
                    })) {
                    line.resize(start);
                    out.put(other);
                    break;
                }
            }
        }
    }
    out.end_line();
    Indent keys(out);
    key_lines(s, accepted_class(s.class_), true, out);
}

}  // namespace

// The keyword form writes class, source and identity first, each only when
// non-empty, then mode, target, schedule and scope. Where it loses the name
// or a value, a declaration under a "Sync" heading takes the heading form;
// elsewhere the keyword form stays (the heading form would refuse a class
// that it does not know), as long as its name reads back non-empty.
void render_sync_def(const SyncDef& s, unsigned sync_heading_level, Output& out) {
    const std::string line = keyword_line(s);
    const bool heading_ok = accepted_class(s.class_);
    const bool keyword = !line.empty() && (values_read_back(s) || !heading_ok || !sync_heading_level);
    if (keyword) {
        if (line == "sync:") out.line(line, s.name);
        else out.line(line);
        Indent body(out);
        key_lines(s, true, false, out);
        return;
    }
    // A level-2 heading with a lattice name would become a lattice block.
    unsigned level = std::min(sync_heading_level + 1, 255u);
    if (level == 2) level = 3;
    if (sync_heading_level) return heading_form(s, level, out);
    // A declaration without a name that reads back outside a "Sync" heading
    // (only a tree built from JSON holds one) goes under a heading of its own:
    // a nameless "sync:" line is an error.
    out.line("# Sync");
    Indent under(out);
    heading_form(s, 3, out);
}

void NodeTemplates::operator()(const SyncDef& s) const { render_sync_def(s, 0, out); }

}  // namespace qev::render
