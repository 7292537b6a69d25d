// The syntax tree as writer events: emit(value, writer) walks any tree value
// by the record descriptions of describe.hpp and reports it to a Writer (or
// any type with the same events), so the pretty syntax tree of `parse` and
// any compact form share one walk.
//
// The JSON form: a record is an object of its fields in declaration order,
// honouring the omission marks; a node or inline piece is an object whose
// first member is "kind"; a Spawn node holds one member named after its value
// with null; enums without payload are their variant name; variant enums are
// a name or {name: payload}; pair lists are arrays of two-string arrays;
// non-finite doubles are null. Constant keys and kind names are written as
// whole pieces.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "qev/describe.hpp"
#include "qev/json/writer.hpp"

namespace qev::json {

// The key of a node's or inline piece's kind, its first member.
inline constexpr std::string_view kTagKey = "kind";

namespace detail {

// The pieces `"key": ` of field I of T, built at compile time.
template <class T, std::size_t I>
struct FieldKey {
    static constexpr std::string_view key = field_at<T, I>.key;
    static constexpr KeyPiece<key.size()> piece{key};
};

// A table of names as quoted JSON strings, built at compile time.
template <const auto& Names>
struct QuotedNames {
    static constexpr std::size_t kTotal = [] {
        std::size_t n = 0;
        for (std::string_view s : Names) n += s.size() + 2;
        return n;
    }();
    static constexpr std::array<char, kTotal> kText = [] {
        std::array<char, kTotal> b{};
        std::size_t k = 0;
        for (std::string_view s : Names) {
            b[k++] = '"';
            for (char c : s) b[k++] = c;
            b[k++] = '"';
        }
        return b;
    }();
    static constexpr auto kViews = [] {
        std::array<std::string_view, std::size(Names)> v{};
        std::size_t k = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = std::string_view(kText.data() + k, Names[i].size() + 2);
            k += Names[i].size() + 2;
        }
        return v;
    }();
};

inline constexpr KeyPiece<kTagKey.size()> kKindKey{kTagKey};

template <class T, class W, std::size_t End = field_count<T>>
void emit_fields(const T& rec, W& w);

}  // namespace detail

// True for a node payload type whose record has a field of its own keyed
// "kind" (the kind of a module definition or of a directive): its object
// holds that key twice, the tag first and the field after it, the one
// repeated key that the reader takes.
template <class P>
constexpr bool repeats_kind_key() {
    bool any = false;
    if constexpr (Described<P>)
        for_each_field<P>([&](const auto& fd) { any = any || fd.key == kTagKey; });
    return any;
}

template <class T, class W>
void emit(const T& v, W& w) {
    if constexpr (is_text<T>) {
        w.string(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.boolean(v);
    } else if constexpr (std::is_same_v<T, double>) {
        w.number(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        w.int64(v);
    } else if constexpr (std::is_integral_v<T>) {
        w.uint64(v);
    } else if constexpr (NamedEnum<T>) {
        constexpr const auto& names = *enum_names<T>();
        w.raw_value(detail::QuotedNames<names>::kViews[static_cast<std::size_t>(v)]);
    } else if constexpr (is_optional<T>) {
        if (v) emit(*v, w);
        else w.null();
    } else if constexpr (is_pair_list<T>) {
        w.start_array();
        for (const auto& kv : v) {
            w.start_array();
            w.string(kv.first);
            w.string(kv.second);
            w.end_array();
        }
        w.end_array();
    } else if constexpr (is_list<T>) {
        w.start_array();
        for (const auto& e : v) emit(e, w);
        w.end_array();
    } else if constexpr (std::is_same_v<T, Node>) {
        w.start_object();
        w.raw_key(detail::kKindKey.view());
        w.raw_value(detail::QuotedNames<kNodeKindNames>::kViews[v.kind()]);
        v.visit([&](const auto& p) {
            using P = std::remove_cvref_t<decltype(p)>;
            if constexpr (std::is_same_v<P, Spawn>) {
                w.key(kSpawnNames[static_cast<std::size_t>(p)]);
                w.null();
            } else if constexpr (!std::is_same_v<P, Divider>) {
                detail::emit_fields(p, w);
            }
        });
        w.end_object();
    } else if constexpr (std::is_same_v<T, Inline>) {
        w.start_object();
        w.raw_key(detail::kKindKey.view());
        w.raw_value(detail::QuotedNames<Inline::names>::kViews[v.v.index()]);
        v.visit([&](const auto& p) { detail::emit_fields(p, w); });
        w.end_object();
    } else if constexpr (NamedVariant<T>) {
        std::visit(
            [&](const auto& payload) {
                using P = std::remove_cvref_t<decltype(payload)>;
                const std::size_t i = v.v.index();
                if constexpr (std::is_same_v<P, std::monostate>) {
                    w.raw_value(detail::QuotedNames<T::names>::kViews[i]);
                } else {
                    w.start_object();
                    w.key(T::names[i]);
                    emit(payload, w);
                    w.end_object();
                }
            },
            v.v);
    } else {
        static_assert(Described<T>, "no JSON form for this type");
        w.start_object();
        detail::emit_fields(v, w);
        w.end_object();
    }
}

namespace detail {

// The members of a described record before field End, honouring the
// omission marks.
template <class T, class W, std::size_t End>
void emit_fields(const T& rec, W& w) {
    for_each_field_index<T>([&]<std::size_t I>() {
        if constexpr (I >= End) return;
        constexpr const auto& fd = field_at<T, I>;
        const auto& m = fd.get(rec);
        using M = std::remove_cvref_t<decltype(m)>;
        if constexpr (is_optional<M>) {
            if (fd.omit_if_absent() && !m) return;
        }
        if constexpr (is_list<M>) {
            if (fd.omit_if_empty() && m.empty()) return;
        }
        w.raw_key(FieldKey<T, I>::piece.view());
        emit(m, w);
    });
}

}  // namespace detail

// Writes records whose last field is a node list a piece at a time: open()
// writes the object up to that list, element() each node of it, close() the
// rest; the text is the one emit() writes for the whole record. A node
// payload's object starts with its kind. A list that its field omits when
// empty is opened with its first element, so an empty one leaves no trace.
template <class W>
class PieceEmitter {
public:
    explicit PieceEmitter(W& w) : w_(w) {}

    template <class T>
    void open(const T& rec) {
        constexpr std::size_t last = field_count<T> - 1;
        constexpr const auto& fd = field_at<T, last>;
        static_assert(std::is_same_v<typename std::remove_cvref_t<decltype(fd)>::Member, Nodes>,
                      "the last field is the node list given in pieces");
        if (!open_.empty()) start_element();  // an element of the open list
        w_.start_object();
        if constexpr (NodePayloadType<T>) {
            w_.raw_key(detail::kKindKey.view());
            w_.raw_value(detail::QuotedNames<kNodeKindNames>::kViews[kind_index<T>]);
        }
        detail::emit_fields<T, W, last>(rec, w_);
        const std::string_view key = detail::FieldKey<T, last>::piece.view();
        if (fd.omit_if_empty()) {
            open_.push_back({key, false});
        } else {
            w_.raw_key(key);
            w_.start_array();
            open_.push_back({key, true});
        }
    }
    void element(const Node& n) {
        start_element();
        emit(n, w_);
    }
    void close() {
        if (open_.back().list_open) w_.end_array();
        w_.end_object();
        open_.pop_back();
    }

private:
    struct Open {
        std::string_view key;  // the list's piece `"key": `
        bool list_open;
    };
    void start_element() {
        Open& top = open_.back();
        if (top.list_open) return;
        w_.raw_key(top.key);
        w_.start_array();
        top.list_open = true;
    }
    W& w_;
    detail::InlineStack<Open, 8> open_;
};

}  // namespace qev::json
