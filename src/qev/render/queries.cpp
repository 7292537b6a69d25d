// Templates of queries and "## Metric:" declarations.
#include "qev/render/templates.hpp"

namespace qev::render {

// A query line with its entity (the bare name when it has no scope), then
// the sort, limit and include lines under it. An include list that is
// present goes out even when it is empty.
void NodeTemplates::operator()(const Query& q) const {
    out.begin_line();
    out.put("? ");
    if (q.mod_scope) {
        out.put("$", *q.mod_scope, ".@", q.entity);
    } else if (q.workspace_scope) {
        out.put("@workspace:", *q.workspace_scope, ".@", q.entity);
    } else {
        out.put(q.entity);
    }
    if (q.plural) out.put("(s)");
    if (q.from_snapshot) out.put(" from snap:", *q.from_snapshot);
    if (q.filter) out.put(" where ", *q.filter);
    out.end_line();
    Indent keys(out);
    if (q.sort) out.line("sort: ", *q.sort);
    if (q.limit) out.unsigned_line("limit: ", *q.limit);
    if (q.include) {
        out.begin_line();
        out.put("include: ");
        render_list(*q.include, ", ", "", "", out);
        out.end_line();
    }
}

// Key lines one step in; a formula with a line feed becomes a block whose
// lines stand a step further.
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
    if (is_multi_line(m.formula)) {
        out.line("formula: |");
        render_block_lines(m.formula, kStep, out);
    } else {
        out.line("formula: ", m.formula);
    }
}

}  // namespace qev::render
