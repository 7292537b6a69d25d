// Templates of queries and "## Metric:" declarations.
#include "qev/render/templates.hpp"

namespace qev::render {

// The query head: the entity (the bare name when it has no scope, unless
// the parser would read a bare name otherwise: an empty one, or one that
// begins with a scope mark or the inline mark '?', takes a leading '@'), its
// plural mark, snapshot and filter. Written after "? " on one line; where
// sort, limit or include settings go with it, the head and the settings go
// under a "query:" line, which reads them all.
void NodeTemplates::operator()(const Query& q) const {
    const std::string_view entity = q.entity;
    const bool settings = q.sort || q.limit || q.include;
    const bool bare = !q.mod_scope && !q.workspace_scope;
    const bool at_sign = bare && (entity.empty() || entity.front() == '@' || entity.front() == '$' ||
                                  entity.front() == '?');
    const bool block = settings;
    if (block) out.line("query:");
    Indent head(out, block ? kLevel : 0);
    out.begin_line();
    if (!block) out.put("? ");
    if (q.mod_scope) {
        out.put("$", *q.mod_scope, ".@", entity);
    } else if (q.workspace_scope) {
        out.put("@workspace:", *q.workspace_scope, ".@", entity);
    } else {
        if (at_sign) out.put("@");
        out.put(entity);
    }
    if (q.plural) out.put("(s)");
    if (q.from_snapshot) out.put(" from snap:", *q.from_snapshot);
    if (q.filter) out.put(" where ", *q.filter);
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
