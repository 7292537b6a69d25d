// The JSON syntax layer: a strict reader of RFC 8259 text over UTF-8 bytes,
// pulled one token at a time. The caller asks for the next value and decides
// what it must be, so a decoder builds its records straight from the text;
// a caller that wants events (a call per scalar, key and bracket) has them
// from read_value / read_events, a loop over the same cursor.
//
// The cursor switches on the first byte of each value, knows its byte offset
// and its depth, and keeps no token list: strings come out as views into the
// input when they hold no escape, else into one scratch buffer that the next
// string reuses. Numbers come out typed: uint64 (no sign, fraction or
// exponent, below 2^64), int64 (negative, from -2^63), or a double (anything
// with a fraction or exponent, "-0", and integers outside both ranges),
// converted to the nearest double; a magnitude beyond the largest finite
// double is refused, one below the smallest subnormal becomes a zero of the
// number's sign.
//
// Arrays and objects nest at most kMaxDepth levels, except inside a value
// read `unlimited`, which is checked for well-formedness only. The event
// loop keeps its open containers on the heap, so no input can exhaust the
// call stack.
//
// Errors are {code, offset}: one enum, one table of texts (message), and the
// line and column worked out from the offset only when a ReadError is built.
// A caller refuses with its own error value (kept by the caller) at a point
// it names.
#pragma once

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "qev/unicode/unicode.hpp"

namespace qev::json {

// ---------------------------------------------------------------- errors

enum class Error : std::uint8_t {
    kNone,                       // no error
    kEofWhileParsingValue,       // the text ends where a value is due
    kEofWhileParsingList,        // the text ends inside an array
    kEofWhileParsingObject,      // the text ends inside an object
    kEofWhileParsingString,      // the text ends inside a string
    kExpectedValue,              // a byte that cannot begin a value
    kExpectedIdent,              // a word that is not exactly true, false or null
    kExpectedColon,              // an object key not followed by ':'
    kExpectedListCommaOrEnd,     // an array element followed by anything but ',' or ']'
    kExpectedObjectCommaOrEnd,   // an object member followed by anything but ',' or '}'
    kKeyMustBeString,            // an object member that does not begin with a string
    kTrailingComma,              // a ',' directly before ']' or '}'
    kTrailingCharacters,         // more text after the value, or after a last element
    kInvalidNumber,              // a malformed number
    kNumberOutOfRange,           // a number beyond the largest finite double
    kInvalidEscape,              // an unknown escape, or a \u escape with a non-hex digit
    kControlCharacter,           // a raw U+0000..U+001F inside a string
    kLoneLeadingSurrogate,       // a \u surrogate escape that forms no pair
    kUnexpectedEndOfHexEscape,   // a leading surrogate escape with no \u escape after it
    kRecursionLimitExceeded,     // an array or object deeper than kMaxDepth
    kRefused,                    // the caller refused; the caller holds its reason
};

// The fixed text of a syntax error ("EOF while parsing a value", ...); empty
// for kNone and kRefused.
std::string_view message(Error e);

// The outcome of a read: the error code and the byte offset of the point it
// reports (0 and kNone on success).
struct Status {
    Error code = Error::kNone;
    std::size_t offset = 0;
    bool ok() const { return code == Error::kNone; }
};

// A read error as the library reports it: the message, and the line (from 1)
// and column (bytes after the last line feed before the point) of its point.
struct ReadError {
    std::string message;
    std::size_t line = 1;
    std::size_t column = 0;
    // "{message} at line {line} column {column}"
    std::string display() const;
};

// Builds the ReadError of `status` over `text`; `refusal` is the caller's
// message when the code is kRefused.
ReadError read_error(std::string_view text, Status status, std::string_view refusal = {});

// ---------------------------------------------------------------- cursor

// The calls return false (or, for the member and element steps, 0) on an
// error as well as at the end of a container; status() tells them apart.
// The first error is kept in status(), and every call after it fails at
// once. The cursor's small steps are inlined into the decoder's loops.
#if defined(__GNUC__)
#define QEV_JSON_INLINE [[gnu::always_inline]] inline
#else
#define QEV_JSON_INLINE inline
#endif

class Cursor {
public:
    enum class Token : std::uint8_t { kError, kNull, kTrue, kFalse, kNumber, kString, kObject, kArray };
    // The three kinds of number.
    enum class Number : std::uint8_t { kUint, kInt, kDouble };

    // Arrays and objects nest at most this deep; the one at depth
    // kMaxDepth + 1 fails with "recursion limit exceeded".
    static constexpr std::size_t kMaxDepth = 127;

    explicit Cursor(std::string_view text)
        : begin_(text.data()), end_(text.data() + text.size()), p_(begin_) {}
    // Over `text` from byte `offset`, inside `depth` open containers: to read
    // again a part of the text that a first pass has already checked.
    Cursor(std::string_view text, std::size_t offset, std::size_t depth)
        : begin_(text.data()), end_(text.data() + text.size()), p_(begin_ + offset), depth_(depth) {}

    bool ok() const { return status_.ok(); }
    Status status() const { return status_; }
    // Byte offset of the next unread byte, and the open containers.
    std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
    std::size_t depth() const { return depth_; }

    // The token of the next value, white space skipped: kError at the end of
    // the text or at a byte that begins no value.
    QEV_JSON_INLINE Token peek() {
        skip_ws();
        if (p_ == end_) return fail(Error::kEofWhileParsingValue, size()), Token::kError;
        switch (*p_) {
            case '{': return Token::kObject;
            case '[': return Token::kArray;
            case '"': return Token::kString;
            case 't': return Token::kTrue;
            case 'f': return Token::kFalse;
            case 'n': return Token::kNull;
            case '-': case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9': return Token::kNumber;
            default: return fail(Error::kExpectedValue, past()), Token::kError;
        }
    }

    // The scalar that peek() announced. `scratch` tells where a string
    // lives: false, in the input text (it stays valid as long as the text);
    // true, in the cursor's scratch buffer (valid until the next string).
    QEV_JSON_INLINE bool string(std::string_view& s, bool& scratch) { return check(string_token(s, scratch)); }
    bool literal(Token t) {
        return check(t == Token::kNull ? literal_token("ull", 3)
                     : t == Token::kTrue ? literal_token("rue", 3)
                                         : literal_token("alse", 4));
    }
    bool number(Number& kind, std::uint64_t& u, std::int64_t& i, double& d) {
        return check(number_token(kind, u, i, d));
    }

    // Opens the array or object that peek() announced; refused beyond
    // kMaxDepth levels unless `unlimited`.
    QEV_JSON_INLINE bool enter_object(bool unlimited = false) { return enter(Error::kEofWhileParsingObject, unlimited); }
    QEV_JSON_INLINE bool enter_array(bool unlimited = false) { return enter(Error::kEofWhileParsingList, unlimited); }

    // Object members: first_member() right after enter_object(), next_member()
    // after each member's value. 1: a key was read (key(), valid until the
    // next string; white space after it skipped), and colon() must follow;
    // 0: the object closed, or an error.
    QEV_JSON_INLINE int first_member() {
        if (*p_ == '}') return close();
        return read_key();
    }
    QEV_JSON_INLINE int next_member() {
        skip_ws();
        if (p_ == end_) return fail(Error::kEofWhileParsingObject, size());
        if (*p_ == '}') return close();
        if (*p_ != ',') return fail(Error::kExpectedObjectCommaOrEnd, past());
        ++p_;
        skip_ws();
        if (p_ == end_) return fail(Error::kEofWhileParsingValue, size());
        if (*p_ == '}') return fail(Error::kTrailingComma, past());
        return read_key();
    }
    // Reads the key of a member that begins right here (a cursor made at a
    // key_offset()); 1 as for the member steps.
    int key_here() { return read_key(); }
    std::string_view key() const { return key_; }
    // Where the current member's key begins (to read the member again).
    std::size_t key_offset() const { return key_at_; }
    QEV_JSON_INLINE bool colon() {
        if (p_ == end_) return fail(Error::kEofWhileParsingObject, size());
        if (*p_ != ':') return fail(Error::kExpectedColon, past());
        ++p_;
        return true;
    }

    // Array elements: first_element() right after enter_array(), next_element()
    // after each element. 1: an element follows; 0: the array closed, or an error.
    QEV_JSON_INLINE int first_element() {
        if (*p_ == ']') return close();
        return 1;
    }
    QEV_JSON_INLINE int next_element() {
        skip_ws();
        if (p_ == end_) return fail(Error::kEofWhileParsingList, size());
        if (*p_ == ']') return close();
        if (*p_ != ',') return fail(Error::kExpectedListCommaOrEnd, past());
        ++p_;
        skip_ws();
        if (p_ == end_) return fail(Error::kEofWhileParsingValue, size());
        if (*p_ == ']') return fail(Error::kTrailingComma, past());
        return 1;
    }
    // After the element that must be its array's last: only the closing
    // bracket may follow.
    bool close_last_element() {
        skip_ws();
        if (p_ == end_) return fail(Error::kEofWhileParsingList, size());
        if (*p_ == ']') return close(), true;
        if (*p_ != ',') return fail(Error::kTrailingCharacters, past());
        ++p_;
        skip_ws();
        if (p_ != end_ && *p_ == ']') return fail(Error::kTrailingComma, past());
        return fail(Error::kTrailingCharacters, p_ == end_ ? size() : past());
    }

    // Reads one whole value and reports it to `h` as events (see
    // read_events). Its arrays and objects count towards the depth limit
    // unless `unlimited`.
    template <class H>
    bool read_value(H& h, bool unlimited = false);
    // Reads one whole value and drops it.
    bool skip(bool unlimited = false);

    // After the outermost value: nothing but white space may follow.
    bool finish() {
        skip_ws();
        if (p_ != end_) return fail(Error::kTrailingCharacters, past());
        return true;
    }

    // Stops with a refusal of the caller's (its message kept by the caller)
    // at byte `at`.
    void refuse(std::size_t at) {
        if (status_.ok()) status_ = {Error::kRefused, at};
    }
    // Where the close of the innermost open container, an array (`in_array`)
    // or an object, is sought: past white space, then past a '}' of an
    // object, or a ']' of an array, or a ',' and the white space after it.
    std::size_t close_point(bool in_array) {
        skip_ws();
        if (p_ == end_) return offset();
        if (in_array) {
            if (*p_ == ']') {
                ++p_;
            } else if (*p_ == ',') {
                ++p_;
                skip_ws();
            }
        } else if (*p_ == '}') {
            ++p_;
        }
        return offset();
    }

private:
    static bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    // A run of blanks (indentation) eight bytes at a time.
    void skip_ws() {
        while (p_ != end_) {
            const char c = *p_;
            if (c == ' ' && end_ - p_ >= 8) {
                std::uint64_t v;
                std::memcpy(&v, p_, 8);
                const std::uint64_t other = v ^ 0x2020202020202020ULL;  // zero bytes: blanks
                p_ += other == 0 ? 8 : std::countr_zero(other) / 8;
                continue;
            }
            if (!is_ws(c)) return;
            ++p_;
        }
    }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    std::size_t past() const { return offset() + 1; }  // just past the byte at p_

    [[gnu::cold, gnu::noinline]] int fail(Error e, std::size_t at) {
        if (status_.ok()) status_ = {e, at};
        p_ = end_;
        return 0;
    }
    QEV_JSON_INLINE bool check(Status st) {
        if (st.ok()) return true;
        fail(st.code, st.offset);
        return false;
    }
    QEV_JSON_INLINE bool enter(Error eof, bool unlimited) {
        if (!unlimited && depth_ >= kMaxDepth) return fail(Error::kRecursionLimitExceeded, past());
        ++p_;
        ++depth_;
        skip_ws();
        if (p_ == end_) return fail(eof, size());
        return true;
    }
    QEV_JSON_INLINE int close() {
        ++p_;
        --depth_;
        return 0;
    }
    QEV_JSON_INLINE int read_key() {
        if (*p_ != '"') return fail(Error::kKeyMustBeString, past());
        key_at_ = offset();
        if (!check(string_token(key_, key_scratch_))) return 0;
        skip_ws();
        return 1;
    }

    // The tokens, at p_ (the first byte of the token). They move p_ past
    // what they read and return the error and its point.
    static Status token_error(Error e, std::size_t at) { return {e, at}; }
    Status string_token(std::string_view& s, bool& in_scratch);
    Status hex_escape(std::uint16_t& n);
    Status literal_token(const char* rest, std::size_t n);
    // Kind 0 unsigned, 1 negative integer, 2 double.
    Status number_token(Number& kind, std::uint64_t& u, std::int64_t& i, double& d);

    const char* begin_;
    const char* end_;
    const char* p_;
    std::size_t depth_ = 0;
    Status status_;
    std::string scratch_;
    std::string_view key_;
    bool key_scratch_ = false;
    std::size_t key_at_ = 0;
};

// ---------------------------------------------------------------- tokens

inline Status Cursor::literal_token(const char* rest, std::size_t n) {
    ++p_;
    for (std::size_t k = 0; k < n; ++k, ++p_) {
        if (p_ == end_) return token_error(Error::kEofWhileParsingValue, size());
        if (*p_ != rest[k]) return token_error(Error::kExpectedIdent, past());
    }
    return {};
}

inline Status Cursor::hex_escape(std::uint16_t& n) {
    if (end_ - p_ < 4) {
        p_ = end_;
        return token_error(Error::kEofWhileParsingString, size());
    }
    n = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = *p_++;
        unsigned v;
        if (c >= '0' && c <= '9') v = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') v = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v = static_cast<unsigned>(c - 'A' + 10);
        else return token_error(Error::kInvalidEscape, offset());
        n = static_cast<std::uint16_t>((n << 4) | v);
    }
    return {};
}

inline Status Cursor::string_token(std::string_view& s, bool& in_scratch) {
    ++p_;  // the opening quote
    const char* run = p_;
    // Eight bytes at a time to the first quote, backslash or control byte.
    constexpr std::uint64_t k01 = 0x0101010101010101ULL;
    constexpr std::uint64_t k80 = 0x8080808080808080ULL;
    while (end_ - p_ >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p_, 8);
        const std::uint64_t q = w ^ (k01 * '"');
        const std::uint64_t b = w ^ (k01 * '\\');
        const std::uint64_t hit = ((q - k01) & ~q) | ((b - k01) & ~b) | ((w - k01 * 0x20) & ~w);
        if (const std::uint64_t m = hit & k80) {
            if constexpr (std::endian::native == std::endian::little) {
                p_ += std::countr_zero(m) / 8;
            }
            break;
        }
        p_ += 8;
    }
    for (;; ++p_) {
        if (p_ == end_) return token_error(Error::kEofWhileParsingString, size());
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            s = std::string_view(run, static_cast<std::size_t>(p_ - run));
            ++p_;
            in_scratch = false;
            return {};
        }
        if (c == '\\') break;
        if (c < 0x20) return token_error(Error::kControlCharacter, past());
    }

    // Escapes: the text goes through the scratch buffer.
    scratch_.assign(run, p_);
    for (;;) {
        if (p_ == end_) return token_error(Error::kEofWhileParsingString, size());
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            s = scratch_;
            in_scratch = true;
            return {};
        }
        if (c < 0x20) return token_error(Error::kControlCharacter, past());
        if (c != '\\') {
            const char* from = p_;
            while (p_ != end_ && *p_ != '"' && *p_ != '\\' &&
                   static_cast<unsigned char>(*p_) >= 0x20)
                ++p_;
            scratch_.append(from, p_);
            continue;
        }
        ++p_;
        if (p_ == end_) return token_error(Error::kEofWhileParsingString, size());
        const char e = *p_++;
        switch (e) {
            case '"': scratch_.push_back('"'); break;
            case '\\': scratch_.push_back('\\'); break;
            case '/': scratch_.push_back('/'); break;
            case 'b': scratch_.push_back('\b'); break;
            case 'f': scratch_.push_back('\f'); break;
            case 'n': scratch_.push_back('\n'); break;
            case 'r': scratch_.push_back('\r'); break;
            case 't': scratch_.push_back('\t'); break;
            case 'u': {
                std::uint16_t n1 = 0;
                if (Status st = hex_escape(n1); !st.ok()) return st;
                std::uint32_t cp = n1;
                if (n1 >= 0xDC00 && n1 <= 0xDFFF) return token_error(Error::kLoneLeadingSurrogate, offset());
                if (n1 >= 0xD800 && n1 <= 0xDBFF) {
                    if (p_ == end_) return token_error(Error::kEofWhileParsingString, size());
                    if (*p_++ != '\\') return token_error(Error::kUnexpectedEndOfHexEscape, offset());
                    if (p_ == end_) return token_error(Error::kEofWhileParsingString, size());
                    if (*p_++ != 'u') return token_error(Error::kUnexpectedEndOfHexEscape, offset());
                    std::uint16_t n2 = 0;
                    if (Status st = hex_escape(n2); !st.ok()) return st;
                    if (n2 < 0xDC00 || n2 > 0xDFFF) return token_error(Error::kLoneLeadingSurrogate, offset());
                    cp = 0x10000 + ((static_cast<std::uint32_t>(n1) - 0xD800) << 10) + (n2 - 0xDC00u);
                }
                char u8[4];
                const std::size_t len = unicode::encode(cp, u8);
                scratch_.append(u8, len);
                break;
            }
            default:
                return token_error(Error::kInvalidEscape, offset());
        }
    }
}

// ---------------------------------------------------------------- events

// A handler takes the events of a value: null(), boolean(b), uint64(u),
// int64(i), number(d), string(s, scratch), key(k, scratch), start_object(),
// end_object(), start_array(), end_array(). A string or key in the scratch
// buffer (`scratch` true) is valid until the next string or key event.
template <class H>
bool Cursor::read_value(H& h, bool unlimited) {
    // The open containers inside the value: one bit each, set for an array
    // (unbounded when `unlimited`, so kept on the heap).
    std::vector<bool> arrays;
    for (;;) {
        // A value is due.
        const Token t = peek();
        switch (t) {
            case Token::kError: return false;
            case Token::kObject:
                if (!enter_object(unlimited)) return false;
                h.start_object();
                if (first_member()) {
                    h.key(key_, key_scratch_);
                    if (!colon()) return false;
                    arrays.push_back(false);
                    continue;
                }
                if (!ok()) return false;
                h.end_object();
                break;
            case Token::kArray:
                if (!enter_array(unlimited)) return false;
                h.start_array();
                if (first_element()) {
                    arrays.push_back(true);
                    continue;
                }
                h.end_array();
                break;
            case Token::kString: {
                std::string_view s;
                bool scratch;
                if (!string(s, scratch)) return false;
                h.string(s, scratch);
                break;
            }
            case Token::kNumber: {
                Number k;
                std::uint64_t u;
                std::int64_t i;
                double d;
                if (!number(k, u, i, d)) return false;
                if (k == Number::kUint) h.uint64(u);
                else if (k == Number::kInt) h.int64(i);
                else h.number(d);
                break;
            }
            case Token::kNull:
                if (!literal(t)) return false;
                h.null();
                break;
            default:
                if (!literal(t)) return false;
                h.boolean(t == Token::kTrue);
                break;
        }
        // A value is complete: its container takes the next item or closes.
        for (;;) {
            if (arrays.empty()) return true;
            if (arrays.back()) {
                if (next_element()) break;
                if (!ok()) return false;
                h.end_array();
            } else {
                if (next_member()) {
                    h.key(key_, key_scratch_);
                    if (!colon()) return false;
                    break;
                }
                if (!ok()) return false;
                h.end_object();
            }
            arrays.pop_back();
        }
    }
}

namespace detail {

// Takes every event and does nothing.
struct IgnoreEvents {
    void null() {}
    void boolean(bool) {}
    void uint64(std::uint64_t) {}
    void int64(std::int64_t) {}
    void number(double) {}
    void string(std::string_view, bool) {}
    void key(std::string_view, bool) {}
    void start_object() {}
    void end_object() {}
    void start_array() {}
    void end_array() {}
};

}  // namespace detail

inline bool Cursor::skip(bool unlimited) {
    detail::IgnoreEvents none;
    return read_value(none, unlimited);
}

// Reads the whole text, one value with optional white space around it, and
// reports it to `h` as events.
template <class H>
Status read_events(std::string_view text, H& h) {
    Cursor c(text);
    if (c.read_value(h)) c.finish();
    return c.status();
}

}  // namespace qev::json
