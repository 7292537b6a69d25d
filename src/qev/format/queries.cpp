// Queries and "## Metric:" blocks.
#include "qev/format/formatter.hpp"

namespace qev::format {

void Formatter::emit_query(const Query& query, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "query:";
    append_entity_ref(out, query.entity, query.mod_scope, query.workspace_scope);
    if (query.plural) out += 's';
    end_line();
    const unsigned d = depth + 1;
    opt_pair_line(d, "filter", query.filter);
    opt_pair_line(d, "sort", query.sort);
    if (query.limit) {
        std::string& l = begin_line(d);
        l += "limit: ";
        append_uint(l, *query.limit);
        end_line();
    }
    if (query.include) {  // written whenever present, also when empty
        std::string& l = begin_line(d);
        l += "include: ";
        append_joined(l, *query.include, ", ");
        end_line();
    }
    opt_pair_line(d, "from_snapshot", query.from_snapshot);
}

void Formatter::emit_metric_def(const MetricDef& metric, unsigned depth) {
    pair_line(depth, "## Metric", metric.name);
    const unsigned d = depth + 1;
    opt_pair_line(d, "source", metric.source);
    opt_pair_line(d, "grain", metric.grain);
    list_line(d, "dimensions", metric.dimensions);
    // An empty "formula:" line makes the parser take the lines after it as
    // the formula, so it goes last, where none follow.
    if (!metric.formula.empty()) pair_line(d, "formula", metric.formula);
    if (metric.cross_source) line(d, "cross_source: true");
    if (metric.formula.empty()) line(d, "formula:");
}

}  // namespace qev::format
