// Queries and "## Metric:" blocks.
#include <string>
#include <utility>
#include <vector>

#include "qev/format/readback.hpp"
#include "qev/format/writers.hpp"

namespace qev::format {

namespace {

// The head line of a query: the entity reference, "(s)" for a plural, the
// filter after " where " and the snapshot after " from snap:". The parser
// finds the first " from snap:" of the line, so a filter that holds one goes
// after the snapshot.
std::string query_head(const Query& query, bool snapshot_first, bool blank) {
    text::OutText out;
    append_entity_ref(out, query.entity, query.mod_scope, query.workspace_scope);
    // After "@ " an entity that spells a scope ("workspace:w.@E") is read as
    // the entity: the blank is trimmed off it.
    if (blank) out.insert(out.size() - query.entity.size(), 1, ' ');
    if (query.plural) out += "(s)";
    auto snapshot = [&] {
        if (!query.from_snapshot) return;
        out += " from snap:";
        out.append(std::string_view(*query.from_snapshot));
    };
    if (snapshot_first) snapshot();
    if (query.filter) {
        out += " where ";
        out.append(std::string_view(*query.filter));
    }
    if (!snapshot_first) snapshot();
    return std::string(out.view());
}

}  // namespace

// A query without settings is the inline line "? head"; one with settings
// is "query:" with the head as its first body line and the settings below.
void NodeWriters::operator()(const Query& query) const {
    std::vector<std::string> settings;
    if (query.sort) settings.push_back("sort: " + std::string(std::string_view(*query.sort)));
    if (query.limit) {
        text::OutText l;
        l += "limit: ";
        append_uint(l, *query.limit);
        settings.emplace_back(l.view());
    }
    if (query.include) {  // written whenever present, also when empty
        text::OutText l;
        l += "include: ";
        append_joined(l, *query.include, ", ");
        settings.emplace_back(l.view());
    }
    // The plain head first; the others where it does not read back.
    std::string head = query_head(query, false, false);
    std::vector<std::string_view> lines = {head};
    for (const std::string& s : settings) lines.push_back(s);
    // Texts without the marks of the head line and of the comment read back
    // in the plain head.
    auto plain = [](const Opt<Text>& t, std::string_view marks) {
        if (!t) return true;
        const std::string_view v = *t;
        return v.find_first_of(marks) == std::string_view::npos && v.find("where") == std::string_view::npos &&
               v.find("snap:") == std::string_view::npos;
    };
    const bool plain_head = plain(Text::slice(query.entity), "\"|/@$(: ") && plain(query.filter, "\"|/") &&
                            plain(query.from_snapshot, "\"|/") && plain(query.sort, "\"|/");
    ReadBack read;
    if (!plain_head && !read.query(lines, query)) {
        for (const auto& [snapshot_first, blank] : {std::pair{true, false}, {false, true}, {true, true}}) {
            std::string other = query_head(query, snapshot_first, blank);
            lines[0] = other;
            if (read.query(lines, query)) {
                head = std::move(other);
                break;
            }
        }
    }
    if (settings.empty()) {
        f.line("? " + head);
        return;
    }
    f.line("query:");
    Indent sub(f);
    f.line(head);
    for (const std::string& s : settings) f.line(s);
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
