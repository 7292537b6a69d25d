// JSON text writing: the scalar layer (string escaping, integer and double
// number text) and the pretty syntax tree, emitted by the description walk of
// emit.hpp into a PrettyWriter.
#include "qev/json/writer.hpp"
#include "qev/text/number.hpp"

#include <cmath>
#include <cstring>
#include <new>

#include "qev/json/emit.hpp"

namespace qev::json {

// ---------------------------------------------------------------- scalars

namespace {

// For each byte: 0 when it is copied as it is, else the letter after the
// backslash of its escape ('u' for \u00xx).
constexpr std::array<char, 256> kEscape = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 'u';
    t['"'] = '"';
    t['\\'] = '\\';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    return t;
}();

template <class Out>
void put_string(Out& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    const char* run = s.data();
    const char* const end = s.data() + s.size();
    for (const char* p = run; p != end; ++p) {
        const char e = kEscape[static_cast<unsigned char>(*p)];
        if (e == 0) [[likely]] continue;
        out.append(run, p);
        run = p + 1;
        if (e == 'u') {
            const auto c = static_cast<unsigned char>(*p);
            const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(esc, 6);
        } else {
            const char esc[2] = {'\\', e};
            out.append(esc, 2);
        }
    }
    out.append(run, end);
    out.push_back('"');
}

template <class Out>
void put_double(Out& out, double x) {
    if (!std::isfinite(x)) {
        out.append("null");
        return;
    }
    if (std::signbit(x)) {
        out.push_back('-');
        x = -x;
    }
    if (x == 0) {
        out.append("0.0");
        return;
    }
    const text::ShortestDigits d = text::shortest_digits(x);
    const char* const digits = d.digits();
    const int n = d.count;
    const int exp = d.point - 1;  // the exponent of the first digit

    // Positional notation for first-digit exponents in this window,
    // scientific notation outside it.
    constexpr int kPositionalFrom = -5, kPositionalTo = 15;
    if (exp >= kPositionalFrom && exp <= kPositionalTo) {
        if (n - 1 <= exp) {  // whole number
            out.append(digits, static_cast<std::size_t>(n));
            out.append(static_cast<std::size_t>(exp + 1 - n), '0');
            out.append(".0");
        } else if (exp >= 0) {
            // One append of at most 18 bytes: the digits with the point put in.
            char text[24];
            const auto whole = static_cast<std::size_t>(exp + 1);
            std::memcpy(text, digits, whole);
            text[whole] = '.';
            std::memcpy(text + whole + 1, digits + whole, static_cast<std::size_t>(n) - whole);
            out.append(text, static_cast<std::size_t>(n) + 1);
        } else {
            out.append("0.");
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out.append(digits, static_cast<std::size_t>(n));
        }
        return;
    }
    out.push_back(digits[0]);
    if (n > 1) {
        out.push_back('.');
        out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out.push_back('e');
    out.push_back(exp >= 0 ? '+' : '-');
    text::append_integer(out, static_cast<std::uint64_t>(exp >= 0 ? exp : -exp));
}

}  // namespace

void write_string(std::string& out, std::string_view s) { put_string(out, s); }
void write_string(OutputBuffer& out, std::string_view s) { put_string(out, s); }
void write_uint(std::string& out, std::uint64_t v) { text::append_integer(out, v); }
void write_uint(OutputBuffer& out, std::uint64_t v) { text::append_integer(out, v); }
void write_int(std::string& out, std::int64_t v) { text::append_integer(out, v); }
void write_int(OutputBuffer& out, std::int64_t v) { text::append_integer(out, v); }
void write_double(std::string& out, double x) { put_double(out, x); }
void write_double(OutputBuffer& out, double x) { put_double(out, x); }

// ---------------------------------------------------------------- syntax tree

void write_document(std::string& out, const Document& doc) {
    PrettyWriter w(out);
    emit(doc, w);
}

void write_document(OutputBuffer& out, const Document& doc) {
    Writer<Pretty, OutputBuffer> w(out);
    emit(doc, w);
}

struct DocumentPieces::State {
    explicit State(OutputBuffer& out) : writer(out), pieces(writer) {}
    Writer<Pretty, OutputBuffer> writer;
    PieceEmitter<Writer<Pretty, OutputBuffer>> pieces;
};

DocumentPieces::DocumentPieces(OutputBuffer& out) {
    static_assert(sizeof(State) <= kStateBytes && alignof(State) <= alignof(std::max_align_t));
    State* state = new (state_) State(out);
    try {
        // The document's members before its nodes: those of an empty one
        // (made once; a Document has an arena of its own).
        static const Document header;
        state->pieces.open(header);
    } catch (...) {
        state->~State();
        throw;
    }
}

DocumentPieces::~DocumentPieces() { state().~State(); }

void DocumentPieces::node(const Node& n) { state().pieces.element(n); }

void DocumentPieces::open_group(const Group& header) { state().pieces.open(header); }

void DocumentPieces::close_group() { state().pieces.close(); }

void DocumentPieces::finish() { state().pieces.close(); }

}  // namespace qev::json
