// The syntax tree decoder: reader events -> Document.
//
// Two layers. TreeHandler takes the reader's events for the frame of the
// text: the Document (object or array form), its "nodes" array, and each
// top-level node, whose tag it decodes at once and whose other members or
// elements it holds as plain values (in text order, repeated keys kept; in
// scratch memory of the call, released after each node) until the node's
// closing bracket. Decoder then turns a held node into its record in the
// document's arena, generically over the descriptions of describe.hpp: keys,
// order, required / optional / defaulted marks, record names and element
// counts all come from there. Nested nodes and inline pieces are decoded from
// held values by the same rules. Strings without escapes stay slices of the
// document's source; the others are written once into its arena.
//
// Where each error points: the handler refuses at the event (a tag, a value
// of the wrong type, a missing tag at the node's closing bracket) or at the
// close of the enclosing container (a repeated key; any error of a node's
// payload, which thus points past the node, its comma and the white space
// after it, or past the closing bracket of "nodes").
//
// Unknown members of the Document object are skipped by the reader without
// events and without a depth limit; nothing else is skipped, so the held
// values of a node never nest deeper than the reader's 127 levels, which
// also bounds the decoder's recursion.
#include "qev/json/tree_reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <vector>
#include <utility>

#include "qev/describe.hpp"
#include "qev/json/writer.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::json {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// ---------------------------------------------------------------- held values

// A value held until its node can be decoded: a plain record without a
// destructor whose strings are views (into the input, or into the scratch
// memory of the call) and whose elements and members lie in that scratch
// memory, which is released at once after each top-level node.
struct Member;

class Value {
public:
    enum class Kind : std::uint8_t { kNull, kBool, kUint, kInt, kDouble, kString, kArray, kObject };

    Value() : kind_(Kind::kNull), u_(0) {}
    explicit Value(bool b) : kind_(Kind::kBool), b_(b) {}
    explicit Value(std::uint64_t u) : kind_(Kind::kUint), u_(u) {}
    explicit Value(std::int64_t i) : kind_(Kind::kInt), i_(i) {}
    explicit Value(double d) : kind_(Kind::kDouble), d_(d) {}
    explicit Value(std::string_view s) : kind_(Kind::kString), n_(s.size()), s_(s.data()) {}
    static Value container(Kind kind, const void* items, std::size_t n) {
        Value v;
        v.kind_ = kind;
        v.n_ = n;
        v.p_ = items;
        return v;
    }

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::kNull; }
    bool boolean() const { return b_; }
    std::uint64_t uint64() const { return u_; }
    std::int64_t int64() const { return i_; }
    double number() const { return d_; }
    std::string_view string() const { return {s_, n_}; }
    std::span<const Value> array() const { return {static_cast<const Value*>(p_), n_}; }
    std::span<const Member> object() const;

private:
    Kind kind_;
    std::size_t n_ = 0;  // bytes of a string, elements or members of a container
    union {
        bool b_;
        std::uint64_t u_;
        std::int64_t i_;
        double d_;
        const char* s_;
        const void* p_;
    };
};

struct Key {
    std::string_view k;
    std::string_view view() const { return k; }
};

struct Member {
    Key key;
    Value value;
};

inline std::span<const Member> Value::object() const { return {static_cast<const Member*>(p_), n_}; }

static_assert(std::is_trivially_destructible_v<Member>);

// Builds held values from reader events, RapidJSON's way: scalars and
// finished containers go on one stack, and a closing bracket moves its
// container's items from the stack into scratch memory in one piece. Items
// at depth 0 stay on the stack: they are the members or elements of the
// top-level node being held.
class HeldBuilder {
public:
    explicit HeldBuilder(std::pmr::memory_resource& memory) : memory_(memory) {}

    std::size_t depth() const { return frames_.size(); }
    std::span<const Member> items() const { return stack_; }
    void clear() {
        stack_.clear();
        frames_.clear();
    }

    void scalar(Value v) { stack_.push_back({pending_, v}); }
    void key(std::string_view k, bool scratch) { pending_ = Key{scratch ? copy(k) : k}; }
    void start(bool object) {
        frames_.push_back({stack_.size(), object, pending_});
    }
    void end() {
        const Frame f = frames_.back();
        frames_.pop_back();
        const std::size_t n = stack_.size() - f.start;
        const Member* from = stack_.data() + f.start;
        Value v;
        if (f.object) {
            Member* to = allocate<Member>(n);
            std::copy(from, from + n, to);
            v = Value::container(Value::Kind::kObject, to, n);
        } else {
            Value* to = allocate<Value>(n);
            for (std::size_t i = 0; i < n; ++i) to[i] = from[i].value;
            v = Value::container(Value::Kind::kArray, to, n);
        }
        stack_.resize(f.start);
        stack_.push_back({f.key, v});
    }

    // A copy of a string that lives in the reader's scratch buffer.
    std::string_view copy(std::string_view s) {
        if (s.empty()) return {};
        char* p = static_cast<char*>(memory_.allocate(s.size(), 1));
        std::memcpy(p, s.data(), s.size());
        return {p, s.size()};
    }
    template <class T>
    T* allocate(std::size_t n) {
        if (n == 0) return nullptr;
        return static_cast<T*>(memory_.allocate(n * sizeof(T), alignof(T)));
    }

private:
    struct Frame {
        std::size_t start;
        bool object;
        Key key;
    };

    std::pmr::memory_resource& memory_;
    std::vector<Member> stack_;
    std::vector<Frame> frames_;
    Key pending_;
};

// ---------------------------------------------------------------- message texts

// A string as messages quote it: between double quotes, with \" \\ \t \n \r
// \0 escaped, and other control and invisible format characters as \u{hex}.
void append_quoted(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t c = unicode::decode(s, i);
        switch (c) {
            case '"': out.append("\\\""); continue;
            case '\\': out.append("\\\\"); continue;
            case '\t': out.append("\\t"); continue;
            case '\n': out.append("\\n"); continue;
            case '\r': out.append("\\r"); continue;
            case 0: out.append("\\0"); continue;
            default: break;
        }
        const bool invisible =
            c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x605) ||
            c == 0x61C || c == 0x6DD || c == 0x70F || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
            (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
            (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
        if (invisible) {
            out.append("\\u{");
            char buf[8];
            int n = 0;
            for (char32_t v = c; n == 0 || v != 0; v >>= 4) buf[n++] = kHex[v & 15];
            while (n) out.push_back(buf[--n]);
            out.push_back('}');
        } else if (c == 0xFFFD && !(i - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD")) {
            out.append("\xEF\xBF\xBD");  // a malformed byte
        } else {
            out.append(s.data() + start, i - start);
        }
    }
    out.push_back('"');
}

// The description of a found value: "null", "boolean `true`", "integer `3`",
// "floating point `1.0`", "string \"a\"", "sequence", "map".
std::string describe(const Value& v) {
    std::string out;
    switch (v.kind()) {
        case Value::Kind::kNull: return "null";
        case Value::Kind::kBool: return v.boolean() ? "boolean `true`" : "boolean `false`";
        case Value::Kind::kUint:
            out = "integer `";
            write_uint(out, v.uint64());
            out.push_back('`');
            return out;
        case Value::Kind::kInt:
            out = "integer `";
            write_int(out, v.int64());
            out.push_back('`');
            return out;
        case Value::Kind::kDouble:
            out = "floating point `";
            write_double(out, v.number());
            out.push_back('`');
            return out;
        case Value::Kind::kString:
            out = "string ";
            append_quoted(out, v.string());
            return out;
        case Value::Kind::kArray: return "sequence";
        case Value::Kind::kObject: return "map";
    }
    return out;
}

// "one of `a`, `b`, `c`", or "`a` or `b`" for two names.
template <class Names>
std::string expected_names(const Names& names) {
    std::string out;
    if (names.size() == 2) {
        out.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
        return out;
    }
    out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out.append(", ");
        out.append("`").append(names[i]).append("`");
    }
    return out;
}

// "{n} elements in sequence", "1 element in sequence".
std::string elements_in_sequence(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence");
}

// "struct Group with 5 elements".
template <class T>
std::string count_text() {
    constexpr std::size_t n = field_count<T>;
    return std::string(Describe<T>::name) + " with " + std::to_string(n) +
           (n == 1 ? " element" : " elements");
}

template <class Names>
std::size_t find_name(const Names& names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return kNone;
}

// ---------------------------------------------------------------- decoder

// The part of a node or inline piece after its tag: the other members of
// its object (all but the one at `skip`), or the elements after the tag.
struct Rest {
    bool is_object;
    const Member* members;
    const Value* elements;
    std::size_t size;  // members or elements, the skipped member included
    std::size_t skip;
};

// Decodes held values into records built in the document's arena; the first
// error's message is kept. A string that lies in the document's source becomes
// a slice of it, any other (unescaped, or held in scratch memory) a copy in
// the arena.
class Decoder {
public:
    Decoder(Arena& arena, std::string_view source) : arena_(arena), source_(source) {}

    const std::string& error() const { return error_; }

    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }
    bool invalid_type(const Value& v, std::string_view expected) {
        return fail("invalid type: " + describe(v) + ", expected " + std::string(expected));
    }
    bool invalid_value(const Value& v, std::string_view expected) {
        return fail("invalid value: " + describe(v) + ", expected " + std::string(expected));
    }
    bool invalid_length(std::size_t n, std::string_view expected) {
        return fail("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
    }
    bool missing_field(std::string_view key) { return fail("missing field `" + std::string(key) + "`"); }
    bool duplicate_field(std::string_view key) { return fail("duplicate field `" + std::string(key) + "`"); }
    template <class Names>
    bool unknown_variant(std::string_view name, const Names& names) {
        return fail("unknown variant `" + std::string(name) + "`, expected " + expected_names(names));
    }

    // A tag: a kind name, or (for nested nodes and inline pieces) an index.
    template <class Names>
    bool tag(const Value& v, const Names& names, bool allow_index, std::size_t& kind) {
        if (v.kind() == Value::Kind::kString) {
            kind = find_name(names, v.string());
            return kind != kNone || unknown_variant(v.string(), names);
        }
        if (allow_index && v.kind() == Value::Kind::kUint) {
            if (v.uint64() < names.size()) {
                kind = static_cast<std::size_t>(v.uint64());
                return true;
            }
            return invalid_value(v, "variant index 0 <= i < " + std::to_string(names.size()));
        }
        return invalid_type(v, "variant identifier");
    }

    // The payload of node kind `kind` from its rest.
    bool node_payload(std::size_t kind, const Rest& rest, Node& out);

    template <class T>
    bool decode(const Value& v, T& out);

private:
    template <class T>
    bool record(const Rest& rest, T& out) {
        return rest.is_object ? record_members(rest.members, rest.size, rest.skip, out)
                              : record_elements(rest.elements, rest.size, out);
    }

    // Object form: members in any order, unknown keys ignored, a repeated
    // field refused; then the missing fields in declaration order.
    template <class T>
    bool record_members(const Member* members, std::size_t n, std::size_t skip, T& out) {
        static_assert(field_count<T> <= 32);
        std::uint32_t seen = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == skip) continue;
            const std::string_view key = members[i].key.view();
            bool ok = true;
            for_each_field_index<T>([&]<std::size_t I>() {
                constexpr const auto& fd = field_at<T, I>;
                if (!ok || key != fd.key) return;
                if (seen & (std::uint32_t{1} << I)) {
                    ok = duplicate_field(key);
                    return;
                }
                seen |= std::uint32_t{1} << I;
                ok = decode(members[i].value, out.*(fd.ptr));
            });
            if (!ok) return false;
        }
        bool ok = true;
        for_each_field_index<T>([&]<std::size_t I>() {
            constexpr const auto& fd = field_at<T, I>;
            using M = std::remove_cvref_t<decltype(out.*(fd.ptr))>;
            if (!ok || (seen & (std::uint32_t{1} << I))) return;
            if (fd.defaulted() || is_optional<M>) return;  // absent, or its default
            ok = missing_field(fd.key);
        });
        return ok;
    }

    // Array form: one element per field in declaration order; a short array
    // leaves trailing defaulted fields at their defaults.
    template <class T>
    bool record_elements(const Value* elements, std::size_t n, T& out) {
        bool ok = true;
        bool ended = false;
        for_each_field_index<T>([&]<std::size_t I>() {
            constexpr const auto& fd = field_at<T, I>;
            if (!ok || ended) return;
            if (I < n) {
                ok = decode(elements[I], out.*(fd.ptr));
            } else if (!fd.defaulted()) {
                ok = invalid_length(I, count_text<T>());
                ended = true;
            }
        });
        if (!ok) return false;
        if (n > field_count<T>) return invalid_length(n, elements_in_sequence(field_count<T>));
        return true;
    }

    // A value enum without payload (TaskKind, Priority, Spawn).
    template <class E>
    bool unit_enum(const Value& v, E& out) {
        constexpr const auto& names = *enum_names<E>();
        if (v.kind() == Value::Kind::kString) {
            const std::size_t i = find_name(names, v.string());
            if (i == kNone) return unknown_variant(v.string(), names);
            out = static_cast<E>(i);
            return true;
        }
        if (v.kind() == Value::Kind::kObject)
            return unit_enum_members(v.object().data(), v.object().size(), kNone, out);
        return invalid_type(v, "string or map");
    }

  public:
    // The same from the members of a map (the rest of a Spawn node).
    template <class E>
    bool unit_enum_members(const Member* members, std::size_t n, std::size_t skip, E& out) {
        constexpr const auto& names = *enum_names<E>();
        const Member* only = single_member(members, n, skip);
        if (!only) return false;
        const std::size_t i = find_name(names, only->key.view());
        if (i == kNone) return unknown_variant(only->key.view(), names);
        if (!unit_value(only->value)) return false;
        out = static_cast<E>(i);
        return true;
    }

  private:
    // The one member of an enum's map, or null after an error.
    const Member* single_member(const Member* members, std::size_t n, std::size_t skip) {
        const std::size_t count = n - (skip < n ? 1 : 0);
        if (count != 1) {
            fail("invalid value: map, expected map with a single key");
            return nullptr;
        }
        return skip == 0 ? &members[1] : &members[0];
    }

    // The value of a unit variant's member: null or an empty object.
    bool unit_value(const Value& v) {
        if (v.is_null() || (v.kind() == Value::Kind::kObject && v.object().empty())) return true;
        return invalid_type(v, "unit");
    }

    // A variant enum (TaskPrefix, VarValue, FieldDefault).
    template <class T>
    bool variant_enum(const Value& v, T& out) {
        if (v.kind() == Value::Kind::kString) {
            const std::size_t i = find_name(T::names, v.string());
            if (i == kNone) return unknown_variant(v.string(), T::names);
            return with_alternative<T>(i, [&]<std::size_t I>() {
                using A = std::variant_alternative_t<I, decltype(out.v)>;
                if constexpr (std::is_same_v<A, std::monostate>) {
                    out.v.template emplace<I>();
                    return true;
                } else {
                    return fail("invalid type: unit variant, expected newtype variant");
                }
            });
        }
        if (v.kind() != Value::Kind::kObject) return invalid_type(v, "string or map");
        const Member* only = single_member(v.object().data(), v.object().size(), kNone);
        if (!only) return false;
        const std::size_t i = find_name(T::names, only->key.view());
        if (i == kNone) return unknown_variant(only->key.view(), T::names);
        return with_alternative<T>(i, [&]<std::size_t I>() {
            using A = std::variant_alternative_t<I, decltype(out.v)>;
            if constexpr (std::is_same_v<A, std::monostate>) {
                if (!unit_value(only->value)) return false;
                out.v.template emplace<I>();
                return true;
            } else {
                return decode(only->value, out.v.template emplace<I>());
            }
        });
    }

    // Calls f.template operator()<I>() for the runtime alternative index i.
    template <class T, class F>
    static bool with_alternative(std::size_t i, F&& f) {
        constexpr std::size_t n = std::variant_size_v<decltype(T::v)>;
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            bool r = false;
            ((i == I ? (r = f.template operator()<I>(), 0) : 0), ...);
            return r;
        }(std::make_index_sequence<n>{});
    }

    // A nested node or an inline piece: object or array, tag, then payload.
    template <class Names>
    bool tagged(const Value& v, const Names& names, std::string_view expected, std::size_t& kind,
                Rest& rest) {
        if (v.kind() == Value::Kind::kObject) {
            const auto members = v.object();
            std::size_t tag_at = kNone;
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].key.view() != "kind") continue;
                if (tag_at != kNone) return duplicate_field("kind");
                tag_at = i;
                if (!tag(members[i].value, names, true, kind)) return false;
            }
            if (tag_at == kNone) return missing_field("kind");
            rest = {true, members.data(), nullptr, members.size(), tag_at};
            return true;
        }
        if (v.kind() == Value::Kind::kArray) {
            const auto elements = v.array();
            if (elements.empty()) return missing_field("kind");
            if (!tag(elements[0], names, true, kind)) return false;
            rest = {false, nullptr, elements.data() + 1, elements.size() - 1, kNone};
            return true;
        }
        return invalid_type(v, expected);
    }

    bool node(const Value& v, Node& out) {
        std::size_t kind = 0;
        Rest rest{};
        if (!tagged(v, kNodeKindNames, "internally tagged enum Node", kind, rest)) return false;
        return node_payload(kind, rest, out);
    }

    bool inline_piece(const Value& v, Inline& out);

    template <std::size_t I>
    bool node_kind(const Rest& rest, Node& out) {
        using P = NodePayload<I>;
        P payload{};
        if constexpr (std::is_same_v<P, Divider>) {
            if (!rest.is_object && rest.size > 0) return invalid_length(rest.size, elements_in_sequence(0));
        } else if constexpr (std::is_same_v<P, Spawn>) {
            if (!rest.is_object) return fail("invalid type: sequence, expected string or map");
            if (!unit_enum_members(rest.members, rest.size, rest.skip, payload)) return false;
        } else {
            if (!record(rest, payload)) return false;
        }
        out = Node(arena_, std::move(payload));
        return true;
    }

    template <std::size_t I>
    bool inline_kind(const Rest& rest, Inline& out) {
        return record(rest, out.v.template emplace<I>());
    }

    // A slice of the source when `s` lies in it, else a copy in the arena.
    Text text(std::string_view s) { return Text::slice_or_copy(source_, arena_, s); }

    Arena& arena_;
    std::string_view source_;
    std::string error_;
};

template <class T>
bool Decoder::decode(const Value& v, T& out) {
    using K = Value::Kind;
    if constexpr (is_text<T>) {
        if (v.kind() != K::kString) return invalid_type(v, "a string");
        out = text(v.string());
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.kind() != K::kBool) return invalid_type(v, "a boolean");
        out = v.boolean();
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        switch (v.kind()) {
            case K::kUint: out = static_cast<double>(v.uint64()); return true;
            case K::kInt: out = static_cast<double>(v.int64()); return true;
            case K::kDouble: out = v.number(); return true;
            default: return invalid_type(v, "f64");
        }
    } else if constexpr (std::is_integral_v<T>) {
        constexpr std::string_view name = std::is_same_v<T, std::uint8_t>    ? "u8"
                                          : std::is_same_v<T, std::uint32_t> ? "u32"
                                          : std::is_same_v<T, std::int8_t>   ? "i8"
                                                                             : "i64";
        static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint32_t> ||
                      std::is_same_v<T, std::int8_t> || std::is_same_v<T, std::int64_t>);
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        constexpr auto kMin = static_cast<std::int64_t>(std::numeric_limits<T>::min());
        if (v.kind() == K::kUint) {
            if (v.uint64() > kMax) return invalid_value(v, name);
            out = static_cast<T>(v.uint64());
            return true;
        }
        if (v.kind() == K::kInt) {
            if (v.int64() < kMin) return invalid_value(v, name);
            out = static_cast<T>(v.int64());
            return true;
        }
        return invalid_type(v, name);
    } else if constexpr (NamedEnum<T>) {
        return unit_enum(v, out);
    } else if constexpr (is_optional<T>) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        return decode(v, out.emplace());
    } else if constexpr (is_pair_list<T>) {
        if (v.kind() != K::kArray) return invalid_type(v, "a sequence");
        const auto pairs = v.array();
        out.resize(arena_, pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const Value& p = pairs[i];
            if (p.kind() != K::kArray) return invalid_type(p, "a tuple of size 2");
            const auto two = p.array();
            if (two.empty()) return invalid_length(0, "a tuple of size 2");
            if (!decode(two[0], out[i].first)) return false;
            if (two.size() < 2) return invalid_length(1, "a tuple of size 2");
            if (!decode(two[1], out[i].second)) return false;
            if (two.size() > 2) return invalid_length(two.size(), elements_in_sequence(2));
        }
        return true;
    } else if constexpr (is_list<T>) {
        if (v.kind() != K::kArray) return invalid_type(v, "a sequence");
        const auto elements = v.array();
        out.resize(arena_, elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (!decode(elements[i], out[i])) return false;
        return true;
    } else if constexpr (std::is_same_v<T, Node>) {
        return node(v, out);
    } else if constexpr (std::is_same_v<T, Inline>) {
        return inline_piece(v, out);
    } else if constexpr (NamedVariant<T>) {
        return variant_enum(v, out);
    } else {
        static_assert(Described<T>, "no JSON form for this type");
        if (v.kind() == K::kObject) return record_members(v.object().data(), v.object().size(), kNone, out);
        if (v.kind() == K::kArray) return record_elements(v.array().data(), v.array().size(), out);
        return invalid_type(v, Describe<T>::name);
    }
}

bool Decoder::node_payload(std::size_t kind, const Rest& rest, Node& out) {
    using Fn = bool (Decoder::*)(const Rest&, Node&);
    static constexpr auto kTable = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Fn, sizeof...(I)>{&Decoder::node_kind<I>...};
    }(std::make_index_sequence<kNodeKindCount>{});
    return (this->*kTable[kind])(rest, out);
}

bool Decoder::inline_piece(const Value& v, Inline& out) {
    std::size_t kind = 0;
    Rest rest{};
    if (!tagged(v, Inline::names, "internally tagged enum Inline", kind, rest)) return false;
    using Fn = bool (Decoder::*)(const Rest&, Inline&);
    static constexpr auto kTable = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Fn, sizeof...(I)>{&Decoder::inline_kind<I>...};
    }(std::make_index_sequence<kInlineKindCount>{});
    return (this->*kTable[kind])(rest, out);
}

// ---------------------------------------------------------------- handler

// The frame of the text, event by event; top-level nodes are held, then
// decoded at their closing bracket.
class TreeHandler : public BaseHandler<TreeHandler> {
public:
    TreeHandler(Document& doc, std::string_view source)
        : doc_(doc),
          decoder_(doc.arena(), source),
          scratch_buffer_(new std::byte[kScratchBytes]),
          scratch_(scratch_buffer_.get(), kScratchBytes),
          held_(scratch_) {}

    const std::string& error() const { return decoder_.error(); }

    Step null() { return scalar(Value()); }
    Step boolean(bool b) { return scalar(Value(b)); }
    Step uint64(std::uint64_t u) { return scalar(Value(u)); }
    Step int64(std::int64_t i) { return scalar(Value(i)); }
    Step number(double d) { return scalar(Value(d)); }

    Step string(std::string_view s, bool scratch) {
        switch (state_) {
            case State::kHeld:
            case State::kNodeElements:
                held_.scalar(Value(scratch ? held_.copy(s) : s));
                return after_held();
            case State::kNodeTag:
            case State::kNodeFirst: {
                if (!decoder_.tag(Value(s), kNodeKindNames, false, kind_)) return refuse_decoded();
                state_ = state_ == State::kNodeTag ? State::kNodeObject : State::kNodeElements;
                return Step::kGo;
            }
            default: return scalar_at_start(Value(s));
        }
    }

    Step key(std::string_view k, bool scratch) {
        switch (state_) {
            case State::kHeld: held_.key(k, scratch); return Step::kGo;
            case State::kDocObject:
                if (k != "nodes") return Step::kSkip;
                if (nodes_seen_) return refuse(decoder_.duplicate_field("nodes"), Step::kRefuseAtClose);
                nodes_seen_ = true;
                state_ = State::kNodesValue;
                return Step::kGo;
            case State::kNodeObject:
                if (k == "kind") {
                    if (tagged_) return refuse(decoder_.duplicate_field("kind"), Step::kRefuseAtClose);
                    tagged_ = true;
                    state_ = State::kNodeTag;
                    return Step::kGo;
                }
                held_.key(k, scratch);
                state_ = State::kHeld;
                return Step::kGo;
            default: return Step::kGo;  // not reached: keys come only inside objects
        }
    }

    Step start_object() {
        switch (state_) {
            case State::kRoot:
                doc_is_array_ = false;
                state_ = State::kDocObject;
                return Step::kGo;
            case State::kNodes:
                tagged_ = false;
                node_is_array_ = false;
                state_ = State::kNodeObject;
                return Step::kGo;
            case State::kHeld:
            case State::kNodeElements:
                held_.start(true);
                state_ = State::kHeld;
                return Step::kGo;
            default: return scalar_at_start(Value::container(Value::Kind::kObject, nullptr, 0));
        }
    }

    Step start_array() {
        switch (state_) {
            case State::kRoot:
                doc_is_array_ = true;
                state_ = State::kDocFirst;
                return Step::kGo;
            case State::kNodesValue:
            case State::kDocFirst:
                state_ = State::kNodes;
                return Step::kGo;
            case State::kNodes:
                node_is_array_ = true;
                state_ = State::kNodeFirst;
                return Step::kGo;
            case State::kHeld:
            case State::kNodeElements:
                held_.start(false);
                state_ = State::kHeld;
                return Step::kGo;
            default: return scalar_at_start(Value::container(Value::Kind::kArray, nullptr, 0));
        }
    }

    Step end_object() {
        switch (state_) {
            case State::kHeld:
                held_.end();
                return after_held();
            case State::kDocObject:
                if (!nodes_seen_) return refuse(decoder_.missing_field("nodes"), Step::kRefuse);
                state_ = State::kDone;
                return Step::kGo;
            case State::kNodeObject: {
                if (!tagged_) return refuse(decoder_.missing_field("kind"), Step::kRefuse);
                const auto items = held_.items();
                const Rest rest{true, items.data(), nullptr, items.size(), kNone};
                return finish_node(rest);
            }
            default: return Step::kGo;
        }
    }

    Step end_array() {
        switch (state_) {
            case State::kHeld:
                held_.end();
                return after_held();
            case State::kDocFirst:
                return refuse(decoder_.invalid_length(0, count_text<Document>()), Step::kRefuse);
            case State::kNodes:
                if (doc_is_array_) {
                    state_ = State::kDocLast;
                    return Step::kLast;
                }
                state_ = State::kDocObject;
                return Step::kGo;
            case State::kDocLast:
                state_ = State::kDone;
                return Step::kGo;
            case State::kNodeFirst: return refuse(decoder_.missing_field("kind"), Step::kRefuse);
            case State::kNodeElements: {
                // The elements after the tag, as one array.
                const auto items = held_.items();
                Value* elements = held_.allocate<Value>(items.size());
                for (std::size_t i = 0; i < items.size(); ++i) elements[i] = items[i].value;
                const Rest rest{false, nullptr, elements, items.size(), kNone};
                return finish_node(rest);
            }
            default: return Step::kGo;
        }
    }

private:
    enum class State : std::uint8_t {
        kRoot,          // the Document is due
        kDocObject,     // inside the Document object
        kNodesValue,    // the value of "nodes" is due
        kDocFirst,      // the first element of the Document array is due
        kDocLast,       // the Document array must close
        kNodes,         // inside the nodes array
        kNodeObject,    // inside a top-level node object
        kNodeTag,       // the tag of a node object is due
        kNodeFirst,     // the tag of a node array is due
        kNodeElements,  // the elements after the tag of a node array
        kHeld,          // inside a held member value or element of a node
        kDone,
    };

    // Answers a refusal whose message the decoder has just recorded.
    static Step refuse(bool /*recorded*/, Step how) { return how; }
    static Step refuse_decoded() { return Step::kRefuse; }

    Step scalar(Value v) {
        switch (state_) {
            case State::kHeld:
            case State::kNodeElements:
                held_.scalar(v);
                return after_held();
            default: return scalar_at_start(v);
        }
    }

    // A scalar, or the start of a container, where the frame has no place
    // for it: the wrong type for the Document, "nodes", a node or a tag.
    Step scalar_at_start(const Value& v) {
        switch (state_) {
            case State::kRoot: return refuse(decoder_.invalid_type(v, "struct Document"), Step::kRefuse);
            case State::kNodesValue:
            case State::kDocFirst: return refuse(decoder_.invalid_type(v, "a sequence"), Step::kRefuse);
            case State::kNodes:
                return refuse(decoder_.invalid_type(v, "internally tagged enum Node"), Step::kRefuse);
            case State::kNodeTag:
            case State::kNodeFirst: return refuse(decoder_.invalid_type(v, "variant identifier"), Step::kRefuse);
            default: return Step::kGo;
        }
    }

    // After a held value is complete at the node's own level, the node takes
    // its next member or element.
    Step after_held() {
        if (held_.depth() == 0) state_ = node_is_array_ ? State::kNodeElements : State::kNodeObject;
        return Step::kGo;
    }

    // Decodes the payload of the top-level node that just closed; an error
    // points past the node and what follows it in the nodes array.
    Step finish_node(const Rest& rest) {
        state_ = State::kNodes;
        doc_.nodes.emplace_back(doc_.arena());
        if (!decoder_.node_payload(kind_, rest, doc_.nodes.back())) return Step::kRefuseAtClose;
        // The held values go; their memory returns to the scratch at once.
        held_.clear();
        scratch_.release();
        return Step::kGo;
    }

    // Held values live in scratch memory released after each top-level node;
    // a node larger than the first buffer takes further blocks from the heap.
    static constexpr std::size_t kScratchBytes = std::size_t{64} << 10;

    Document& doc_;
    Decoder decoder_;
    State state_ = State::kRoot;
    bool doc_is_array_ = false;
    bool nodes_seen_ = false;
    bool tagged_ = false;
    bool node_is_array_ = false;
    std::size_t kind_ = 0;
    std::unique_ptr<std::byte[]> scratch_buffer_;
    std::pmr::monotonic_buffer_resource scratch_;
    HeldBuilder held_;
};

// Reads `source`, which the document owns or outlives it.
Result<Document, ReadError> read_into(std::string_view text, SourceMode mode) {
    // The records of a syntax tree take about a quarter of its JSON text;
    // the first block also holds the text when the document keeps a copy.
    const std::size_t copy = mode == SourceMode::Copy ? text.size() : 0;
    Document doc(text.size() / 4 + copy);
    const std::string_view source = doc.take_source(text, mode);
    TreeHandler handler(doc, source);
    Reader reader(source);
    const Status st = reader.parse(handler);
    if (!st.ok()) return Err{read_error(source, st, handler.error())};
    return doc;
}

}  // namespace

Result<Document, ReadError> read_document(std::string_view text) {
    return read_into(text, SourceMode::Copy);
}

Result<Document, ReadError> read_document_borrowed(std::string_view text) {
    return read_into(text, SourceMode::Borrow);
}

}  // namespace qev::json
