// The renderer's core: the output (indentation from a fixed run of blanks,
// held-back line ends, number text, the final trim), the entry points, the
// dispatch of a node to its kind's template, and the line shapes that
// several families share.
#include <algorithm>
#include <array>
#include <charconv>

#include "qev/render/renderer.hpp"
#include "qev/render/templates.hpp"
#include "qev/text/each_line.hpp"
#include "qev/text/number.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::render {

namespace {

constexpr unsigned kIndentWidth = 4;

// Indentation is copied from here, in runs of at most this many blanks.
constexpr auto kBlanks = [] {
    std::array<char, 256> a{};
    a.fill(' ');
    return a;
}();

// A first guess at the output size of a document, per top-level node; the
// buffer still grows when the guess is short. Callers that know the size of
// the input (the JSON text) reserve for themselves and use the appending
// overload.
constexpr std::size_t kReservePerNode = 64;

}  // namespace

// ---------------------------------------------------------------- Output

void Output::start_line(unsigned depth, unsigned extra) {
    flush();
    std::size_t n = std::size_t{depth} * kIndentWidth + extra;
    while (n > 0) {
        const std::size_t k = std::min(n, kBlanks.size());
        buf_.append(kBlanks.data(), k);
        n -= k;
    }
}

void Output::put_unsigned(std::uint64_t v) {
    flush();
    text::append_integer(buf_, v);
}

void Output::put_signed(std::int64_t v) {
    flush();
    text::append_integer(buf_, v);
}

void Output::put_double(double v) {
    flush();
    text::append_double(buf_, v);
}

void Output::finish() {
    pending_ = 0;
    const std::string_view mine = std::string_view(buf_).substr(start_);
    buf_.resize(start_ + unicode::trimmed_end(mine));
}

// ---------------------------------------------------------------- entry points

std::string render(const Document& doc) {
    std::string out;
    out.reserve(doc.nodes.size() * kReservePerNode);
    render(doc, out);
    return out;
}

void render(const Document& doc, std::string& out) {
    Output o(out);
    for (const Node& n : doc.nodes) render_node(n, 0, o);
    o.finish();
}

void render_node(const Node& node, unsigned depth, Output& out) {
    node.visit(NodeTemplates{depth, out});
}

// ---------------------------------------------------------------- shared line shapes

void render_children(const Nodes& nodes, unsigned depth, Output& out) {
    for (const Node& n : nodes) render_node(n, depth, out);
}

void render_pairs(const PairList& pairs, unsigned depth, Output& out) {
    for (const auto& [key, value] : pairs) out.line(depth, 4, key, ": ", value);
}

void render_list(const Vec<Text>& items, std::string_view sep, std::string_view before,
                 std::string_view after, Output& out) {
    bool first = true;
    for (const Text& item : items) {
        if (!first) out.put(sep);
        out.put(before, item, after);
        first = false;
    }
}

void render_block_lines(std::string_view value, unsigned depth, unsigned extra, Output& out) {
    text::for_each_line(value, [&](std::string_view line) { out.line(depth, extra, line); });
}

}  // namespace qev::render
