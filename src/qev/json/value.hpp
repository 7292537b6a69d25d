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
// Strings either own their bytes or borrow them from memory that outlives
// the value. Arrays and objects take their memory from a memory resource:
// the default one, or an arena that whoever builds many short-lived values
// (the syntax tree decoder, one top-level node at a time) releases at once.
//
// accept(handler) replays a value as reader events, so anything that takes
// events (a decoder, a writer through emit) takes a held value too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <new>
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
    using Array = std::pmr::vector<Value>;
    using Object = std::pmr::vector<Member>;

    Value() : kind_(Kind::kNull), u_(0) {}  // null
    explicit Value(bool b) : kind_(Kind::kBool), b_(b) {}
    explicit Value(std::uint64_t u) : kind_(Kind::kUint), u_(u) {}
    explicit Value(std::int64_t i) : kind_(Kind::kInt), i_(i) {}
    explicit Value(double d) : kind_(Kind::kDouble), d_(d) {}
    explicit Value(Str s) : kind_(Kind::kString), s_(std::move(s)) {}
    explicit Value(Array a) : kind_(Kind::kArray), a_(std::move(a)) {}
    explicit Value(Object o);
    Value(const Value& o);
    Value(Value&& o) noexcept;
    Value& operator=(const Value& o);
    Value& operator=(Value&& o) noexcept;
    ~Value();

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::kNull; }

    // Accessors of the kind at hand (undefined for another kind).
    bool boolean() const { return b_; }
    std::uint64_t uint64() const { return u_; }
    std::int64_t int64() const { return i_; }
    double number() const { return d_; }
    std::string_view string() const { return s_.view(); }
    const Array& array() const { return a_; }
    Array& array() { return a_; }
    const Object& object() const { return o_; }
    Object& object() { return o_; }

    // The value of the last member named `key` of an object; null when the
    // value is no object or has no such member.
    const Value* find(std::string_view key) const;

    // Replays the value as reader events (strings as living outside any
    // scratch buffer); stops at the first answer other than kGo and returns it.
    template <Handler H>
    Step accept(H& h) const;

private:
    void destroy() noexcept;
    void take(Value&& o) noexcept;

    Kind kind_;
    union {
        bool b_;
        std::uint64_t u_;
        std::int64_t i_;
        double d_;
        Str s_;
        Array a_;
        Object o_;
    };
};

struct Member {
    Str key;
    Value value;
};

inline Value::Value(Object o) : kind_(Kind::kObject), o_(std::move(o)) {}

inline Value::Value(const Value& o) : kind_(o.kind_), u_(0) {
    switch (kind_) {
        case Kind::kString: new (&s_) Str(o.s_); break;
        case Kind::kArray: new (&a_) Array(o.a_); break;
        case Kind::kObject: new (&o_) Object(o.o_); break;
        case Kind::kBool: b_ = o.b_; break;
        case Kind::kInt: i_ = o.i_; break;
        case Kind::kDouble: d_ = o.d_; break;
        default: u_ = o.u_; break;
    }
}

inline Value::Value(Value&& o) noexcept : kind_(Kind::kNull), u_(0) { take(std::move(o)); }

inline Value& Value::operator=(const Value& o) {
    if (this != &o) {
        Value copy(o);
        destroy();
        take(std::move(copy));
    }
    return *this;
}

inline Value& Value::operator=(Value&& o) noexcept {
    if (this != &o) {
        destroy();
        take(std::move(o));
    }
    return *this;
}

inline Value::~Value() { destroy(); }

inline void Value::destroy() noexcept {
    switch (kind_) {
        case Kind::kString: s_.~Str(); break;
        case Kind::kArray: a_.~Array(); break;
        case Kind::kObject: o_.~Object(); break;
        default: break;
    }
    kind_ = Kind::kNull;
    u_ = 0;
}

// Moves o's contents into this null value; o becomes null.
inline void Value::take(Value&& o) noexcept {
    kind_ = o.kind_;
    switch (kind_) {
        case Kind::kString: new (&s_) Str(std::move(o.s_)); break;
        case Kind::kArray: new (&a_) Array(std::move(o.a_)); break;
        case Kind::kObject: new (&o_) Object(std::move(o.o_)); break;
        case Kind::kBool: b_ = o.b_; break;
        case Kind::kInt: i_ = o.i_; break;
        case Kind::kDouble: d_ = o.d_; break;
        default: u_ = o.u_; break;
    }
    o.destroy();
}

// Builds Values from reader events.
class ValueBuilder : public BaseHandler<ValueBuilder> {
public:
    enum class Keys : std::uint8_t {
        kAsWritten,  // members in text order, repeated keys kept
        kSorted,     // members sorted by key bytes; of a repeated key the last wins
    };
    enum class Strings : std::uint8_t {
        kCopy,    // every string owns its bytes
        kBorrow,  // strings without escapes borrow from the input text, the others
                  // from `memory`, which must then be an arena the caller releases
    };

    // Containers take their memory from `memory`.
    explicit ValueBuilder(Keys keys = Keys::kSorted, Strings strings = Strings::kCopy,
                          std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : keys_(keys), strings_(strings), memory_(memory) {}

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
        stack_.push_back({Value(Value::Object(memory_)), Str()});
        return Step::kGo;
    }
    Step end_object();
    Step start_array() {
        stack_.push_back({Value(Value::Array(memory_)), Str()});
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
        if (strings_ == Strings::kCopy) return Str::copy(s);
        if (!scratch || s.empty()) return Str::borrow(s);
        void* p = memory_->allocate(s.size(), 1);
        std::memcpy(p, s.data(), s.size());
        return Str::borrow(std::string_view(static_cast<const char*>(p), s.size()));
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
    std::pmr::memory_resource* memory_;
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
