// JSON text writing in layers.
//
// Scalars: write_string (quoting and escaping through a 256-entry table),
// write_double (the shortest digits in this library's number text),
// write_int and write_uint.
//
// Writer<Policy, Out>: a stream of events (null, boolean, int64, uint64, number,
// string, start_object, key, end_object, start_array, end_array) appended to a
// caller's std::string or OutputBuffer. A stack of levels {count, in_array} tells one
// prefix() whether a value needs ",", a line break or nothing. Pretty
// replaces only that prefix and the close of a non-empty container with the
// two-space layout; Compact writes no white space at all. Debug builds assert
// the event order (keys only at even positions of an object).
//
// The syntax tree goes through the emitter of emit.hpp; write_document is the
// pretty syntax tree of `parse`.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qev/node_sink.hpp"
#include "qev/out_buffer.hpp"
#include "qev/types.hpp"

namespace qev::json {

// ---------------------------------------------------------------- scalars

// Appends `s` as a JSON string: quoted, with the escapes of the tree format
// (", \, \b, \t, \n, \f, \r, other controls as \u00xx; all else verbatim).
void write_string(std::string& out, std::string_view s);
void write_string(OutputBuffer& out, std::string_view s);
// Appends the number text of a double ("1.0", "1e-6", "1e+16", ...); a
// non-finite value is written as null.
void write_double(std::string& out, double x);
void write_double(OutputBuffer& out, double x);
void write_uint(std::string& out, std::uint64_t v);
void write_uint(OutputBuffer& out, std::uint64_t v);
void write_int(std::string& out, std::int64_t v);
void write_int(OutputBuffer& out, std::int64_t v);

// ---------------------------------------------------------------- constant keys

// A string literal as a template argument.
template <std::size_t N>
struct Literal {
    char text[N];
    consteval Literal(const char (&s)[N]) { std::copy_n(s, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// The piece `"key": ` of a key known at compile time (it must need no
// escapes), for Writer::raw_key: one append per constant key.
template <std::size_t N>
struct KeyPiece {
    std::array<char, N + 4> text{};
    consteval KeyPiece(std::string_view key) {
        text[0] = '"';
        for (std::size_t i = 0; i < N; ++i) text[i + 1] = key[i];
        text[N + 1] = '"';
        text[N + 2] = ':';
        text[N + 3] = ' ';
    }
    constexpr std::string_view view() const { return {text.data(), text.size()}; }
};

template <Literal K>
inline constexpr KeyPiece<K.view().size()> kKeyPieceOf{K.view()};
// json::key_piece<"nodes"> is `"nodes": `.
template <Literal K>
inline constexpr std::string_view key_piece = kKeyPieceOf<K>.view();

// ---------------------------------------------------------------- writer

// Layout policies. Pretty: each member or element on its own line, indented
// two spaces per level, ": " between key and value, "{}" / "[]" when empty,
// no final line break. Compact: no white space.
struct Pretty {
    static constexpr bool kPretty = true;
};
struct Compact {
    static constexpr bool kPretty = false;
};

namespace detail {
// ",\n" followed by the indentation of kIndentLevels levels; a line break
// with its indentation is a slice of it.
inline constexpr std::size_t kIndentLevels = 256;
inline constexpr auto kBreaks = [] {
    std::array<char, 2 + 2 * kIndentLevels> b{};
    b[0] = ',';
    b[1] = '\n';
    for (std::size_t i = 2; i < b.size(); ++i) b[i] = ' ';
    return b;
}();

// A stack whose first N entries live inside it, so that a writer of the
// usual depth allocates nothing; deeper entries go to a vector. The inner
// slots are left unset until pushed: a writer of a short text clears none.
template <class T, std::size_t N>
class InlineStack {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    InlineStack() {}
    InlineStack(const InlineStack&) = delete;
    InlineStack& operator=(const InlineStack&) = delete;

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    T& back() { return size_ <= N ? slots_.items[size_ - 1] : spill_.back(); }
    const T& back() const { return size_ <= N ? slots_.items[size_ - 1] : spill_.back(); }
    void push_back(const T& v) {
        if (size_ < N) ::new (static_cast<void*>(&slots_.items[size_])) T(v);
        else spill_.push_back(v);
        ++size_;
    }
    void pop_back() {
        --size_;
        if (size_ >= N) spill_.pop_back();
    }
    void clear() {
        size_ = 0;
        spill_.clear();
    }

private:
    union Slots {
        Slots() {}
        T items[N];
    } slots_;
    std::vector<T> spill_;
    std::size_t size_ = 0;
};
}  // namespace detail

template <class Policy, class Out = std::string>
class Writer {
public:
    // Appends to `out`; the caller reserves it (from the input's size).
    explicit Writer(Out& out) : out_(out) {}

    void null() { value_text("null"); }
    void boolean(bool b) { value_text(b ? std::string_view("true") : std::string_view("false")); }
    void int64(std::int64_t v) {
        prefix();
        write_int(out_, v);
    }
    void uint64(std::uint64_t v) {
        prefix();
        write_uint(out_, v);
    }
    // A non-finite double is written as null.
    void number(double x) {
        prefix();
        write_double(out_, x);
    }
    void string(std::string_view s) {
        prefix();
        write_string(out_, s);
    }
    // A value already in JSON form (a quoted string without escapes needed, a
    // literal), copied verbatim.
    void raw_value(std::string_view json) { value_text(json); }

    void start_object() {
        prefix();
        out_.push_back('{');
        stack_.push_back({0, false});
    }
    void key(std::string_view k) {
        key_prefix();
        write_string(out_, k);
        if constexpr (Policy::kPretty) out_.append(": ", 2);
        else out_.push_back(':');
    }
    // A key given as its piece `"key": ` (see key_piece): quoted, needing no
    // escapes, with the colon and the blank that the pretty layout puts after
    // it (the compact layout drops the blank).
    void raw_key(std::string_view piece) {
        key_prefix();
        if constexpr (Policy::kPretty) out_.append(piece);
        else out_.append(piece.data(), piece.size() - 1);
    }
    // A key already in JSON form (quoted, needing no escapes), copied
    // verbatim.
    void quoted_key(std::string_view json) {
        key_prefix();
        out_.append(json);
        if constexpr (Policy::kPretty) out_.append(": ", 2);
        else out_.push_back(':');
    }
    void end_object() {
        assert(!stack_.empty() && !stack_.back().in_array && stack_.back().count % 2 == 0);
        close('}');
    }
    void start_array() {
        prefix();
        out_.push_back('[');
        stack_.push_back({0, true});
    }
    void end_array() {
        assert(!stack_.empty() && stack_.back().in_array);
        close(']');
    }

    // Open containers.
    std::size_t depth() const { return stack_.size(); }
    // True once a whole top-level value has been written.
    bool complete() const { return stack_.empty() && has_root_; }
    // Begins another top-level value, appended to what the output holds.
    void restart() {
        stack_.clear();
        has_root_ = false;
    }

private:
    struct Level {
        std::uint32_t count;  // values so far; in an object keys count too
        bool in_array;
    };

    void value_text(std::string_view text) {
        prefix();
        out_.append(text);
    }

    // Before a value: nothing at the top or after a key; else the separator
    // (and, pretty, the line break and indentation).
    void prefix() {
        if (stack_.empty()) {
            assert(!has_root_);
            has_root_ = true;
            return;
        }
        Level& top = stack_.back();
        if (top.in_array) {
            separate(top.count);
        } else {
            assert(top.count % 2 == 1);  // a value must follow a key
        }
        ++top.count;
    }

    void key_prefix() {
        assert(!stack_.empty() && !stack_.back().in_array && stack_.back().count % 2 == 0);
        Level& top = stack_.back();
        separate(top.count);
        ++top.count;
    }

    void separate(std::uint32_t count) {
        if constexpr (Policy::kPretty) {
            // ",\n" + indent, or "\n" + indent before the first entry.
            line_break(stack_.size(), count == 0 ? 1 : 0);
        } else {
            if (count != 0) out_.push_back(',');
        }
    }

    // The slice of kBreaks from `from` (0: with the comma, 1: without) that
    // ends in the indentation of `level` levels.
    void line_break(std::size_t level, std::size_t from) {
        using detail::kBreaks;
        using detail::kIndentLevels;
        if (level <= kIndentLevels) {
            out_.append(kBreaks.data() + from, 2 - from + 2 * level);
            return;
        }
        out_.append(kBreaks.data() + from, kBreaks.size() - from);
        out_.append(2 * (level - kIndentLevels), ' ');
    }

    void close(char bracket) {
        const bool empty = stack_.back().count == 0;
        stack_.pop_back();
        if constexpr (Policy::kPretty) {
            if (!empty) line_break(stack_.size(), 1);
        }
        out_.push_back(bracket);
    }

    Out& out_;
    detail::InlineStack<Level, 32> stack_;
    bool has_root_ = false;
};

using PrettyWriter = Writer<Pretty>;

// ---------------------------------------------------------------- syntax tree

// Appends the pretty-printed JSON syntax tree of `doc` (no final newline).
void write_document(std::string& out, const Document& doc);
void write_document(OutputBuffer& out, const Document& doc);

// The same text for a document given a node at a time: the document object
// is opened on construction, each top-level node (or group, in pieces: its
// header, its children, its close) written as it comes, and finish() closes
// it. The nodes need not outlive the call that hands them over.
class DocumentPieces final : public NodeSink {
public:
    explicit DocumentPieces(OutputBuffer& out);
    ~DocumentPieces();
    DocumentPieces(const DocumentPieces&) = delete;
    DocumentPieces& operator=(const DocumentPieces&) = delete;

    void node(const Node& n) override;
    void open_group(const Group& header) override;
    void close_group() override;
    void finish();

private:
    struct State;
    State& state() { return *reinterpret_cast<State*>(state_); }
    // The writer and its emitter live here, not on the heap: one parse of a
    // short text then allocates nothing for them.
    static constexpr std::size_t kStateBytes = 1024;
    alignas(std::max_align_t) unsigned char state_[kStateBytes];
};

}  // namespace qev::json
