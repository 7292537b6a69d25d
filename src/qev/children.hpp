// Which parts of a node hold further nodes, derived from the record
// descriptions instead of a hand-kept list of kinds: a field of type Nodes, a
// present optional Nodes, and the Nodes inside records held by a field (one
// record, an optional one, or a list of them, as the match arms of a task).
//
// On top of that, a walk over a node list in the shape of cmark's iterator:
// enter and exit events in document order, driven by an explicit stack of
// {list, index} frames, so that its depth costs heap, not call stack.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qev/describe.hpp"
#include "qev/types.hpp"

namespace qev {

// True when a value of type T holds node lists, directly or in nested records.
template <class T>
constexpr bool holds_nodes() {
    if constexpr (std::is_same_v<T, Nodes>) {
        return true;
    } else if constexpr (is_optional<T>) {
        return holds_nodes<OptionalInner<T>>();
    } else if constexpr (is_list<T>) {
        return holds_nodes<ListElement<T>>();
    } else if constexpr (Described<T>) {
        bool any = false;
        for_each_field<T>([&](const auto& fd) {
            using M = typename std::remove_cvref_t<decltype(fd)>::Member;
            any = any || holds_nodes<M>();
        });
        return any;
    } else {
        return false;
    }
}

namespace children_detail {

// Calls f(key, list) for the node lists inside member `m`, where `key` is the
// key of the payload field that holds them.
template <class M, class F>
void member_lists(std::string_view key, M& m, F& f);

template <class R, class F>
void record_lists(std::string_view key, R& rec, F& f) {
    for_each_field<std::remove_const_t<R>>([&](const auto& fd) {
        using Member = typename std::remove_cvref_t<decltype(fd)>::Member;
        if constexpr (holds_nodes<Member>())
            if (auto* m = member_of(fd, rec)) member_lists(key, *m, f);
    });
}

template <class M, class F>
void member_lists(std::string_view key, M& m, F& f) {
    using T = std::remove_const_t<M>;
    if constexpr (std::is_same_v<T, Nodes>) {
        f(key, m);
    } else if constexpr (is_optional<T>) {
        if (m) member_lists(key, *m, f);
    } else if constexpr (is_list<T>) {
        for (auto& e : m) member_lists(key, e, f);
    } else {
        record_lists(key, m, f);
    }
}

}  // namespace children_detail

// Calls f(key, list) for every node list of payload `p`, in declaration order;
// `key` is the payload field that holds the list ("children", "on_pass", and
// "match_arms" for the lists of each match arm). `P` may be const.
template <class P, class F>
void for_each_child_list(P& p, F&& f) {
    if constexpr (Described<std::remove_const_t<P>>) {
        if constexpr (holds_nodes<std::remove_const_t<P>>()) {
            for_each_field<std::remove_const_t<P>>([&](const auto& fd) {
                using Member = typename std::remove_cvref_t<decltype(fd)>::Member;
                if constexpr (holds_nodes<Member>())
                    if (auto* m = member_of(fd, p)) children_detail::member_lists(fd.key, *m, f);
            });
        }
    }
}

// The same for a node, whatever its kind.
template <class F>
void for_each_child_list(const Node& n, F&& f) {
    n.visit([&](const auto& p) { for_each_child_list(p, f); });
}
template <class F>
void for_each_child_list(Node& n, F&& f) {
    n.visit([&](auto& p) { for_each_child_list(p, f); });
}

// ---------------------------------------------------------------- the walk

// What the walk does below a node that it has just entered.
enum class Descend : std::uint8_t {
    kNone,      // visit nothing below it, and send no exit event
    kChildren,  // visit the list held in the payload field "children"
};

// Walks `roots` depth-first in document order. For every node reached,
// `v.enter(node)` is called and returns a Descend; unless it is kNone, the
// node's "children" list is walked next and `v.exit(node)` follows it (also
// when it is empty or the node has none). No recursion: the frames live in one vector.
template <class V>
void walk_nodes(const Nodes& roots, V& v) {
    // A frame walks one list; a frame without a list sends the exit event of
    // `owner` once the frames of its lists, above it, are done.
    struct Frame {
        const Nodes* list;
        std::size_t index;
        const Node* owner;
    };
    std::vector<Frame> stack;
    stack.push_back({&roots, 0, nullptr});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.list == nullptr) {
            const Node* owner = top.owner;
            stack.pop_back();
            v.exit(*owner);
            continue;
        }
        if (top.index == top.list->size()) {
            stack.pop_back();
            continue;
        }
        const Node& n = (*top.list)[top.index++];
        const Descend d = v.enter(n);
        if (d == Descend::kNone) continue;
        stack.push_back({nullptr, 0, &n});
        for_each_child_list(n, [&](std::string_view key, const Nodes& list) {
            if (key == "children") stack.push_back({&list, 0, nullptr});
        });
    }
}

}  // namespace qev
