// The JSON syntax layer: a strict reader of RFC 8259 text over UTF-8 bytes
// that reports what it reads as events to a handler, RapidJSON style.
//
// The reader switches on the first byte of each value, knows its byte offset
// and its depth, and keeps no token list: strings reach the handler as views
// into the input when they hold no escape, else into one scratch buffer that
// the next string reuses. Numbers arrive typed: uint64 (no sign, fraction or
// exponent, below 2^64), int64 (negative, from -2^63), or number (a double:
// anything with a fraction or exponent, "-0", and integers outside both
// ranges), converted to the nearest double; a magnitude beyond the largest
// finite double is refused, one below the smallest subnormal becomes a zero
// of the number's sign.
//
// The reader is iterative: its container stack lives on the heap, so no
// input can exhaust the call stack. Arrays and objects nest at most kMaxDepth
// levels, except inside a member value that the handler chose to skip, which
// is checked for well-formedness only.
//
// Errors are {code, offset}: one enum, one table of texts (message), and the
// line and column worked out from the offset only when a ReadError is built.
// A handler refuses with its own error value (kept by the handler) and the
// reader stamps the position.
#pragma once

#include <bit>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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
    kRefused,                    // a handler refused; the handler holds its reason
};

// The fixed text of a syntax error ("EOF while parsing a value", ...); empty
// for kNone and kRefused.
std::string_view message(Error e);

// The outcome of Reader::parse: the error code and the byte offset p of the
// point it reports (0 and kNone on success).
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

// Builds the ReadError of `status` over `text`; `refusal` is the handler's
// message when the code is kRefused.
ReadError read_error(std::string_view text, Status status, std::string_view refusal = {});

// ---------------------------------------------------------------- handlers

// What a handler answers to an event.
enum class Step : std::uint8_t {
    kGo,             // go on
    kSkip,           // (to key) read the member's value without events and without depth limit
    kLast,           // (to a value in an array) the array must close right after this value
    kRefuse,         // stop; the point is where the event stands
    kRefuseAtClose,  // stop; the point is where the innermost open container's end is sought
};

// Event positions (the point that kRefuse reports): a scalar just past its
// last byte; start_object / start_array just before the bracket; key just
// past the key and the white space after it; end_object / end_array just past
// the bracket. kRefuseAtClose moves on from there as the close of the
// innermost open container would: past white space, then past a '}' of an
// object, or past a ']' of an array, or past a ',' and the white space after it.
//
// `scratch` tells where a string lives: false, in the input text (it stays
// valid as long as the text); true, in the reader's scratch buffer (valid
// until the next string or key event).
template <class H>
concept Handler = requires(H& h, std::string_view s, bool b, std::uint64_t u, std::int64_t i, double d) {
    { h.null() } -> std::same_as<Step>;
    { h.boolean(b) } -> std::same_as<Step>;
    { h.uint64(u) } -> std::same_as<Step>;
    { h.int64(i) } -> std::same_as<Step>;
    { h.number(d) } -> std::same_as<Step>;
    { h.string(s, b) } -> std::same_as<Step>;
    { h.key(s, b) } -> std::same_as<Step>;
    { h.start_object() } -> std::same_as<Step>;
    { h.end_object() } -> std::same_as<Step>;
    { h.start_array() } -> std::same_as<Step>;
    { h.end_array() } -> std::same_as<Step>;
};

// Sends every event to Derived::default_event() (kGo unless Derived says
// otherwise), so a handler overrides only the events it uses.
template <class Derived>
struct BaseHandler {
    Step default_event() { return Step::kGo; }
    Step null() { return self().default_event(); }
    Step boolean(bool) { return self().default_event(); }
    Step uint64(std::uint64_t) { return self().default_event(); }
    Step int64(std::int64_t) { return self().default_event(); }
    Step number(double) { return self().default_event(); }
    Step string(std::string_view, bool) { return self().default_event(); }
    Step key(std::string_view, bool) { return self().default_event(); }
    Step start_object() { return self().default_event(); }
    Step end_object() { return self().default_event(); }
    Step start_array() { return self().default_event(); }
    Step end_array() { return self().default_event(); }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

// ---------------------------------------------------------------- reader

class Reader {
public:
    // Arrays and objects nest at most this deep; the one at depth
    // kMaxDepth + 1 fails with "recursion limit exceeded".
    static constexpr std::size_t kMaxDepth = 127;

    explicit Reader(std::string_view text) : begin_(text.data()), end_(text.data() + text.size()) {}

    // Reads the whole text: one value with optional white space around it.
    template <Handler H>
    Status parse(H& h);

    // Byte offset of the next unread byte, and the open containers.
    std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
    std::size_t depth() const { return stack_.size(); }

private:
    friend class Cursor;  // the pull interface below reads the same tokens

    enum Frame : std::uint8_t {
        kObject = 0,
        kArray = 1,
        kLastElement = 2,  // the array must close after its current element
    };

    static bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    void skip_ws() {
        while (p_ != end_ && is_ws(*p_)) ++p_;
    }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    std::size_t past() const { return offset() + 1; }  // just past the byte at p_
    Status fail(Error e, std::size_t at) const { return {e, at}; }

    Status string_token(std::string_view& s, bool& scratch);
    Status hex_escape(std::uint16_t& n);
    Status literal(const char* rest, std::size_t n);
    // Reads a number at p_; kind 0 unsigned, 1 negative integer, 2 double.
    Status number_token(int& kind, std::uint64_t& u, std::int64_t& i, double& d);
    // The close of the innermost container as kRefuseAtClose describes it.
    std::size_t close_point();

    const char* begin_;
    const char* end_;
    const char* p_ = nullptr;
    std::vector<std::uint8_t> stack_;
    std::string scratch_;
    bool skipping_ = false;
    std::size_t skip_depth_ = 0;
};

// ---------------------------------------------------------------- parse

template <Handler H>
Status Reader::parse(H& h) {
    p_ = begin_;
    stack_.clear();
    skipping_ = false;

    // Delivers an event and acts on the handler's answer. `at` is the point
    // of a refusal; kSkip is honoured by the key event only.
#define QEV_JSON_EVENT(call, at)                                              \
    if (!skipping_) {                                                         \
        const Step step_ = (call);                                            \
        if (step_ != Step::kGo) [[unlikely]] {                                \
            if (step_ == Step::kRefuse) return fail(Error::kRefused, (at));   \
            if (step_ == Step::kRefuseAtClose)                                \
                return fail(Error::kRefused, close_point());                  \
            if (step_ == Step::kLast && !stack_.empty() && (stack_.back() & kArray)) \
                stack_.back() |= kLastElement;                                \
        }                                                                     \
    }

value:
    skip_ws();
    if (p_ == end_) return fail(Error::kEofWhileParsingValue, size());
    switch (*p_) {
        case '{': {
            if (!skipping_ && stack_.size() >= kMaxDepth)
                return fail(Error::kRecursionLimitExceeded, past());
            QEV_JSON_EVENT(h.start_object(), offset());
            ++p_;
            stack_.push_back(kObject);
            skip_ws();
            if (p_ == end_) return fail(Error::kEofWhileParsingObject, size());
            if (*p_ == '}') {
                ++p_;
                stack_.pop_back();
                QEV_JSON_EVENT(h.end_object(), offset());
                goto after_value;
            }
            goto member;
        }
        case '[': {
            if (!skipping_ && stack_.size() >= kMaxDepth)
                return fail(Error::kRecursionLimitExceeded, past());
            QEV_JSON_EVENT(h.start_array(), offset());
            ++p_;
            stack_.push_back(kArray);
            skip_ws();
            if (p_ == end_) return fail(Error::kEofWhileParsingList, size());
            if (*p_ == ']') {
                ++p_;
                stack_.pop_back();
                QEV_JSON_EVENT(h.end_array(), offset());
                goto after_value;
            }
            goto value;
        }
        case '"': {
            std::string_view s;
            bool in_scratch = false;
            if (Status st = string_token(s, in_scratch); !st.ok()) return st;
            QEV_JSON_EVENT(h.string(s, in_scratch), offset());
            goto after_value;
        }
        case 't':
            if (Status st = literal("rue", 3); !st.ok()) return st;
            QEV_JSON_EVENT(h.boolean(true), offset());
            goto after_value;
        case 'f':
            if (Status st = literal("alse", 4); !st.ok()) return st;
            QEV_JSON_EVENT(h.boolean(false), offset());
            goto after_value;
        case 'n':
            if (Status st = literal("ull", 3); !st.ok()) return st;
            QEV_JSON_EVENT(h.null(), offset());
            goto after_value;
        case '-': case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': {
            int kind = 0;
            std::uint64_t u = 0;
            std::int64_t i = 0;
            double d = 0;
            if (Status st = number_token(kind, u, i, d); !st.ok()) return st;
            if (kind == 0) {
                QEV_JSON_EVENT(h.uint64(u), offset());
            } else if (kind == 1) {
                QEV_JSON_EVENT(h.int64(i), offset());
            } else {
                QEV_JSON_EVENT(h.number(d), offset());
            }
            goto after_value;
        }
        default:
            return fail(Error::kExpectedValue, past());
    }

after_value:
    if (skipping_ && stack_.size() == skip_depth_) skipping_ = false;
    if (stack_.empty()) {
        skip_ws();
        if (p_ != end_) return fail(Error::kTrailingCharacters, past());
        return {};
    }
    skip_ws();
    if (stack_.back() & kArray) {
        if (p_ == end_) return fail(Error::kEofWhileParsingList, size());
        if (*p_ == ']') {
            ++p_;
            stack_.pop_back();
            QEV_JSON_EVENT(h.end_array(), offset());
            goto after_value;
        }
        if (stack_.back() & kLastElement) {
            if (*p_ != ',') return fail(Error::kTrailingCharacters, past());
            ++p_;
            skip_ws();
            if (p_ != end_ && *p_ == ']') return fail(Error::kTrailingComma, past());
            return fail(Error::kTrailingCharacters, p_ == end_ ? size() : past());
        }
        if (*p_ != ',') return fail(Error::kExpectedListCommaOrEnd, past());
        ++p_;
        skip_ws();
        if (p_ == end_) return fail(Error::kEofWhileParsingValue, size());
        if (*p_ == ']') return fail(Error::kTrailingComma, past());
        goto value;
    }
    if (p_ == end_) return fail(Error::kEofWhileParsingObject, size());
    if (*p_ == '}') {
        ++p_;
        stack_.pop_back();
        QEV_JSON_EVENT(h.end_object(), offset());
        goto after_value;
    }
    if (*p_ != ',') return fail(Error::kExpectedObjectCommaOrEnd, past());
    ++p_;
    skip_ws();
    if (p_ == end_) return fail(Error::kEofWhileParsingValue, size());
    if (*p_ == '}') return fail(Error::kTrailingComma, past());

member:  // at the first byte of a member, white space skipped, not at the end
    if (*p_ != '"') return fail(Error::kKeyMustBeString, past());
    {
        std::string_view k;
        bool in_scratch = false;
        if (Status st = string_token(k, in_scratch); !st.ok()) return st;
        skip_ws();
        if (!skipping_) {
            const Step step = h.key(k, in_scratch);
            if (step == Step::kSkip) {
                skipping_ = true;
                skip_depth_ = stack_.size();
            } else if (step == Step::kRefuse) {
                return fail(Error::kRefused, offset());
            } else if (step == Step::kRefuseAtClose) {
                return fail(Error::kRefused, close_point());
            }
        }
    }
    if (p_ == end_) return fail(Error::kEofWhileParsingObject, size());
    if (*p_ != ':') return fail(Error::kExpectedColon, past());
    ++p_;
    goto value;

#undef QEV_JSON_EVENT
}

// ---------------------------------------------------------------- tokens

inline std::size_t Reader::close_point() {
    if (stack_.empty()) return offset();
    skip_ws();
    if (p_ == end_) return offset();
    if (stack_.back() & kArray) {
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

inline Status Reader::literal(const char* rest, std::size_t n) {
    ++p_;
    for (std::size_t k = 0; k < n; ++k, ++p_) {
        if (p_ == end_) return fail(Error::kEofWhileParsingValue, size());
        if (*p_ != rest[k]) return fail(Error::kExpectedIdent, past());
    }
    return {};
}

inline Status Reader::hex_escape(std::uint16_t& n) {
    if (end_ - p_ < 4) {
        p_ = end_;
        return fail(Error::kEofWhileParsingString, size());
    }
    n = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = *p_++;
        unsigned v;
        if (c >= '0' && c <= '9') v = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') v = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v = static_cast<unsigned>(c - 'A' + 10);
        else return fail(Error::kInvalidEscape, offset());
        n = static_cast<std::uint16_t>((n << 4) | v);
    }
    return {};
}

inline Status Reader::string_token(std::string_view& s, bool& in_scratch) {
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
        if (p_ == end_) return fail(Error::kEofWhileParsingString, size());
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            s = std::string_view(run, static_cast<std::size_t>(p_ - run));
            ++p_;
            in_scratch = false;
            return {};
        }
        if (c == '\\') break;
        if (c < 0x20) return fail(Error::kControlCharacter, past());
    }

    // Escapes: the text goes through the scratch buffer.
    scratch_.assign(run, p_);
    for (;;) {
        if (p_ == end_) return fail(Error::kEofWhileParsingString, size());
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            s = scratch_;
            in_scratch = true;
            return {};
        }
        if (c < 0x20) return fail(Error::kControlCharacter, past());
        if (c != '\\') {
            const char* from = p_;
            while (p_ != end_ && *p_ != '"' && *p_ != '\\' &&
                   static_cast<unsigned char>(*p_) >= 0x20)
                ++p_;
            scratch_.append(from, p_);
            continue;
        }
        ++p_;
        if (p_ == end_) return fail(Error::kEofWhileParsingString, size());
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
                if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail(Error::kLoneLeadingSurrogate, offset());
                if (n1 >= 0xD800 && n1 <= 0xDBFF) {
                    if (p_ == end_) return fail(Error::kEofWhileParsingString, size());
                    if (*p_++ != '\\') return fail(Error::kUnexpectedEndOfHexEscape, offset());
                    if (p_ == end_) return fail(Error::kEofWhileParsingString, size());
                    if (*p_++ != 'u') return fail(Error::kUnexpectedEndOfHexEscape, offset());
                    std::uint16_t n2 = 0;
                    if (Status st = hex_escape(n2); !st.ok()) return st;
                    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(Error::kLoneLeadingSurrogate, offset());
                    cp = 0x10000 + ((static_cast<std::uint32_t>(n1) - 0xD800) << 10) + (n2 - 0xDC00u);
                }
                char u8[4];
                std::size_t len;
                if (cp < 0x80) {
                    u8[0] = static_cast<char>(cp);
                    len = 1;
                } else if (cp < 0x800) {
                    u8[0] = static_cast<char>(0xC0 | (cp >> 6));
                    u8[1] = static_cast<char>(0x80 | (cp & 0x3F));
                    len = 2;
                } else if (cp < 0x10000) {
                    u8[0] = static_cast<char>(0xE0 | (cp >> 12));
                    u8[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    u8[2] = static_cast<char>(0x80 | (cp & 0x3F));
                    len = 3;
                } else {
                    u8[0] = static_cast<char>(0xF0 | (cp >> 18));
                    u8[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                    u8[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    u8[3] = static_cast<char>(0x80 | (cp & 0x3F));
                    len = 4;
                }
                scratch_.append(u8, len);
                break;
            }
            default:
                return fail(Error::kInvalidEscape, offset());
        }
    }
}

// ---------------------------------------------------------------- cursor

// The same syntax pulled instead of pushed: the caller asks for one token at
// a time and decides at each value what it must be, so a decoder can build
// its records straight from the text (serde's shape) instead of from events
// or a tree. Every syntax error and its point are the Reader's; the first one
// is kept in status(), and every call after it fails at once.
//
// The calls return false (or, for the member and element steps, 0) on an
// error as well as at the end of a container; status() tells them apart.
// The cursor's small steps are inlined into the decoder's loops.
#if defined(__GNUC__)
#define QEV_JSON_INLINE [[gnu::always_inline]] inline
#else
#define QEV_JSON_INLINE inline
#endif

class Cursor {
public:
    enum class Token : std::uint8_t { kError, kNull, kTrue, kFalse, kNumber, kString, kObject, kArray };
    // The three kinds of number, as Reader::number_token gives them.
    enum class Number : std::uint8_t { kUint, kInt, kDouble };

    explicit Cursor(std::string_view text) : r_(text) { r_.p_ = r_.begin_; }
    // Over `text` from byte `offset`, inside `depth` open containers: to read
    // again a part of the text that a first pass has already checked.
    Cursor(std::string_view text, std::size_t offset, std::size_t depth) : r_(text), depth_(depth) {
        r_.p_ = r_.begin_ + offset;
    }

    bool ok() const { return status_.ok(); }
    Status status() const { return status_; }
    std::size_t offset() const { return r_.offset(); }
    std::size_t depth() const { return depth_; }

    // The token of the next value, white space skipped: kError at the end of
    // the text or at a byte that begins no value.
    QEV_JSON_INLINE Token peek() {
        r_.skip_ws();
        if (r_.p_ == r_.end_) return fail(Error::kEofWhileParsingValue, r_.size()), Token::kError;
        switch (*r_.p_) {
            case '{': return Token::kObject;
            case '[': return Token::kArray;
            case '"': return Token::kString;
            case 't': return Token::kTrue;
            case 'f': return Token::kFalse;
            case 'n': return Token::kNull;
            case '-': case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9': return Token::kNumber;
            default: return fail(Error::kExpectedValue, r_.past()), Token::kError;
        }
    }

    // The scalar that peek() announced. `scratch` as for Handler::string.
    QEV_JSON_INLINE bool string(std::string_view& s, bool& scratch) { return check(r_.string_token(s, scratch)); }
    bool literal(Token t) {
        return check(t == Token::kNull ? r_.literal("ull", 3)
                     : t == Token::kTrue ? r_.literal("rue", 3)
                                         : r_.literal("alse", 4));
    }
    bool number(Number& kind, std::uint64_t& u, std::int64_t& i, double& d) {
        int k = 0;
        if (!check(r_.number_token(k, u, i, d))) return false;
        kind = static_cast<Number>(k);
        return true;
    }

    // Opens the array or object that peek() announced; refused beyond
    // Reader::kMaxDepth levels unless `unlimited`.
    QEV_JSON_INLINE bool enter_object(bool unlimited = false) { return enter(Error::kEofWhileParsingObject, unlimited); }
    QEV_JSON_INLINE bool enter_array(bool unlimited = false) { return enter(Error::kEofWhileParsingList, unlimited); }

    // Object members: first_member() right after enter_object(), next_member()
    // after each member's value. 1: a key was read (key(), valid until the
    // next string; white space after it skipped), and colon() must follow;
    // 0: the object closed, or an error.
    QEV_JSON_INLINE int first_member() {
        if (*r_.p_ == '}') return close();
        return read_key();
    }
    QEV_JSON_INLINE int next_member() {
        r_.skip_ws();
        if (r_.p_ == r_.end_) return fail(Error::kEofWhileParsingObject, r_.size());
        if (*r_.p_ == '}') return close();
        if (*r_.p_ != ',') return fail(Error::kExpectedObjectCommaOrEnd, r_.past());
        ++r_.p_;
        r_.skip_ws();
        if (r_.p_ == r_.end_) return fail(Error::kEofWhileParsingValue, r_.size());
        if (*r_.p_ == '}') return fail(Error::kTrailingComma, r_.past());
        return read_key();
    }
    // Reads the key of a member that begins right here (a cursor made at a
    // key_offset()); 1 as for the member steps.
    int key_here() { return read_key(); }
    std::string_view key() const { return key_; }
    // Where the current member's key begins (to read the member again).
    std::size_t key_offset() const { return key_at_; }
    QEV_JSON_INLINE bool colon() {
        if (r_.p_ == r_.end_) return fail(Error::kEofWhileParsingObject, r_.size());
        if (*r_.p_ != ':') return fail(Error::kExpectedColon, r_.past());
        ++r_.p_;
        return true;
    }

    // Array elements: first_element() right after enter_array(), next_element()
    // after each element. 1: an element follows; 0: the array closed, or an error.
    QEV_JSON_INLINE int first_element() {
        if (*r_.p_ == ']') return close();
        return 1;
    }
    QEV_JSON_INLINE int next_element() {
        r_.skip_ws();
        if (r_.p_ == r_.end_) return fail(Error::kEofWhileParsingList, r_.size());
        if (*r_.p_ == ']') return close();
        if (*r_.p_ != ',') return fail(Error::kExpectedListCommaOrEnd, r_.past());
        ++r_.p_;
        r_.skip_ws();
        if (r_.p_ == r_.end_) return fail(Error::kEofWhileParsingValue, r_.size());
        if (*r_.p_ == ']') return fail(Error::kTrailingComma, r_.past());
        return 1;
    }
    // After the element that must be its array's last (Step::kLast): only
    // the closing bracket may follow.
    bool close_last_element() {
        r_.skip_ws();
        if (r_.p_ == r_.end_) return fail(Error::kEofWhileParsingList, r_.size());
        if (*r_.p_ == ']') return close(), true;
        if (*r_.p_ != ',') return fail(Error::kTrailingCharacters, r_.past());
        ++r_.p_;
        r_.skip_ws();
        if (r_.p_ != r_.end_ && *r_.p_ == ']') return fail(Error::kTrailingComma, r_.past());
        return fail(Error::kTrailingCharacters, r_.p_ == r_.end_ ? r_.size() : r_.past());
    }

    // Reads one whole value and drops it. Its arrays and objects count
    // towards the depth limit unless `unlimited`.
    bool skip(bool unlimited = false);

    // After the outermost value: nothing but white space may follow.
    bool finish() {
        r_.skip_ws();
        if (r_.p_ != r_.end_) return fail(Error::kTrailingCharacters, r_.past());
        return true;
    }

    // Stops with a refusal of the caller's (its message kept by the caller)
    // at byte `at`.
    void refuse(std::size_t at) {
        if (status_.ok()) status_ = {Error::kRefused, at};
    }
    // The point Step::kRefuseAtClose names, when the innermost open container
    // is an array (`in_array`) or an object: past white space, then past a
    // '}' of an object, or a ']' of an array, or a ',' and the white space
    // after it.
    std::size_t close_point(bool in_array) {
        r_.skip_ws();
        if (r_.p_ == r_.end_) return r_.offset();
        if (in_array) {
            if (*r_.p_ == ']') {
                ++r_.p_;
            } else if (*r_.p_ == ',') {
                ++r_.p_;
                r_.skip_ws();
            }
        } else if (*r_.p_ == '}') {
            ++r_.p_;
        }
        return r_.offset();
    }

private:
    [[gnu::cold, gnu::noinline]] int fail(Error e, std::size_t at) {
        if (status_.ok()) status_ = {e, at};
        r_.p_ = r_.end_;
        return 0;
    }
    QEV_JSON_INLINE bool check(Status st) {
        if (st.ok()) return true;
        fail(st.code, st.offset);
        return false;
    }
    QEV_JSON_INLINE bool enter(Error eof, bool unlimited) {
        if (!unlimited && depth_ >= Reader::kMaxDepth) return fail(Error::kRecursionLimitExceeded, r_.past());
        ++r_.p_;
        ++depth_;
        r_.skip_ws();
        if (r_.p_ == r_.end_) return fail(eof, r_.size());
        return true;
    }
    QEV_JSON_INLINE int close() {
        ++r_.p_;
        --depth_;
        return 0;
    }
    QEV_JSON_INLINE int read_key() {
        if (*r_.p_ != '"') return fail(Error::kKeyMustBeString, r_.past());
        key_at_ = r_.offset();
        if (!check(r_.string_token(key_, key_scratch_))) return 0;
        r_.skip_ws();
        return 1;
    }

    Reader r_;
    std::size_t depth_ = 0;
    Status status_;
    std::string_view key_;
    bool key_scratch_ = false;
    std::size_t key_at_ = 0;
};

inline bool Cursor::skip(bool unlimited) {
    // The open containers below the skipped value's own level: one bit each,
    // set for an array (unbounded when `unlimited`, so kept on the heap).
    std::vector<bool> arrays;
    for (;;) {
        // A value is due.
        const Token t = peek();
        switch (t) {
            case Token::kError: return false;
            case Token::kObject:
                if (!enter_object(unlimited)) return false;
                if (first_member()) {
                    if (!colon()) return false;
                    arrays.push_back(false);
                    continue;
                }
                if (!ok()) return false;
                break;
            case Token::kArray:
                if (!enter_array(unlimited)) return false;
                if (first_element()) {
                    arrays.push_back(true);
                    continue;
                }
                break;
            case Token::kString: {
                std::string_view s;
                bool scratch;
                if (!string(s, scratch)) return false;
                break;
            }
            case Token::kNumber: {
                Number k;
                std::uint64_t u;
                std::int64_t i;
                double d;
                if (!number(k, u, i, d)) return false;
                break;
            }
            default:
                if (!literal(t)) return false;
                break;
        }
        // A value is complete: its container takes the next item or closes.
        for (;;) {
            if (arrays.empty()) return true;
            if (arrays.back() ? next_element() : next_member()) {
                if (!arrays.back() && !colon()) return false;
                break;
            }
            if (!ok()) return false;
            arrays.pop_back();
        }
    }
}

}  // namespace qev::json
