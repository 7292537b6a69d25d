// A generic JSON value, the reference that tests and fuzz targets compare
// the library's streaming readers with: null, boolean, unsigned integer
// (below 2^64), negative integer (int64), double, string, array, object.
// The reader's number kinds are kept apart, as the syntax layer reports them.
//
// Objects are a list of members. ValueBuilder fills them as written (every
// member in text order, a repeated key kept) or sorted by key bytes with one
// member per key, the last of a repeated key winning (what parse_value
// returns, and what the JSON import reads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qev/json/reader.hpp"
#include "qev/result.hpp"

namespace qev::json {

struct Member;

class Value {
public:
    enum class Kind : std::uint8_t { kNull, kBool, kUint, kInt, kDouble, kString, kArray, kObject };
    using Array = std::vector<Value>;
    using Object = std::vector<Member>;

    // Defined below Member, which an Object needs complete.
    Value();  // null
    explicit Value(bool b);
    explicit Value(std::uint64_t u);
    explicit Value(std::int64_t i);
    explicit Value(double d);
    explicit Value(std::string s);
    explicit Value(Array a);
    explicit Value(Object o);

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool is_null() const { return kind() == Kind::kNull; }

    // Accessors of the kind at hand.
    bool boolean() const { return std::get<bool>(v_); }
    std::uint64_t uint64() const { return std::get<std::uint64_t>(v_); }
    std::int64_t int64() const { return std::get<std::int64_t>(v_); }
    double number() const { return std::get<double>(v_); }
    std::string_view string() const { return std::get<std::string>(v_); }
    const Array& array() const { return std::get<Array>(v_); }
    Array& array() { return std::get<Array>(v_); }
    const Object& object() const { return std::get<Object>(v_); }
    Object& object() { return std::get<Object>(v_); }

    // The value of the last member named `key` of an object; null when the
    // value is no object or has no such member.
    const Value* find(std::string_view key) const;

private:
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> v_;
};

struct Member {
    std::string key;
    Value value;
};

inline Value::Value() = default;
inline Value::Value(bool b) : v_(b) {}
inline Value::Value(std::uint64_t u) : v_(u) {}
inline Value::Value(std::int64_t i) : v_(i) {}
inline Value::Value(double d) : v_(d) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(Array a) : v_(std::move(a)) {}
inline Value::Value(Object o) : v_(std::move(o)) {}

// Builds a Value from reader events (a handler of Cursor::read_value).
class ValueBuilder {
public:
    enum class Keys : std::uint8_t {
        kAsWritten,  // members in text order, repeated keys kept
        kSorted,     // members sorted by key bytes; of a repeated key the last wins
    };

    explicit ValueBuilder(Keys keys = Keys::kSorted) : keys_(keys) {}

    void null() { add(Value()); }
    void boolean(bool b) { add(Value(b)); }
    void uint64(std::uint64_t u) { add(Value(u)); }
    void int64(std::int64_t i) { add(Value(i)); }
    void number(double d) { add(Value(d)); }
    void string(std::string_view s, bool) { add(Value(std::string(s))); }
    void key(std::string_view k, bool) { stack_.back().key = k; }
    void start_object() { stack_.push_back({Value(Value::Object()), {}}); }
    void end_object();
    void start_array() { stack_.push_back({Value(Value::Array()), {}}); }
    void end_array() {
        Value done = std::move(stack_.back().container);
        stack_.pop_back();
        add(std::move(done));
    }

    // The value built; the builder is then ready for the next one.
    Value take() { return std::move(root_); }

private:
    struct Frame {
        Value container;
        std::string key;  // the pending key of an object
    };

    void add(Value v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return;
        }
        Frame& top = stack_.back();
        if (top.container.kind() == Value::Kind::kArray) top.container.array().push_back(std::move(v));
        else top.container.object().push_back({std::move(top.key), std::move(v)});
    }

    Keys keys_;
    std::vector<Frame> stack_;
    Value root_;
};

// Reads a whole JSON text into a Value, members as `keys` says.
Result<Value, ReadError> parse_value(std::string_view text, ValueBuilder::Keys keys = ValueBuilder::Keys::kSorted);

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
                w.key(m.key);
                emit(m.value, w);
            }
            w.end_object();
            break;
    }
}

}  // namespace qev::json
