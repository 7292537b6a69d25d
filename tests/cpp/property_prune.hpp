// What the read-back properties of fmt and render leave out of a parsed tree:
// every node that holds a form of their table, with the nodes after it in its
// list, since how a node reads can hang on the nodes before it (a line below
// an issue is its child only after a comment), so no gap is left.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qev/children.hpp"
#include "qev/describe.hpp"
#include "qev/parse/readback.hpp"
#include "qev/text/each_line.hpp"
#include "qev/types.hpp"

namespace qev {

// Removes the elements that `pred` holds for, keeping the order of the rest.
template <class T, class P>
std::size_t erase_if(Vec<T>& v, P pred) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (pred(v[i])) continue;
        if (kept != i) v[kept] = std::move(v[i]);
        ++kept;
    }
    const std::size_t removed = v.size() - kept;
    v.truncate(kept);
    return removed;
}

}  // namespace qev

namespace qev::testing {

template <class Holds>
bool must_go(Node& n, const Holds& holds);

// Whether `text`, what a writer wrote for the node `n` alone, reads back as a
// node that `same` takes for `n`: how the tables find the forms that no
// spelling of a trying template holds.
inline bool text_reads_back(std::string_view text, const Node& n, bool (*same)(const Node& read, const Node& stored)) {
    std::vector<std::string_view> lines;
    text::for_each_line(text, [&](std::string_view l) { lines.push_back(l); });
    parse::ReadBack read;
    const std::optional<Node> back = read.node(lines);
    return back && same(*back, n);
}

inline bool same_node(const Node& read, const Node& stored) { return equal(read, stored); }
inline bool same_task_header(const Node& read, const Node& stored) {
    const Task* a = read.get<Task>();
    return a && parse::same_task_header(*a, *stored.get<Task>());
}
inline bool same_define_line(const Node& read, const Node& stored) {
    const Define* a = read.get<Define>();
    return a && parse::same_define_header(*a, *stored.get<Define>());
}

// The first row of a table whose kinds (".kind", "A, B") name the node's kind
// and whose form the node holds itself, not below it (".holds"); null when
// none does. The fmt and render tables are looked up through it.
template <class Rows>
auto row_holding(const Rows& rows, const Node& n) -> const std::remove_reference_t<decltype(*std::begin(rows))>* {
    const std::string_view kind = n.kind_name();
    for (const auto& row : rows) {
        bool applies = false;
        for (std::size_t start = 0; !applies && start < row.kind.size();) {
            std::size_t end = row.kind.find(", ", start);
            if (end == std::string_view::npos) end = row.kind.size();
            applies = row.kind.substr(start, end - start) == kind;
            start = end + 2;
        }
        if (applies && row.holds(n)) return &row;
    }
    return nullptr;
}

// Cuts a list of nodes at its first node that must go.
template <class Holds>
void cut_list(Nodes& list, const Holds& holds) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (must_go(list[i], holds)) {
            list.truncate(i);
            return;
        }
    }
}

// True when a node holds a form of the table itself (`holds`), or when a list
// of its nodes is cut empty (the parser gives no such list empty: an
// "on_pass:" line with nothing below reads as no list at all), or when any is
// cut below a constraint (its heading form reads the rule from its child
// lines). Cuts its lists as it goes.
template <class Holds>
bool must_go(Node& n, const Holds& holds) {
    if (holds(n)) return true;
    bool emptied = false, cut = false;
    for_each_child_list(n, [&](std::string_view, Nodes& children) {
        const std::size_t had = children.size();
        cut_list(children, holds);
        emptied = emptied || (had > 0 && children.empty());
        cut = cut || children.size() != had;
    });
    return emptied || (cut && n.get<LatticeConstraintDef>());
}

}  // namespace qev::testing
