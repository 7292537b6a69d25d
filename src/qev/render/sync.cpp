// Template of sync declarations: the keyword form "sync:<name>" with its key
// lines, or, where that does not read back, the heading form under the
// "Sync" heading that holds the declaration.
#include <algorithm>

#include "qev/parse/parser.hpp"
#include "qev/render/templates.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::render {

namespace {

struct SyncKey {
    std::string_view key;
    Text SyncDef::*value;
};
constexpr SyncKey kSyncKeys[] = {
    {"class", &SyncDef::class_}, {"source", &SyncDef::source},     {"identity", &SyncDef::identity},
    {"mode", &SyncDef::mode},    {"target", &SyncDef::target},     {"schedule", &SyncDef::schedule},
    {"scope", &SyncDef::scope},
};

// The classes that the heading form accepts.
bool accepted_class(std::string_view c) { return c.empty() || c == "canon" || c == "ops" || c == "data"; }

// True when the keyword form reads back: the name is not empty and survives
// the comment cut and the keyword's removal, and no value is cut or trimmed.
bool keyword_form_reads_back(const SyncDef& s) {
    if (s.name.empty()) return false;  // a nameless "sync:" line is an error
    std::string line = "sync:";
    line += std::string_view(s.name);
    if (parse::rest_after_keyword(parse::strip_comment(line), "sync:") != std::string_view(s.name)) return false;
    for (const SyncKey& k : kSyncKeys) {
        const std::string_view v = s.*k.value;
        if (v.empty()) continue;
        line.assign(k.key);
        line += ": ";
        line += v;
        if (parse::strip_comment(line).size() != line.size() || unicode::trim(v).size() != v.size())
            return false;
    }
    return true;
}

// The key lines with a value; the class only where `class_line` says.
void key_lines(const SyncDef& s, bool class_line, Output& out) {
    for (const SyncKey& k : kSyncKeys) {
        const std::string_view v = s.*k.value;
        if (!v.empty() && (class_line || k.value != &SyncDef::class_)) out.line(k.key, ": ", v);
    }
}

// The heading form: a heading of `level` with the key lines under it, read
// as prose lines, which keep a comment mark.
void heading_form(const SyncDef& s, unsigned level, Output& out) {
    out.begin_line();
    out.put_char('#', level);
    out.put(" ", s.name);
    out.end_line();
    Indent keys(out);
    key_lines(s, accepted_class(s.class_), out);
}

}  // namespace

// The keyword form writes class, source and identity first, each only when
// non-empty, then mode, target, schedule and scope.
void render_sync_def(const SyncDef& s, unsigned sync_heading_level, Output& out) {
    const bool keyword = keyword_form_reads_back(s) || (!s.name.empty() && !accepted_class(s.class_));
    if (keyword || (!sync_heading_level && !s.name.empty())) {
        out.line("sync:", s.name);
        Indent body(out);
        key_lines(s, true, out);
        return;
    }
    // A level-2 heading with a lattice name would become a lattice block.
    unsigned level = std::min(sync_heading_level + 1, 255u);
    if (level == 2) level = 3;
    if (sync_heading_level) return heading_form(s, level, out);
    // A nameless declaration outside a "Sync" heading (only a tree built
    // from JSON holds one) has no keyword form: it goes under a heading of
    // its own.
    out.line("# Sync");
    Indent under(out);
    heading_form(s, 3, out);
}

void NodeTemplates::operator()(const SyncDef& s) const { render_sync_def(s, 0, out); }

}  // namespace qev::render
