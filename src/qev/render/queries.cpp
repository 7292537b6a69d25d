// Templates of queries and "## Metric:" declarations.
#include <vector>

#include "qev/render/templates.hpp"
#include "qev/text/each_line.hpp"

namespace qev::render {

namespace {

// How the head line spells the entity and orders its parts.
struct HeadSpelling {
    bool snapshot_first = true;  // " from snap:" before " where "
    bool at_sign = false;        // "@" before an entity without scope
    bool blank = false;          // a blank before the entity
};

void put_head(const Query& q, HeadSpelling s, Output& out) {
    const std::string_view entity = q.entity;
    if (q.mod_scope) out.put("$", *q.mod_scope, ".@");
    else if (q.workspace_scope) out.put("@workspace:", *q.workspace_scope, ".@");
    else if (s.at_sign) out.put("@");
    if (s.blank) out.put(" ");
    out.put(entity);
    if (q.plural) out.put("(s)");
    if (q.from_snapshot && s.snapshot_first) out.put(" from snap:", *q.from_snapshot);
    if (q.filter) out.put(" where ", *q.filter);
    if (q.from_snapshot && !s.snapshot_first) out.put(" from snap:", *q.from_snapshot);
}

// The whole query in one spelling of its head: "? head" alone, or, where
// sort, limit or include settings go with it, the head and the settings
// under a "query:" line, which reads them all.
void put_query(const Query& q, HeadSpelling s, Output& out) {
    const bool block = q.sort || q.limit || q.include;
    if (block) out.line("query:");
    Indent head(out, block ? kLevel : 0);
    out.begin_line();
    if (!block) out.put("? ");
    put_head(q, s, out);
    out.end_line();
    if (q.sort) out.line("sort: ", *q.sort);
    if (q.limit) out.unsigned_line("limit: ", *q.limit);
    if (q.include) {
        out.begin_line();
        out.put("include: ");
        render_list(*q.include, ", ", "", "", out);
        out.end_line();
    }
}

// A text without the marks of the head line or of a comment.
bool plain_head_text(const Opt<Text>& t) {
    if (!t) return true;
    const std::string_view v = *t;
    return v.find_first_of("\"|/(@") == std::string_view::npos && v.find("where") == std::string_view::npos &&
           v.find("snap:") == std::string_view::npos;
}

}  // namespace

// The query head: the entity (the bare name when it has no scope, unless
// the parser would read a bare name otherwise: an empty one, or one that
// begins with a scope mark or the inline mark '?', takes a leading '@'), its
// plural mark, snapshot and filter. Where a text holds the head line's marks,
// the filter before the snapshot, a '@' and a blank before the entity are
// tried in turn, and the first spelling that reads back is written.
void NodeTemplates::operator()(const Query& q) const {
    const std::string_view entity = q.entity;
    const bool bare = !q.mod_scope && !q.workspace_scope;
    HeadSpelling s;
    s.at_sign = bare && (entity.empty() || entity.front() == '@' || entity.front() == '$' || entity.front() == '?');
    const bool plain = plain_head_text(Text::slice(entity)) && plain_head_text(q.mod_scope) &&
                       plain_head_text(q.workspace_scope) && plain_head_text(q.filter) &&
                       plain_head_text(q.from_snapshot) && plain_head_text(q.sort) &&
                       !(q.filter && q.from_snapshot && q.from_snapshot->empty());
    if (plain) return put_query(q, s, out);
    // Each spelling is written into a scratch output and read back.
    text::OutText scratch;
    parse::ReadBack read;
    const HeadSpelling tries[] = {s,
                                  {false, s.at_sign, false},
                                  {true, bare, bare},
                                  {false, bare, bare},
                                  {true, true, false},
                                  {false, true, false}};
    for (const HeadSpelling& t : tries) {
        scratch.clear();
        {
            Output o(scratch);
            put_query(q, t, o);
        }
        std::vector<std::string_view> lines;
        text::for_each_line(scratch.view(), [&](std::string_view l) { lines.push_back(l); });
        if (reads_back(read, lines, q)) return put_query(q, t, out);
    }
    put_query(q, s, out);
}

// Key lines one step in; a formula with a line feed or a comment mark, or a
// lone bar (which opens a block), becomes a block whose lines stand a step
// further.
void NodeTemplates::operator()(const MetricDef& m) const {
    out.line("## Metric: ", m.name);
    Indent keys(out, kStep);
    if (m.source) out.line("source: ", *m.source);
    if (m.cross_source) out.line("cross_source: true");
    if (m.grain) out.line("grain: ", *m.grain);
    if (!m.dimensions.empty()) {
        out.begin_line();
        out.put("dimensions: [");
        render_list(m.dimensions, ", ", "", "", out);
        out.put("]");
        out.end_line();
    }
    if (m.formula.empty()) return;
    // A key line loses a comment mark; the lines of a block keep it.
    if (is_multi_line(m.formula) || std::string_view(m.formula).find("//") != std::string_view::npos ||
        m.formula == "|") {
        out.line("formula: |");
        render_block_lines(m.formula, kStep, out);
    } else {
        out.line("formula: ", m.formula);
    }
}

}  // namespace qev::render
