// Queries and "## Metric:" blocks.
#include <string>

#include "qev/format/writers.hpp"

namespace qev::format {

void NodeWriters::operator()(const Query& query) const {
    text::OutText& out = f.begin_line();
    out += "query:";
    append_entity_ref(out, query.entity, query.mod_scope, query.workspace_scope);
    if (query.plural) out += 's';
    f.end_line();
    Indent sub(f);
    f.opt_pair_line("filter", query.filter);
    f.opt_pair_line("sort", query.sort);
    if (query.limit) {
        text::OutText& l = f.begin_line();
        l += "limit: ";
        append_uint(l, *query.limit);
        f.end_line();
    }
    if (query.include) {  // written whenever present, also when empty
        text::OutText& l = f.begin_line();
        l += "include: ";
        append_joined(l, *query.include, ", ");
        f.end_line();
    }
    f.opt_pair_line("from_snapshot", query.from_snapshot);
}

void NodeWriters::operator()(const MetricDef& metric) const {
    f.pair_line("## Metric", metric.name);
    Indent sub(f);
    f.opt_pair_line("source", metric.source);
    f.opt_pair_line("grain", metric.grain);
    if (!metric.dimensions.empty()) {
        // The parser strips brackets from both ends of the whole list: an
        // empty item (dropped) keeps an item's bracket off the end.
        const std::string_view first = metric.dimensions[0];
        const std::string_view last = metric.dimensions.back();
        text::OutText& l = f.begin_line();
        l += first.starts_with('[') ? "dimensions: , " : "dimensions: ";
        append_joined(l, metric.dimensions, ", ");
        if (last.ends_with(']')) l += ',';
        f.end_line();
    }
    // A "formula: |" or empty "formula:" line makes the parser take all the
    // lines below it, trimmed and comments kept, as the formula: a formula
    // that the one-line form does not hold (empty, "|", with a line break or
    // a comment mark) goes into such a block, after the other keys.
    const std::string_view formula = metric.formula;
    const bool block = formula.empty() || formula == "|" || formula.find('\n') != std::string_view::npos ||
                       comment_cuts("formula", formula);
    if (!block) f.pair_line("formula", formula);
    if (metric.cross_source) f.line("cross_source: true");
    if (!block) return;
    if (formula.empty()) return f.line("formula:");
    f.block_lines("formula", "|", formula);
}

}  // namespace qev::format
