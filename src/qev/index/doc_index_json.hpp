// The JSON form of the document index, as writer events: records are objects
// of their described fields in order (every key written, an absent value as
// null); texts, runs and paths are expanded from the index's storage; the
// variables are an object in byte order of their keys; the pairs of flows and
// policies are two-element arrays. Numbers and enums go through the tree's
// emitter, texts through the same writer, so escaping and number text are
// shared.
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "qev/index/doc_index.hpp"
#include "qev/json/emit.hpp"
#include "qev/json/writer.hpp"

namespace qev::index {

namespace json_detail {
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T>
struct IsRun : std::false_type {};
template <class T>
struct IsRun<Run<T>> : std::true_type {};
// The names of path `p`, outermost first. The steps run from the last name
// back, so the outer names are written first by recursion, as deep as the
// headings' nesting, which the tree bounds.
template <class W>
void emit_path_names(PathId p, const DocIndex& ix, W& w) {
    if (p.id == 0) return;
    const auto& step = ix.steps()[p.id];
    emit_path_names(step.parent, ix, w);
    w.string(ix.text(step.name));
}
}  // namespace json_detail

// `v`, a value held by `ix`, as writer events: a Str as its text, a run as
// the array of its items, a path as the array of its names. An empty array
// or object is written as its text at once, as the writer would lay it out.
template <class T, class W>
void emit_index(const T& v, const DocIndex& ix, W& w) {
    if constexpr (std::is_same_v<T, Str>) {
        w.string(ix.text(v));
    } else if constexpr (std::is_same_v<T, std::optional<Str>>) {
        if (v) w.string(ix.text(*v));
        else w.null();
    } else if constexpr (std::is_same_v<T, PathId>) {
        if (v.id == 0) return w.raw_value("[]");
        w.start_array();
        json_detail::emit_path_names(v, ix, w);
        w.end_array();
    } else if constexpr (std::is_same_v<T, VariableMap>) {
        if (v.entries.empty()) return w.raw_value("{}");
        w.start_object();
        for (const auto& [key, value] : v.entries) {
            w.key(ix.text(key));
            w.string(ix.text(value));
        }
        w.end_object();
    } else if constexpr (json_detail::IsPair<T>::value) {
        w.start_array();
        emit_index(v.first, ix, w);
        emit_index(v.second, ix, w);
        w.end_array();
    } else if constexpr (json_detail::IsRun<T>::value) {
        if (v.count == 0) return w.raw_value("[]");
        w.start_array();
        for (const auto& e : ix.items(v)) emit_index(e, ix, w);
        w.end_array();
    } else if constexpr (is_list<T>) {
        if (v.empty()) return w.raw_value("[]");
        w.start_array();
        for (const auto& e : v) emit_index(e, ix, w);
        w.end_array();
    } else if constexpr (Described<T>) {
        w.start_object();
        for_each_field_index<T>([&]<std::size_t I>() {
            w.raw_key(json::detail::FieldKey<T, I>::piece.view());
            emit_index(v.*(field_at<T, I>.ptr), ix, w);
        });
        w.end_object();
    } else {
        json::emit(v, w);
    }
}

// The index as pretty JSON text (no final newline), returned or appended to
// `out`.
std::string to_json(const DocIndex& ix);
void to_json(const DocIndex& ix, OutputBuffer& out);

}  // namespace qev::index
