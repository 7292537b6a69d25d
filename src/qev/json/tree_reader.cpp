// The syntax tree decoder: JSON text -> the top-level nodes of a Document,
// one at a time, records built straight from the text.
//
// A Cursor (the pull side of the syntax layer) hands out one token at a
// time, and Decoder reads each value as the type its place in the record
// calls for, generically over the descriptions of describe.hpp: keys, order,
// required / optional / defaulted marks, record names and element counts all
// come from there. Strings without escapes are slices of the text; the
// others are written once into the arena. List elements gather on
// one stack of the call and move into the arena, at their exact count, when
// their list closes.
//
// Only what the form makes necessary is held: the members of a node or
// inline object that come before its "kind" member, whose record is not
// known yet. They are held as the offsets of their keys, read over for the
// syntax at once and decoded from the text again once the tag is known.
//
// Errors. A syntax error or the depth limit stops at once, at the cursor's
// point. Errors of the frame (the Document, "nodes", a top-level node and its
// tag, a repeated "kind" of a top-level node) stop at their own points too.
// Any other error belongs to the payload of a top-level node: it is kept, the
// node is read to its end for the syntax (which may still fail first), and
// the error points past the node, its comma and the white space after it, or
// past the closing bracket of "nodes". Decoding follows the text, so the
// first error met is the one kept, except where the record's form decides
// first: a repeated "kind" of a nested node or inline piece, or a second
// member of an enum's one-member map, replaces any error found earlier inside
// that object.
//
// Unknown members of the Document object are skipped without a depth limit;
// everything else counts towards the 127 levels, which also bound the
// decoder's recursion.
#include "qev/json/tree_reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "qev/describe.hpp"
#include "qev/json/emit.hpp"
#include "qev/json/writer.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::json {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The Document's one member, and the name its messages give it.
constexpr std::string_view kNodesKey = field_at<Document, 0>.key;
constexpr std::string_view kDocumentName = Describe<Document>::name;
static_assert(field_count<Document> == 1);

using Token = Cursor::Token;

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

// A found value as messages describe it: "null", "boolean `true`",
// "integer `3`", "floating point `1.0`", "string \"a\"", "sequence", "map".
struct Found {
    enum class Kind : std::uint8_t { kNull, kBool, kUint, kInt, kDouble, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    bool b = false;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double d = 0;
    std::string_view s;
};

std::string describe(const Found& v) {
    std::string out;
    switch (v.kind) {
        case Found::Kind::kNull: return "null";
        case Found::Kind::kBool: return v.b ? "boolean `true`" : "boolean `false`";
        case Found::Kind::kUint:
            out = "integer `";
            write_uint(out, v.u);
            out.push_back('`');
            return out;
        case Found::Kind::kInt:
            out = "integer `";
            write_int(out, v.i);
            out.push_back('`');
            return out;
        case Found::Kind::kDouble:
            out = "floating point `";
            write_double(out, v.d);
            out.push_back('`');
            return out;
        case Found::Kind::kString:
            out = "string ";
            append_quoted(out, v.s);
            return out;
        case Found::Kind::kArray: return "sequence";
        case Found::Kind::kObject: return "map";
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

// ---------------------------------------------------------------- element stack

// The elements of the lists being read, completed ones only, one list on top
// of the other (a list's elements are contiguous: a nested list closes, and
// leaves the stack, before its parent's next element is pushed). The records
// are plain values without destructors or pointers into themselves, so
// growing the stack moves them with their bytes. Large buffers are mapped and
// unmapped by the library itself (SystemAllocator).
class ElementStack {
public:
    ElementStack() = default;
    ElementStack(const ElementStack&) = delete;
    ElementStack& operator=(const ElementStack&) = delete;
    ~ElementStack() {
        if (data_) SystemAllocator<Unit>().deallocate(data_, cap_ / sizeof(Unit));
    }

    // Where a list of T starts: the top, aligned for T.
    template <class T>
    std::size_t start() const {
        return (size_ + alignof(T) - 1) & ~(alignof(T) - 1);
    }
    template <class T>
    void push(std::size_t base, T&& v) {
        static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= alignof(Unit));
        if (size_ < base) size_ = base;
        if (cap_ - size_ < sizeof(T)) grow(sizeof(T));
        new (bytes() + size_) T(std::move(v));
        size_ += sizeof(T);
    }
    // The elements of the list that started at `base`.
    template <class T>
    T* at(std::size_t base) {
        return std::launder(reinterpret_cast<T*>(bytes() + base));
    }
    template <class T>
    std::size_t count(std::size_t base) const {
        return size_ > base ? (size_ - base) / sizeof(T) : 0;
    }
    // Drops the list that started at `base` (and alignment before it).
    void pop(std::size_t mark) { size_ = mark; }
    std::size_t top() const { return size_; }

private:
    using Unit = std::max_align_t;
    std::byte* bytes() { return reinterpret_cast<std::byte*>(data_); }
    void grow(std::size_t need) {
        std::size_t cap = cap_ ? cap_ * 2 : std::size_t{16} << 10;
        while (cap - size_ < need) cap *= 2;
        SystemAllocator<Unit> alloc;
        Unit* fresh = alloc.allocate(cap / sizeof(Unit));
        if (size_) std::memcpy(static_cast<void*>(fresh), data_, size_);
        if (data_) alloc.deallocate(data_, cap_ / sizeof(Unit));
        data_ = fresh;
        cap_ = cap;
    }

    Unit* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
};

// ---------------------------------------------------------------- decoder

// The outcome of reading one value: decoded; refused (the message kept, the
// value read to its end, so the caller can go on over the syntax); or stopped
// (a syntax error, the depth limit or a refusal of the frame, in the cursor's
// status: nothing more is read).
enum class R : std::uint8_t { kOk, kFail, kStop };

// How a "kind" key is taken among the members of an object: as any key (a
// record), as the tag repeated in a nested node or inline piece (it replaces
// any error of the object), or in a top-level node (refused at once).
enum class TagKey : std::uint8_t { kNone, kNested, kTop };

// Where the top-level nodes go: one at a time to a sink, the arena given
// back after each.
struct NodesTo {
    NodeSink* sink = nullptr;
};

class Decoder {
public:
    Decoder(Arena& arena, std::string_view source) : arena_(arena), source_(source) {}

    std::string& error() { return error_; }

    R fail(std::string message) {
        error_ = std::move(message);
        return R::kFail;
    }
    R invalid_type(const Found& v, std::string_view expected) {
        return fail("invalid type: " + describe(v) + ", expected " + std::string(expected));
    }
    R invalid_value(const Found& v, std::string_view expected) {
        return fail("invalid value: " + describe(v) + ", expected " + std::string(expected));
    }
    R invalid_length(std::size_t n, std::string_view expected) {
        return fail("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
    }
    R missing_field(std::string_view key) { return fail("missing field `" + std::string(key) + "`"); }
    R duplicate_field(std::string_view key) {
        return fail("duplicate field `" + std::string(key) + "`");
    }
    template <class Names>
    R unknown_variant(std::string_view name, const Names& names) {
        return fail("unknown variant `" + std::string(name) + "`, expected " + expected_names(names));
    }
    R single_key() { return fail("invalid value: map, expected map with a single key"); }

    // Reads the value at the cursor, of token t, for a message.
    static bool found(Cursor& c, Token t, Found& f) {
        using K = Found::Kind;
        switch (t) {
            case Token::kError: return false;
            case Token::kNull: f.kind = K::kNull; return c.literal(t);
            case Token::kTrue:
            case Token::kFalse:
                f.kind = K::kBool;
                f.b = t == Token::kTrue;
                return c.literal(t);
            case Token::kNumber: {
                Cursor::Number n;
                if (!c.number(n, f.u, f.i, f.d)) return false;
                f.kind = n == Cursor::Number::kUint ? K::kUint : n == Cursor::Number::kInt ? K::kInt : K::kDouble;
                return true;
            }
            case Token::kString: {
                bool scratch;
                f.kind = K::kString;
                return c.string(f.s, scratch);
            }
            case Token::kObject: f.kind = K::kObject; return c.skip();
            case Token::kArray: f.kind = K::kArray; return c.skip();
        }
        return false;
    }
    // The value at the cursor is not of the type expected: read over it.
    R mismatch(Cursor& c, Token t, std::string_view expected) {
        Found f;
        if (!found(c, t, f)) return R::kStop;
        return invalid_type(f, expected);
    }

    // Reads over the rest of an object or array after a refusal inside it.
    static R skip_members(Cursor& c, int m, R r) {
        for (; m; m = c.next_member())
            if (!c.colon() || !c.skip()) return R::kStop;
        return c.ok() ? r : R::kStop;
    }
    // Reads over the elements from the current one on; `n` counts them.
    static R skip_elements(Cursor& c, int more, R r, std::size_t* n = nullptr) {
        for (; more; more = c.next_element()) {
            if (!c.skip()) return R::kStop;
            if (n) ++*n;
        }
        return c.ok() ? r : R::kStop;
    }

    // ---- values

    template <class T>
    R decode(Cursor& c, T& out) {
        const Token t = c.peek();
        if (t == Token::kError) return R::kStop;
        return value(c, t, out);
    }

    template <class T>
    R value(Cursor& c, Token t, T& out);

    // ---- records

    // The value of field `fd` of `out`. A member of a rare block is read
    // aside and stored only when it is not empty, so that a record without
    // such members has no block.
    template <class FD, class T>
    R decode_field(Cursor& c, const FD& fd, T& out) {
        if constexpr (FD::kRare) {
            typename FD::Member m{};
            const R r = decode(c, m);
            if (r == R::kOk) store(fd, out, arena_, std::move(m));
            return r;
        } else {
            return decode(c, out.*(fd.ptr));
        }
    }

    // A record in the object form, from member m on (after enter_object and
    // first_member, or after the tag of a node or inline piece), with the
    // members held from `held_from` on read first.
    template <class T>
    R record_members(Cursor& c, int m, std::size_t held_from, TagKey tag, T& out) {
        static_assert(field_count<T> <= 32);
        std::uint32_t seen = 0;
        R r = walk_members<repeats_kind_key<T>()>(c, m, held_from, tag,
                                                  [&](Cursor& mc, std::string_view key, R so_far) {
            if (so_far != R::kOk) return mc.skip() ? so_far : R::kStop;
            return field_member(mc, key, seen, out);
        });
        if (r != R::kOk) return r;
        for_each_field_index<T>([&]<std::size_t I>() {
            constexpr const auto& fd = field_at<T, I>;
            using M = typename std::remove_cvref_t<decltype(fd)>::Member;
            if (r != R::kOk || (seen & (std::uint32_t{1} << I))) return;
            if (fd.defaulted() || is_optional<M>) return;  // absent, or its default
            r = missing_field(fd.key);
        });
        return r;
    }

    // A record in the array form: one element per field in declaration
    // order, from the current element (`more`) on; a short array leaves
    // trailing defaulted fields at their defaults.
    template <class T>
    R record_elements(Cursor& c, int more, T& out) {
        R r = R::kOk;
        for_each_field_index<T>([&]<std::size_t I>() {
            constexpr const auto& fd = field_at<T, I>;
            if (r != R::kOk) return;
            if (more) {
                r = decode_field(c, fd, out);
                if (r == R::kOk) {
                    more = c.next_element();
                    if (!more && !c.ok()) r = R::kStop;
                }
            } else if (!fd.defaulted()) {
                r = invalid_length(I, count_text<T>());
            }
        });
        if (r == R::kStop) return r;
        if (r == R::kFail) return skip_elements(c, more ? c.next_element() : 0, r);
        if (!more) return r;
        std::size_t n = field_count<T>;
        if (skip_elements(c, more, r, &n) == R::kStop) return R::kStop;
        return invalid_length(n, elements_in_sequence(field_count<T>));
    }

    // ---- the frame: Document, nodes, top-level nodes

    R document(Cursor& c, NodesTo& out);

private:
    // Calls on_member(cursor, key, outcome so far) for each member of an
    // object: first those held from `held_from` on (read again from the
    // text), then the live ones from m on. on_member reads the member's value
    // (or reads over it) and returns the new outcome. A "kind" key counts as
    // `tag` says; once a nested one was repeated, the members after it are
    // only read over. A record with a "kind" field of its own (kKindField)
    // takes the "kind" member that follows the tag as that field, in the
    // layout that the writer gives it: the tag first, then the field.
    template <bool kKindField = false, class F>
    R walk_members(Cursor& c, int m, std::size_t held_from, TagKey tag, F&& on_member) {
        R r = R::kOk;
        const std::size_t held_to = held_.size();
        for (std::size_t i = held_from; i < held_to; ++i) {
            Cursor again(source_, held_[i], c.depth());
            if (!again.key_here() || !again.colon()) throw std::logic_error("held member not read again");
            r = on_member(again, again.key(), r);
            if (r == R::kStop) throw std::logic_error("held member not read again");
        }
        bool repeated_tag = false;
        // The tag stood first: nothing was held before it.
        bool kind_field_free = kKindField && held_from == held_to;
        for (; m; m = c.next_member()) {
            if (tag != TagKey::kNone && c.key() == kTagKey && kind_field_free) {
                kind_field_free = false;
            } else if (tag != TagKey::kNone && c.key() == kTagKey) {
                if (tag == TagKey::kTop) {
                    duplicate_field(kTagKey);
                    c.refuse(c.close_point(false));
                    return R::kStop;
                }
                if (!repeated_tag) r = duplicate_field(kTagKey);
                repeated_tag = true;
                if (!c.colon() || !c.skip()) return R::kStop;
                continue;
            }
            if (!c.colon()) return R::kStop;
            if (repeated_tag) {
                if (!c.skip()) return R::kStop;
                continue;
            }
            r = on_member(c, c.key(), r);
            if (r == R::kStop) return r;
        }
        return c.ok() ? r : R::kStop;
    }

    // One member of a record: the field its key names, decoded; a repeated
    // field refused; an unknown key read over.
    template <class T>
    R field_member(Cursor& c, std::string_view key, std::uint32_t& seen, T& out) {
        R r = R::kOk;
        bool matched = false;
        for_each_field_index<T>([&]<std::size_t I>() {
            constexpr const auto& fd = field_at<T, I>;
            if (matched || key != fd.key) return;
            matched = true;
            if (seen & (std::uint32_t{1} << I)) {
                r = duplicate_field(key);
                if (!c.skip()) r = R::kStop;
                return;
            }
            seen |= std::uint32_t{1} << I;
            using M = typename std::remove_cvref_t<decltype(fd)>::Member;
            if constexpr (std::is_same_v<M, Opt<double>>) {
                // The writer leaves such a member out when it is absent and
                // writes null for a value that JSON has no number for (an
                // infinity or NaN): refused, as it cannot be read back.
                if (fd.omit_if_absent() && c.peek() == Token::kNull) {
                    r = mismatch(c, Token::kNull, "f64");
                    return;
                }
            }
            r = decode_field(c, fd, out);
        });
        if (!matched && !c.skip()) return R::kStop;
        return r;
    }

    // A map that must hold exactly one member (an enum variant with its
    // value, or the rest of a Spawn node): on_only(cursor, key) reads the
    // first member; a second one, or none, is refused.
    template <class F>
    R single_member(Cursor& c, int m, std::size_t held_from, TagKey tag, F&& on_only) {
        std::size_t count = 0;
        R r = walk_members(c, m, held_from, tag, [&](Cursor& mc, std::string_view key, R so_far) {
            ++count;
            if (count == 1) return on_only(mc, key);
            if (!mc.skip()) return R::kStop;
            return count == 2 ? single_key() : so_far;
        });
        if (r == R::kOk && count == 0) r = single_key();
        return r;
    }

    // The value of a unit variant's member: null or an empty object.
    R unit_value(Cursor& c) {
        const Token t = c.peek();
        if (t == Token::kNull) return c.literal(t) ? R::kOk : R::kStop;
        if (t == Token::kObject) {
            if (!c.enter_object()) return R::kStop;
            const int m = c.first_member();
            if (!m) return c.ok() ? R::kOk : R::kStop;
            Found f;
            f.kind = Found::Kind::kObject;
            return skip_members(c, m, invalid_type(f, "unit"));
        }
        return mismatch(c, t, "unit");
    }

    // A value enum without payload (TaskKind, Priority, Spawn): its name, or
    // the map of one member named so.
    template <class E>
    R unit_enum(Cursor& c, Token t, E& out) {
        if (t == Token::kString) {
            std::string_view s;
            bool scratch;
            if (!c.string(s, scratch)) return R::kStop;
            return unit_name(s, out);
        }
        if (t == Token::kObject) {
            if (!c.enter_object()) return R::kStop;
            const int m = c.first_member();
            return unit_members(c, m, held_.size(), TagKey::kNone, out);
        }
        return mismatch(c, t, "string or map");
    }
    template <class E>
    R unit_name(std::string_view s, E& out) {
        constexpr const auto& names = *enum_names<E>();
        const std::size_t i = find_name(names, s);
        if (i == kNone) return unknown_variant(s, names);
        out = static_cast<E>(i);
        return R::kOk;
    }
    template <class E>
    R unit_members(Cursor& c, int m, std::size_t held_from, TagKey tag, E& out) {
        return single_member(c, m, held_from, tag, [&](Cursor& mc, std::string_view key) {
            if (unit_name(key, out) != R::kOk) return mc.skip() ? R::kFail : R::kStop;
            return unit_value(mc);
        });
    }

    // A variant enum (TaskPrefix, VarValue, FieldDefault).
    template <class T>
    R variant_enum(Cursor& c, Token t, T& out) {
        if (t == Token::kString) {
            std::string_view s;
            bool scratch;
            if (!c.string(s, scratch)) return R::kStop;
            const std::size_t i = find_name(T::names, s);
            if (i == kNone) return unknown_variant(s, T::names);
            return with_alternative<T>(i, [&]<std::size_t I>() {
                using A = std::variant_alternative_t<I, decltype(out.v)>;
                if constexpr (std::is_same_v<A, std::monostate>) {
                    out.v.template emplace<I>();
                    return R::kOk;
                } else {
                    return fail("invalid type: unit variant, expected newtype variant");
                }
            });
        }
        if (t != Token::kObject) return mismatch(c, t, "string or map");
        if (!c.enter_object()) return R::kStop;
        const int m = c.first_member();
        return single_member(c, m, held_.size(), TagKey::kNone, [&](Cursor& mc, std::string_view key) {
            const std::size_t i = find_name(T::names, key);
            if (i == kNone) {
                unknown_variant(key, T::names);
                return mc.skip() ? R::kFail : R::kStop;
            }
            return with_alternative<T>(i, [&]<std::size_t I>() {
                using A = std::variant_alternative_t<I, decltype(out.v)>;
                if constexpr (std::is_same_v<A, std::monostate>) {
                    const R r = unit_value(mc);
                    if (r == R::kOk) out.v.template emplace<I>();
                    return r;
                } else {
                    return decode(mc, out.v.template emplace<I>());
                }
            });
        });
    }

    // Calls f.template operator()<I>() for the runtime alternative index i.
    template <class T, class F>
    static R with_alternative(std::size_t i, F&& f) {
        constexpr std::size_t n = std::variant_size_v<decltype(T::v)>;
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            R r = R::kOk;
            ((i == I ? (r = f.template operator()<I>(), 0) : 0), ...);
            return r;
        }(std::make_index_sequence<n>{});
    }

    // A list: its elements gather on the element stack, then move into the
    // arena at their count.
    template <class L>
    R list(Cursor& c, Token t, L& out) {
        using E = ListElement<L>;
        if (t != Token::kArray) return mismatch(c, t, "a sequence");
        if (!c.enter_array()) return R::kStop;
        const std::size_t mark = stack_.top();
        const std::size_t base = stack_.template start<E>();
        for (int more = c.first_element(); more; more = c.next_element()) {
            E e{};
            R r;
            if constexpr (is_pair_list<L>) r = pair(c, e);
            else r = decode(c, e);
            if (r != R::kOk) {
                stack_.pop(mark);
                return r == R::kStop ? r : skip_elements(c, c.next_element(), r);
            }
            stack_.push(base, std::move(e));
        }
        if (!c.ok()) return R::kStop;
        const std::size_t n = stack_.template count<E>(base);
        E* items = stack_.template at<E>(base);
        out.reserve(arena_, n);
        for (std::size_t i = 0; i < n; ++i) out.emplace_back(arena_, std::move(items[i]));
        stack_.pop(mark);
        return R::kOk;
    }

    // A pair of a pair list: an array of exactly two strings.
    template <class P>
    R pair(Cursor& c, P& out) {
        const Token t = c.peek();
        if (t == Token::kError) return R::kStop;
        if (t != Token::kArray) return mismatch(c, t, "a tuple of size 2");
        if (!c.enter_array()) return R::kStop;
        int more = c.first_element();
        if (!more) return c.ok() ? invalid_length(0, "a tuple of size 2") : R::kStop;
        R r = decode(c, out.first);
        if (r != R::kOk) return r == R::kStop ? r : skip_elements(c, c.next_element(), r);
        more = c.next_element();
        if (!more) return c.ok() ? invalid_length(1, "a tuple of size 2") : R::kStop;
        r = decode(c, out.second);
        if (r != R::kOk) return r == R::kStop ? r : skip_elements(c, c.next_element(), r);
        more = c.next_element();
        if (!more) return c.ok() ? R::kOk : R::kStop;
        std::size_t n = 2;
        if (skip_elements(c, more, R::kOk, &n) == R::kStop) return R::kStop;
        return invalid_length(n, elements_in_sequence(2));
    }

    // ---- nested nodes and inline pieces

    // A tag: a kind name, or (for nested nodes and inline pieces) an index.
    template <class Names>
    R tag(Cursor& c, const Names& names, std::size_t& kind) {
        const Token t = c.peek();
        if (t == Token::kString) {
            std::string_view s;
            bool scratch;
            if (!c.string(s, scratch)) return R::kStop;
            kind = find_name(names, s);
            return kind != kNone ? R::kOk : unknown_variant(s, names);
        }
        if (t == Token::kNumber) {
            Found f;
            if (!found(c, t, f)) return R::kStop;
            if (f.kind != Found::Kind::kUint) return invalid_type(f, "variant identifier");
            if (f.u < names.size()) {
                kind = static_cast<std::size_t>(f.u);
                return R::kOk;
            }
            return invalid_value(f, "variant index 0 <= i < " + std::to_string(names.size()));
        }
        if (t == Token::kError) return R::kStop;
        return mismatch(c, t, "variant identifier");
    }

    // Reads an object's members up to its "kind" key, holding the key offsets
    // of those before it; `m` ends as the cursor's member state at "kind" (0:
    // the object closed without one). False when the reader stopped.
    bool hold_until_kind(Cursor& c, int& m) {
        for (m = c.first_member(); m && c.key() != kTagKey; m = c.next_member()) {
            held_.push_back(c.key_offset());
            if (!c.colon() || !c.skip()) return false;
        }
        return c.ok();
    }

    // A nested node or an inline piece: object or array, tag, then payload.
    // Members before the tag are held until the tag is known.
    template <class Out>
    R tagged(Cursor& c, Token t, Out& out) {
        constexpr bool is_node = std::is_same_v<Out, Node>;
        const auto& names = []() -> const auto& {
            if constexpr (is_node) return kNodeKindNames;
            else return Inline::names;
        }();
        std::size_t kind = 0;
        if (t == Token::kObject) {
            if (!c.enter_object()) return R::kStop;
            const std::size_t base = held_.size();
            int m = 0;
            if (!hold_until_kind(c, m)) return R::kStop;
            if (!m) {
                held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(base), held_.end());
                return missing_field(kTagKey);
            }
            if (!c.colon()) return R::kStop;
            R r = tag(c, names, kind);
            if (r != R::kOk) {
                held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(base), held_.end());
                return r == R::kStop ? r : skip_members(c, c.next_member(), r);
            }
            m = c.next_member();
            if (!m && !c.ok()) return R::kStop;
            r = payload_members(kind, c, m, base, TagKey::kNested, out);
            held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(base), held_.end());
            return r;
        }
        if (t == Token::kArray) {
            if (!c.enter_array()) return R::kStop;
            int more = c.first_element();
            if (!more) return missing_field(kTagKey);
            R r = tag(c, names, kind);
            if (r != R::kOk) return r == R::kStop ? r : skip_elements(c, c.next_element(), r);
            more = c.next_element();
            if (!more && !c.ok()) return R::kStop;
            return payload_elements(kind, c, more, out);
        }
        return mismatch(c, t, is_node ? "internally tagged enum Node" : "internally tagged enum Inline");
    }

    // The payload of node or inline kind `kind` from the members after the
    // tag (and those held before it), or from the elements after it.
    template <class Out>
    R payload_members(std::size_t kind, Cursor& c, int m, std::size_t held_from, TagKey tag, Out& out) {
        using Fn = R (Decoder::*)(Cursor&, int, std::size_t, TagKey, Out&);
        static constexpr auto kTable = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<Fn, sizeof...(I)>{&Decoder::kind_members<I>...};
        }(std::make_index_sequence<std::is_same_v<Out, Node> ? kNodeKindCount : kInlineKindCount>{});
        return (this->*kTable[kind])(c, m, held_from, tag, out);
    }
    template <class Out>
    R payload_elements(std::size_t kind, Cursor& c, int more, Out& out) {
        using Fn = R (Decoder::*)(Cursor&, int, Out&);
        static constexpr auto kTable = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<Fn, sizeof...(I)>{&Decoder::kind_elements<I>...};
        }(std::make_index_sequence<std::is_same_v<Out, Node> ? kNodeKindCount : kInlineKindCount>{});
        return (this->*kTable[kind])(c, more, out);
    }

    template <std::size_t I, class Out>
    R kind_members(Cursor& c, int m, std::size_t held_from, TagKey tag, Out& out) {
        if constexpr (std::is_same_v<Out, Inline>) {
            using A = std::variant_alternative_t<I, decltype(out.v)>;
            if constexpr (requires(A a) { a.get(); }) {  // a boxed piece
                std::remove_cvref_t<decltype(*A().get())> payload{};
                const R r = record_members(c, m, held_from, tag, payload);
                if (r == R::kOk) out.v.template emplace<I>(arena_, std::move(payload));
                return r;
            } else {
                return record_members(c, m, held_from, tag, out.v.template emplace<I>());
            }
        } else {
            using P = NodePayload<I>;
            P payload{};
            R r;
            if constexpr (std::is_same_v<P, Divider>) {
                // Every member beside the tag is ignored.
                r = walk_members(c, m, held_from, tag, [](Cursor& mc, std::string_view, R so_far) {
                    return mc.skip() ? so_far : R::kStop;
                });
            } else if constexpr (std::is_same_v<P, Spawn>) {
                r = unit_members(c, m, held_from, tag, payload);
            } else {
                r = record_members(c, m, held_from, tag, payload);
            }
            if (r == R::kOk) out = Node(arena_, std::move(payload));
            return r;
        }
    }
    template <std::size_t I, class Out>
    R kind_elements(Cursor& c, int more, Out& out) {
        if constexpr (std::is_same_v<Out, Inline>) {
            using A = std::variant_alternative_t<I, decltype(out.v)>;
            if constexpr (requires(A a) { a.get(); }) {  // a boxed piece
                std::remove_cvref_t<decltype(*A().get())> payload{};
                const R r = record_elements(c, more, payload);
                if (r == R::kOk) out.v.template emplace<I>(arena_, std::move(payload));
                return r;
            } else {
                return record_elements(c, more, out.v.template emplace<I>());
            }
        } else {
            using P = NodePayload<I>;
            P payload{};
            R r;
            if constexpr (std::is_same_v<P, Divider>) {
                std::size_t n = 0;
                r = skip_elements(c, more, R::kOk, &n);
                if (r == R::kOk && n > 0) r = invalid_length(n, elements_in_sequence(0));
            } else if constexpr (std::is_same_v<P, Spawn>) {
                r = skip_elements(c, more, fail("invalid type: sequence, expected string or map"));
            } else {
                r = record_elements(c, more, payload);
            }
            if (r == R::kOk) out = Node(arena_, std::move(payload));
            return r;
        }
    }

    // ---- the frame

    // A value of the frame that is not of the type expected: refused where
    // it stands (past a scalar, before a bracket), its contents unread.
    R refuse_found(Cursor& c, Token t, std::string_view expected) {
        Found f;
        if (t == Token::kObject || t == Token::kArray) {
            f.kind = t == Token::kObject ? Found::Kind::kObject : Found::Kind::kArray;
        } else if (!found(c, t, f)) {
            return R::kStop;
        }
        invalid_type(f, expected);
        c.refuse(c.offset());
        return R::kStop;
    }
    R refuse(Cursor& c, R /*recorded*/) {
        c.refuse(c.offset());
        return R::kStop;
    }
    R nodes(Cursor& c, NodesTo& out);
    R top_node(Cursor& c, Node& out);
    // The tag of a top-level node: a kind name, refused where it stands.
    R top_tag(Cursor& c, std::size_t& kind) {
        const Token t = c.peek();
        if (t == Token::kError) return R::kStop;
        if (t != Token::kString) return refuse_found(c, t, "variant identifier");
        std::string_view s;
        bool scratch;
        if (!c.string(s, scratch)) return R::kStop;
        kind = find_name(kNodeKindNames, s);
        if (kind == kNone) return refuse(c, unknown_variant(s, kNodeKindNames));
        return R::kOk;
    }

    Arena& arena_;
    std::string_view source_;
    std::string error_;
    // Key offsets of the members held before their object's tag, one run per
    // open node or inline object.
    std::vector<std::size_t> held_;
    ElementStack stack_;
};

template <class T>
R Decoder::value(Cursor& c, Token t, T& out) {
    if constexpr (is_text<T>) {
        if (t != Token::kString) return mismatch(c, t, "a string");
        std::string_view s;
        bool scratch;
        if (!c.string(s, scratch)) return R::kStop;
        out = scratch ? Text::copy(arena_, s) : Text::slice(s);
        return R::kOk;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (t != Token::kTrue && t != Token::kFalse) return mismatch(c, t, "a boolean");
        out = t == Token::kTrue;
        return c.literal(t) ? R::kOk : R::kStop;
    } else if constexpr (std::is_same_v<T, double>) {
        if (t != Token::kNumber) return mismatch(c, t, "f64");
        Found f;
        if (!found(c, t, f)) return R::kStop;
        out = f.kind == Found::Kind::kUint  ? static_cast<double>(f.u)
              : f.kind == Found::Kind::kInt ? static_cast<double>(f.i)
                                            : f.d;
        return R::kOk;
    } else if constexpr (std::is_integral_v<T>) {
        constexpr std::string_view name = std::is_same_v<T, std::uint8_t>    ? "u8"
                                          : std::is_same_v<T, std::uint32_t> ? "u32"
                                          : std::is_same_v<T, std::int8_t>   ? "i8"
                                                                             : "i64";
        static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint32_t> ||
                      std::is_same_v<T, std::int8_t> || std::is_same_v<T, std::int64_t>);
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        constexpr auto kMin = static_cast<std::int64_t>(std::numeric_limits<T>::min());
        if (t != Token::kNumber) return mismatch(c, t, name);
        Found f;
        if (!found(c, t, f)) return R::kStop;
        if (f.kind == Found::Kind::kUint) {
            if (f.u > kMax) return invalid_value(f, name);
            out = static_cast<T>(f.u);
            return R::kOk;
        }
        if (f.kind == Found::Kind::kInt) {
            if (f.i < kMin) return invalid_value(f, name);
            out = static_cast<T>(f.i);
            return R::kOk;
        }
        return invalid_type(f, name);
    } else if constexpr (NamedEnum<T>) {
        return unit_enum(c, t, out);
    } else if constexpr (is_optional<T>) {
        if (t == Token::kNull) {
            out.reset();
            return c.literal(t) ? R::kOk : R::kStop;
        }
        return value(c, t, out.emplace());
    } else if constexpr (is_list<T>) {
        return list(c, t, out);
    } else if constexpr (std::is_same_v<T, Node> || std::is_same_v<T, Inline>) {
        return tagged(c, t, out);
    } else if constexpr (NamedVariant<T>) {
        return variant_enum(c, t, out);
    } else {
        static_assert(Described<T>, "no JSON form for this type");
        if (t == Token::kObject) {
            if (!c.enter_object()) return R::kStop;
            const int m = c.first_member();
            return record_members(c, m, held_.size(), TagKey::kNone, out);
        }
        if (t == Token::kArray) {
            if (!c.enter_array()) return R::kStop;
            return record_elements(c, c.first_element(), out);
        }
        return mismatch(c, t, Describe<T>::name);
    }
}

// The Document: an object with "nodes" (other members skipped without a
// depth limit), or an array of exactly one element, the nodes.
R Decoder::document(Cursor& c, NodesTo& doc) {
    const Token t = c.peek();
    if (t == Token::kObject) {
        if (!c.enter_object()) return R::kStop;
        bool seen = false;
        for (int m = c.first_member(); m; m = c.next_member()) {
            if (c.key() != kNodesKey) {
                if (!c.colon() || !c.skip(true)) return R::kStop;
                continue;
            }
            if (seen) {
                duplicate_field(kNodesKey);
                c.refuse(c.close_point(false));
                return R::kStop;
            }
            seen = true;
            if (!c.colon() || nodes(c, doc) != R::kOk) return R::kStop;
        }
        if (!c.ok()) return R::kStop;
        if (!seen) return refuse(c, missing_field(kNodesKey));
    } else if (t == Token::kArray) {
        if (!c.enter_array()) return R::kStop;
        if (!c.first_element()) return refuse(c, invalid_length(0, count_text<Document>()));
        if (nodes(c, doc) != R::kOk || !c.close_last_element()) return R::kStop;
    } else {
        if (t == Token::kError) return R::kStop;
        return refuse_found(c, t, kDocumentName);
    }
    return c.finish() ? R::kOk : R::kStop;
}

// The array of top-level nodes, each decoded before the next is read.
R Decoder::nodes(Cursor& c, NodesTo& out) {
    const Token t = c.peek();
    if (t == Token::kError) return R::kStop;
    if (t != Token::kArray) return refuse_found(c, t, "a sequence");
    if (!c.enter_array()) return R::kStop;
    const Arena::Mark empty = arena_.mark();
    for (int more = c.first_element(); more; more = c.next_element()) {
#if defined(QEV_CHECKED) && QEV_CHECKED
        // The node itself lies in the arena too, so that a reference the
        // sink keeps to it is retired with its records.
        Node& node = *new (arena_.allocate_array<Node>(1)) Node();
#else
        Node node;
#endif
        if (top_node(c, node) != R::kOk) return R::kStop;
        out.sink->node(node);
        // A node is the sink's for its callback only: its memory is retired.
        arena_.retire(empty);
    }
    return c.ok() ? R::kOk : R::kStop;
}

// A top-level node: its tag is decoded (and refused) where it stands; an
// error of its payload is reported past the node and what follows it.
R Decoder::top_node(Cursor& c, Node& out) {
    const Token t = c.peek();
    std::size_t kind = 0;
    R r;
    if (t == Token::kObject) {
        if (!c.enter_object()) return R::kStop;
        const std::size_t base = held_.size();
        int m = 0;
        if (!hold_until_kind(c, m)) return R::kStop;
        if (!m) return refuse(c, missing_field(kTagKey));
        if (!c.colon() || top_tag(c, kind) != R::kOk) return R::kStop;
        m = c.next_member();
        if (!m && !c.ok()) return R::kStop;
        r = payload_members(kind, c, m, base, TagKey::kTop, out);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(base), held_.end());
    } else if (t == Token::kArray) {
        if (!c.enter_array()) return R::kStop;
        if (!c.first_element()) return refuse(c, missing_field(kTagKey));
        if (top_tag(c, kind) != R::kOk) return R::kStop;
        const int more = c.next_element();
        if (!more && !c.ok()) return R::kStop;
        r = payload_elements(kind, c, more, out);
    } else {
        if (t == Token::kError) return R::kStop;
        return refuse_found(c, t, "internally tagged enum Node");
    }
    if (r == R::kFail) c.refuse(c.close_point(true));
    return r == R::kOk ? r : R::kStop;
}

}  // namespace

std::optional<ReadError> read_nodes(std::string_view text, NodeSink& sink) {
    Arena arena;
    Decoder decoder(arena, text);
    Cursor cursor(text);
    NodesTo out{&sink};
    if (decoder.document(cursor, out) == R::kOk) return std::nullopt;
    if (cursor.ok()) throw std::logic_error("JSON tree reader stopped without an error");
    return read_error(text, cursor.status(), decoder.error());
}

}  // namespace qev::json
