// A small generic JSON value: null, boolean, unsigned integer (below 2^64),
// negative integer (int64), double, string, array, object. The reader's
// number kinds are kept apart, as the syntax layer reports them.
//
// Objects are a list of members. How a ValueBuilder fills them is its
// choice: as written (every member in text order, a repeated key kept, which
// is what the syntax tree decoder holds), or sorted by key bytes with one
// member per key, the last of a repeated key winning (what parse_value
// returns, and what the JSON import reads).
//
// Strings either own their bytes or borrow them from a text that outlives
// the value (a builder borrows only when told to, and only strings without
// escapes, which point into the input).
//
// accept(handler) replays a value as reader events, so anything that takes
// events (a decoder, a writer through emit) takes a held value too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qev/json/reader.hpp"
#include "qev/result.hpp"

namespace qev::json {

// A string that owns its bytes or borrows them.
class Str {
public:
    Str() = default;
    static Str borrow(std::string_view s) { return Str(s.data(), s.size(), false); }
    static Str copy(std::string_view s) {
        if (s.empty()) return Str();
        char* p = new char[s.size()];
        std::memcpy(p, s.data(), s.size());
        return Str(p, s.size(), true);
    }

    Str(const Str& o) : p_(o.p_), n_(o.n_) {
        if (o.owned_) *this = copy(o.view());
    }
    Str(Str&& o) noexcept : p_(o.p_), n_(o.n_), owned_(o.owned_) { o.release(); }
    Str& operator=(const Str& o) {
        if (this != &o) *this = Str(o);
        return *this;
    }
    Str& operator=(Str&& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        std::swap(owned_, o.owned_);
        return *this;
    }
    ~Str() {
        if (owned_) delete[] p_;
    }

    std::string_view view() const { return {p_, n_}; }
    operator std::string_view() const { return view(); }
    bool owned() const { return owned_; }

private:
    Str(const char* p, std::size_t n, bool owned) : p_(p), n_(n), owned_(owned) {}
    void release() {
        p_ = "";
        n_ = 0;
        owned_ = false;
    }

    const char* p_ = "";
    std::size_t n_ = 0;
    bool owned_ = false;
};

struct Member;

class Value {
public:
    enum class Kind : std::uint8_t { kNull, kBool, kUint, kInt, kDouble, kString, kArray, kObject };
    using Array = std::vector<Value>;
    using Object = std::vector<Member>;

    Value() = default;  // null
    explicit Value(bool b) : v_(b) {}
    explicit Value(std::uint64_t u) : v_(u) {}
    explicit Value(std::int64_t i) : v_(i) {}
    explicit Value(double d) : v_(d) {}
    explicit Value(Str s) : v_(std::move(s)) {}
    explicit Value(Array a) : v_(std::move(a)) {}
    explicit Value(Object o) : v_(std::move(o)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool is_null() const { return kind() == Kind::kNull; }

    // Accessors of the kind at hand (undefined for another kind).
    bool boolean() const { return *std::get_if<bool>(&v_); }
    std::uint64_t uint64() const { return *std::get_if<std::uint64_t>(&v_); }
    std::int64_t int64() const { return *std::get_if<std::int64_t>(&v_); }
    double number() const { return *std::get_if<double>(&v_); }
    std::string_view string() const { return std::get_if<Str>(&v_)->view(); }
    const Array& array() const { return *std::get_if<Array>(&v_); }
    Array& array() { return *std::get_if<Array>(&v_); }
    const Object& object() const { return *std::get_if<Object>(&v_); }
    Object& object() { return *std::get_if<Object>(&v_); }

    // The value of the last member named `key` of an object; null when the
    // value is no object or has no such member.
    const Value* find(std::string_view key) const;

    // Replays the value as reader events (strings as living outside any
    // scratch buffer); stops at the first answer other than kGo and returns it.
    template <Handler H>
    Step accept(H& h) const;

private:
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, Str, Array, Object> v_;
};

struct Member {
    Str key;
    Value value;
};

// Builds Values from reader events.
class ValueBuilder : public BaseHandler<ValueBuilder> {
public:
    enum class Keys : std::uint8_t {
        kAsWritten,  // members in text order, repeated keys kept
        kSorted,     // members sorted by key bytes; of a repeated key the last wins
    };
    enum class Strings : std::uint8_t {
        kCopy,    // every string owns its bytes
        kBorrow,  // strings without escapes borrow from the input text
    };

    explicit ValueBuilder(Keys keys = Keys::kSorted, Strings strings = Strings::kCopy)
        : keys_(keys), strings_(strings) {}

    Step null() { return add(Value()); }
    Step boolean(bool b) { return add(Value(b)); }
    Step uint64(std::uint64_t u) { return add(Value(u)); }
    Step int64(std::int64_t i) { return add(Value(i)); }
    Step number(double d) { return add(Value(d)); }
    Step string(std::string_view s, bool scratch) { return add(Value(make(s, scratch))); }
    Step key(std::string_view k, bool scratch) {
        stack_.back().key = make(k, scratch);
        return Step::kGo;
    }
    Step start_object() {
        stack_.push_back({Value(Value::Object{}), Str()});
        return Step::kGo;
    }
    Step end_object();
    Step start_array() {
        stack_.push_back({Value(Value::Array{}), Str()});
        return Step::kGo;
    }
    Step end_array() {
        Value done = std::move(stack_.back().container);
        stack_.pop_back();
        return add(std::move(done));
    }

    // True once a whole value has been built; take() hands it over and
    // makes the builder ready for the next value.
    bool done() const { return done_; }
    Value take() {
        done_ = false;
        return std::move(root_);
    }
    // Open containers of the value being built.
    std::size_t depth() const { return stack_.size(); }

private:
    struct Frame {
        Value container;
        Str key;  // the pending key of an object
    };

    Str make(std::string_view s, bool scratch) const {
        return strings_ == Strings::kBorrow && !scratch ? Str::borrow(s) : Str::copy(s);
    }
    Step add(Value v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            done_ = true;
            return Step::kGo;
        }
        Frame& top = stack_.back();
        if (top.container.kind() == Value::Kind::kArray) top.container.array().push_back(std::move(v));
        else top.container.object().push_back({std::move(top.key), std::move(v)});
        return Step::kGo;
    }

    Keys keys_;
    Strings strings_;
    std::vector<Frame> stack_;
    Value root_;
    bool done_ = false;
};

// Reads a whole JSON text (RFC 8259, at most 127 levels) into a Value:
// objects sorted by key, the last of a repeated key winning, strings owned.
Result<Value, ReadError> parse_value(std::string_view text);

// ---------------------------------------------------------------- accept

template <Handler H>
Step Value::accept(H& h) const {
    switch (kind()) {
        case Kind::kNull: return h.null();
        case Kind::kBool: return h.boolean(boolean());
        case Kind::kUint: return h.uint64(uint64());
        case Kind::kInt: return h.int64(int64());
        case Kind::kDouble: return h.number(number());
        case Kind::kString: return h.string(string(), false);
        case Kind::kArray: {
            Step s = h.start_array();
            if (s != Step::kGo) return s;
            for (const Value& e : array()) {
                s = e.accept(h);
                if (s != Step::kGo) return s;
            }
            return h.end_array();
        }
        case Kind::kObject: {
            Step s = h.start_object();
            if (s != Step::kGo) return s;
            for (const Member& m : object()) {
                s = h.key(m.key.view(), false);
                if (s != Step::kGo) return s;
                s = m.value.accept(h);
                if (s != Step::kGo) return s;
            }
            return h.end_object();
        }
    }
    return Step::kGo;
}

// Writes a value through a Writer (pretty or compact), members in the order
// the value holds them.
template <class W>
void emit(const Value& v, W& w) {
    switch (v.kind()) {
        case Value::Kind::kNull: w.null(); break;
        case Value::Kind::kBool: w.boolean(v.boolean()); break;
        case Value::Kind::kUint: w.uint64(v.uint64()); break;
        case Value::Kind::kInt: w.int64(v.int64()); break;
        case Value::Kind::kDouble: w.number(v.number()); break;
        case Value::Kind::kString: w.string(v.string()); break;
        case Value::Kind::kArray:
            w.start_array();
            for (const Value& e : v.array()) emit(e, w);
            w.end_array();
            break;
        case Value::Kind::kObject:
            w.start_object();
            for (const Member& m : v.object()) {
                w.key(m.key.view());
                emit(m.value, w);
            }
            w.end_object();
            break;
    }
}

}  // namespace qev::json
