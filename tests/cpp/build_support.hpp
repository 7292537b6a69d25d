// Building records by hand in tests. Such records take their memory from one
// arena that lives as long as the test program, so they may be put into any
// document (the trees that tests build by hand are small).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>

#include "qev/describe.hpp"

namespace qev::testing {

inline Arena& test_arena() {
    static Arena arena;
    return arena;
}

// A record text holding a copy of `s`.
inline Text txt(std::string_view s) { return Text::copy(test_arena(), s); }

// A list of record texts.
inline Vec<Text> txts(std::initializer_list<std::string_view> items) {
    Vec<Text> out;
    for (std::string_view s : items) out.push_back(test_arena(), txt(s));
    return out;
}

// A list of records, moved in.
template <class T, class... More>
Vec<T> vec_of(T&& first, More&&... more) {
    Vec<T> out;
    out.push_back(test_arena(), std::move(first));
    (out.push_back(test_arena(), std::move(more)), ...);
    return out;
}

// A list of nodes of payloads (or nodes), moved in.
template <class... P>
Nodes nodes_of(P&&... payloads) {
    Nodes out;
    auto put = [&](auto&& p) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(p)>, Node>)
            out.push_back(test_arena(), std::move(p));
        else
            out.emplace_back(test_arena(), test_arena(), std::move(p));
    };
    (put(std::forward<P>(payloads)), ...);
    return out;
}

// A pair list of copies of the given texts.
inline PairList pairs(std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
    PairList out;
    for (const auto& [k, v] : items) out.emplace_back(test_arena(), txt(k), txt(v));
    return out;
}

// A node of a payload built by hand.
template <class T>
Node node(T&& payload) {
    return Node(test_arena(), std::forward<T>(payload));
}

// Appends a node of `payload` to a node list.
template <class T>
Node& add(Nodes& list, T&& payload) {
    if constexpr (std::is_same_v<std::remove_cvref_t<T>, Node>)
        return list.emplace_back(test_arena(), std::move(payload));
    else
        return list.emplace_back(test_arena(), test_arena(), std::move(payload));
}

// Appends a node of `payload` (or the node) to a document, as a copy in the
// document's arena: a document's list takes only nodes of its own arena.
template <class T>
Node& add(Document& doc, T&& payload) {
    if constexpr (std::is_same_v<std::remove_cvref_t<T>, Node>) doc.append(payload);
    else doc.append(node(std::forward<T>(payload)));
    return doc.nodes().back();
}

// Puts a copy of `leaf` into every node list that `v` can hold, making each
// optional record or node list present and giving each list of records one
// record; returns the number of node lists filled. The walk follows the
// record descriptions on its own, so it checks the library's walks over
// child lists rather than repeating them.
template <class T>
std::size_t fill_node_lists(T& v, const Node& leaf) {
    if constexpr (std::is_same_v<T, Nodes>) {
        v.push_back(test_arena(), deep_copy(test_arena(), leaf));
        return 1;
    } else if constexpr (is_optional<T>) {
        if constexpr (std::is_same_v<OptionalInner<T>, Nodes> || Described<OptionalInner<T>>) {
            if (!v) v.emplace();
            return fill_node_lists(*v, leaf);
        }
        return 0;
    } else if constexpr (is_list<T>) {
        if constexpr (Described<ListElement<T>>) {
            v.push_back(test_arena(), ListElement<T>{});
            return fill_node_lists(v.back(), leaf);
        }
        return 0;
    } else if constexpr (Described<T>) {
        std::size_t filled = 0;
        for_each_field<T>([&](const auto& fd) { filled += fill_node_lists(fd.make(v, test_arena()), leaf); });
        return filled;
    } else {
        return 0;
    }
}

// Calls f(node, lists) for a node of every kind, in kind order: a default
// payload with `leaf` put into each of its `lists` node lists.
template <class F>
void for_each_kind_node(const Node& leaf, F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        auto one = [&]<std::size_t K>() {
            NodePayload<K> payload{};
            const std::size_t lists = fill_node_lists(payload, leaf);
            Node n = node(std::move(payload));
            f(n, lists);
        };
        (one.template operator()<I>(), ...);
    }(std::make_index_sequence<kNodeKindCount>{});
}

}  // namespace qev::testing
