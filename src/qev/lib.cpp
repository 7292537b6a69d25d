/*
 * These are thin entry points over the parse, format, render, convert and index modules. Each
 * function either builds a whole Document or streams nodes from parse_stream (or from read_nodes,
 * for JSON) into a sink that writes straight into an OutputBuffer. The forms that stream text
 * record the buffer's size before writing, so a failed parse can cut the output back to it.
 * Entries that take a Document call check_owned first. The string forms make a local buffer or
 * delegate, while the appending forms add to the caller's buffer after any bytes already in it.
 */
#include "qev/lib.hpp"

#include "qev/convert/from_json.hpp"
#include "qev/convert/from_markdown.hpp"
#include "qev/format/formatter.hpp"
#include "qev/convert/to_json.hpp"
#include "qev/index/doc_index.hpp"
#include "qev/index/doc_index_json.hpp"
#include "qev/parse/parse.hpp"
#include "qev/json/tree_reader.hpp"
#include "qev/json/writer.hpp"
#include "qev/ownership.hpp"
#include "qev/render/renderer.hpp"

namespace qev_core {

Result<Document, ParseError> parse_source(std::string_view source) { return qev::parse::parse(source); }

Result<Document, ParseError> parse_source_borrowed(Borrowed source) {
    return qev::parse::parse_borrowed(source);
}

namespace {

using qev::parse::parse_stream;

// Streams into a writer of pieces (DocumentPieces, DocumentFormatter), then
// finishes it; on an error `out` is cut back to its first `before` bytes,
// what it held before the writer began.
template <class Pieces>
std::optional<ParseError> stream_into(std::string_view source, qev::OutputBuffer& out,
                                      std::size_t before, Pieces& pieces) {
    if (auto error = parse_stream(source, pieces)) {
        out.resize(before);
        return error;
    }
    // The writer is finished only after a clean parse, so no closing bytes ever follow a
    // truncation.
    pieces.finish();
    return std::nullopt;
}

}  // namespace

std::optional<ParseError> parse_json(std::string_view source, qev::OutputBuffer& out) {
    // The size is recorded before the writer is made, so the caller's earlier bytes survive a
    // failed parse and only this call's output is cut.
    const std::size_t before = out.size();
    qev::json::DocumentPieces pieces(out);
    return stream_into(source, out, before, pieces);
}

Result<std::string, ParseError> fmt(std::string_view source) {
    qev::OutputBuffer out;
    // This delegates to the appending form and copies the finished view into a std::string; the
    // error is moved into Err.
    if (auto error = fmt(source, out)) return qev::Err{std::move(*error)};
    return std::string(out.view());
}

std::optional<ParseError> fmt(std::string_view source, qev::OutputBuffer& out) {
    const std::size_t before = out.size();
    qev::format::DocumentFormatter pieces(out, source.size());
    return stream_into(source, out, before, pieces);
}

// The entries that read a whole Document check first, in checked builds, that
// it holds only memory of its own (ownership.hpp).

std::string render_doc(const Document& doc) {
    qev::check_owned(doc);
    return qev::render::render(doc);
}

void render_doc(const Document& doc, qev::OutputBuffer& out) {
    qev::check_owned(doc);
    qev::render::render(doc, out);
}

std::optional<qev::json::ReadError> render_json(std::string_view json, qev::OutputBuffer& out) {
    // Nodes come one at a time, whole, as render_nodes writes a list: the
    // scopes a node leaves open are counted before it goes, for a divider
    // after it.
    struct Render final : qev::NodeSink {
        explicit Render(qev::OutputBuffer& out) : o(out) {}
        void node(const qev::Node& n) override {
            // A Divider first closes the scopes that the previous node left open. `open` is 0
            // before the first node, so a leading Divider closes nothing.
            if (n.get<qev::Divider>()) qev::render::close_open_scopes(open, o);
            qev::render::render_node(n, o);
            // The count is replaced, not added to: only the latest node's open scopes matter for
            // the next Divider.
            open = qev::render::open_scopes_after(n);
        }
        void open_group(const qev::Group&) override {}  // never: groups come whole
        void close_group() override {}
        qev::render::Output o;
        std::size_t open = 0;
    } render(out);
    auto error = qev::json::read_nodes(json, render);
    // Finish runs only when every node was read. On a read error, `out` keeps the partial text
    // already rendered.
    if (!error) render.o.finish();
    return error;
}

Result<std::string, ConvertError> to_json(const Document& doc) {
    qev::check_owned(doc);
    return qev::convert::to_json(doc);
}

std::optional<ConvertError> to_json(const Document& doc, qev::OutputBuffer& out) {
    qev::check_owned(doc);
    return qev::convert::to_json(doc, out);
}

std::string display(const SourceError& error) {
    // std::visit calls display() on whichever alternative the variant holds.
    return std::visit([](const auto& e) { return e.display(); }, error);
}

std::optional<SourceError> to_json(std::string_view source, qev::OutputBuffer& out) {
    qev::convert::DataCollector data(source);
    // Nothing reaches `out` until the whole parse succeeds, so a parse error leaves it untouched.
    // A write error is wrapped into the same variant.
    if (auto error = parse_stream(source, data)) return SourceError(std::move(*error));
    if (auto error = data.write(out)) return SourceError(std::move(*error));
    return std::nullopt;
}

qev::index::DocIndex build_index(const Document& doc) {
    qev::check_owned(doc);
    return qev::index::DocIndex::build(doc);
}

Result<qev::index::DocIndex, ParseError> build_index(std::string_view source) {
    qev::index::IndexBuilder builder;
    if (auto error = parse_stream(source, builder)) return qev::Err{std::move(*error)};
    return builder.finish();
}

std::optional<ParseError> build_index(std::string_view source, qev::OutputBuffer& out) {
    qev::index::IndexBuilder builder;
    // As with the data object, no truncation is needed: the index is written only after the parse
    // has succeeded.
    if (auto error = parse_stream(source, builder)) return error;
    qev::index::to_json(builder.finish_in_place(), out);
    return std::nullopt;
}

Result<Document, ConvertError> from_json(std::string_view json) { return qev::convert::from_json(json); }
Result<Document, ConvertError> from_json(Borrowed json) { return qev::convert::from_json(json); }

Result<Document, ConvertError> from_markdown(std::string_view md) {
    return qev::convert::from_markdown(md);
}
Result<Document, ConvertError> from_markdown(Borrowed md) { return qev::convert::from_markdown(md); }

}  // namespace qev_core
