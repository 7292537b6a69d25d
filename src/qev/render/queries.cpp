// Templates of queries and "## Metric:" declarations.
#include "qev/render/templates.hpp"

namespace qev::render {

// A query line with its entity (the bare name when it has no scope), then
// the sort, limit and include lines under it. An include list that is
// present goes out even when it is empty.
void NodeTemplates::operator()(const Query& q) const {
    out.start_line(depth);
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
    if (q.sort) out.line(depth, 4, "sort: ", *q.sort);
    if (q.limit) {
        out.start_line(depth, 4);
        out.put("limit: ");
        out.put_unsigned(*q.limit);
        out.end_line();
    }
    if (q.include) {
        out.start_line(depth, 4);
        out.put("include: ");
        render_list(*q.include, ", ", "", "", out);
        out.end_line();
    }
}

// Key lines at two blanks; a formula with a line feed becomes a block whose
// lines stand at four.
void NodeTemplates::operator()(const MetricDef& m) const {
    out.line(depth, 0, "## Metric: ", m.name);
    if (m.source) out.line(depth, 2, "source: ", *m.source);
    if (m.cross_source) out.line(depth, 2, "cross_source: true");
    if (m.grain) out.line(depth, 2, "grain: ", *m.grain);
    if (!m.dimensions.empty()) {
        out.start_line(depth, 2);
        out.put("dimensions: [");
        render_list(m.dimensions, ", ", "", "", out);
        out.put("]");
        out.end_line();
    }
    if (m.formula.empty()) return;
    if (is_multi_line(m.formula)) {
        out.line(depth, 2, "formula: |");
        render_block_lines(m.formula, depth, 4, out);
    } else {
        out.line(depth, 2, "formula: ", m.formula);
    }
}

}  // namespace qev::render
