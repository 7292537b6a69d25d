// The JSON form of the document index, as writer events: records are objects
// of their described fields in order (every key written, an absent value as
// null); the variables are an object in byte order of their keys; the pairs
// of flows and policies are two-element arrays. Texts, numbers and enums go
// through the tree's emitter, so escaping and number text are shared.
#pragma once

#include <string>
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
}  // namespace json_detail

template <class T, class W>
void emit_index(const T& v, W& w) {
    if constexpr (std::is_same_v<T, VariableMap>) {
        w.start_object();
        for (const auto& [key, value] : v.entries) {
            w.key(key);
            w.string(value);
        }
        w.end_object();
    } else if constexpr (json_detail::IsPair<T>::value) {
        w.start_array();
        emit_index(v.first, w);
        emit_index(v.second, w);
        w.end_array();
    } else if constexpr (is_list<T>) {
        w.start_array();
        for (const auto& e : v) emit_index(e, w);
        w.end_array();
    } else if constexpr (Described<T>) {
        w.start_object();
        for_each_field_index<T>([&]<std::size_t I>() {
            w.raw_key(json::detail::FieldKey<T, I>::piece.view());
            emit_index(v.*(field_at<T, I>.ptr), w);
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
