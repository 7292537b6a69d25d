// The JSON form of the document index: records are objects of their
// described fields in order (every key written, an absent value as null);
// texts, runs and paths are expanded from the index's storage; the variables
// are an object in byte order of their keys; the pairs of flows and policies
// are two-element arrays. Texts go through the JSON writer's escaping, and
// numbers and enums through the tree's emitter, so both are shared.
#pragma once

#include <array>
#include <cstdint>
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

// The index's pretty JSON text, laid out as json::Writer<json::Pretty> lays
// out the same events (two spaces per level, ": " after a key, "[]" and "{}"
// when empty), written straight into the buffer: the index's shape is known
// as it is walked, so no container stack is kept, and an empty list costs
// one append.
class IndexJson {
public:
    IndexJson(const DocIndex& ix, OutputBuffer& out) : ix_(ix), out_(out) {}

    // `v`, a value held by the index: a Str as its text, a run as the array
    // of its items, a path as the array of its names.
    template <class T>
    void value(const T& v) {
        if constexpr (std::is_same_v<T, Str>) {
            json::write_string(out_, ix_.text(v));
        } else if constexpr (std::is_same_v<T, std::optional<Str>>) {
            if (v) json::write_string(out_, ix_.text(*v));
            else append("null");
        } else if constexpr (std::is_same_v<T, PathId>) {
            open('[');
            path_names(v);
            close(']');
        } else if constexpr (std::is_same_v<T, VariableMap>) {
            open('{');
            for (const auto& [key, text] : v.entries) {
                item();
                json::write_string(out_, ix_.text(key));
                append(": ");
                json::write_string(out_, ix_.text(text));
            }
            close('}');
        } else if constexpr (IsPair<T>::value) {
            open('[');
            item();
            value(v.first);
            item();
            value(v.second);
            close(']');
        } else if constexpr (IsRun<T>::value) {
            items(ix_.items(v));
        } else if constexpr (is_list<T>) {
            items(v);
        } else if constexpr (Described<T>) {
            open('{');
            for_each_field_index<T>([&]<std::size_t I>() {
                item();
                const auto& member = v.*(field_at<T, I>.ptr);
                using M = std::remove_cvref_t<decltype(member)>;
                if constexpr (is_list<M>) {
                    if (member.empty()) return append(EmptyList<T, I>::view());
                } else if constexpr (IsRun<M>::value) {
                    if (member.count == 0) return append(EmptyList<T, I>::view());
                }
                append(json::detail::FieldKey<T, I>::piece.view());
                value(member);
            });
            close('}');
        } else {
            // A number or an enum, through the tree's emitter.
            Scalar w{out_};
            json::emit(v, w);
        }
    }

private:
    // What the tree's emitter calls to write a number or an enum.
    struct Scalar {
        OutputBuffer& out;
        void int64(std::int64_t v) { json::write_int(out, v); }
        void uint64(std::uint64_t v) { json::write_uint(out, v); }
        void raw_value(std::string_view json) { out.append(json.data(), json.size()); }
    };

    template <class T>
    struct IsPair : std::false_type {};
    template <class A, class B>
    struct IsPair<std::pair<A, B>> : std::true_type {};
    template <class T>
    struct IsRun : std::false_type {};
    template <class T>
    struct IsRun<Run<T>> : std::true_type {};

    // `"key": []` of field I of T, made at compile time.
    template <class T, std::size_t I>
    struct EmptyList {
        static constexpr std::string_view piece = json::detail::FieldKey<T, I>::piece.view();
        static constexpr std::array<char, piece.size() + 2> text = [] {
            std::array<char, piece.size() + 2> a{};
            for (std::size_t i = 0; i < piece.size(); ++i) a[i] = piece[i];
            a[piece.size()] = '[';
            a[piece.size() + 1] = ']';
            return a;
        }();
        static constexpr std::string_view view() { return {text.data(), text.size()}; }
    };

    template <class List>
    void items(const List& list) {
        open('[');
        for (const auto& e : list) {
            item();
            value(e);
        }
        close(']');
    }
    // The names of path `p`, outermost first. The steps run from the last
    // name back, so the outer names are written first by recursion, as deep
    // as the headings' nesting, which the tree bounds.
    void path_names(PathId p) {
        if (p.id == 0) return;
        const PathStep& step = ix_.steps()[p.id];
        path_names(step.parent);
        item();
        json::write_string(out_, ix_.text(step.name));
    }

    void open(char bracket) {
        out_.push_back(bracket);
        ++level_;
        empty_ = true;
    }
    // Before an entry of the open container: the comma after the one before
    // it, the line break and the indentation.
    void item() {
        line_break(level_, empty_ ? 1 : 0);
        empty_ = false;
    }
    void close(char bracket) {
        --level_;
        if (!empty_) line_break(level_, 1);
        out_.push_back(bracket);
        empty_ = false;  // the container is an entry of the one around it
    }
    // The writer's slice of ",\n" and indentation from `from` (0: with the
    // comma, 1: without); the index nests a few levels at most.
    void line_break(std::size_t level, std::size_t from) {
        static_assert(json::detail::kIndentLevels >= 8);
        out_.append(json::detail::kBreaks.data() + from, 2 - from + 2 * level);
    }
    void append(std::string_view s) { out_.append(s.data(), s.size()); }

    const DocIndex& ix_;
    OutputBuffer& out_;
    std::size_t level_ = 0;
    bool empty_ = true;  // no entry yet in the innermost open container
};

// The index as pretty JSON text (no final newline), returned or appended to
// `out`.
std::string to_json(const DocIndex& ix);
void to_json(const DocIndex& ix, OutputBuffer& out);

}  // namespace qev::index
