// JSON text for tests: a whole document written at once, a whole syntax tree
// read into a Document, and the compact writer under a short name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qev/describe.hpp"
#include "qev/json/tree_reader.hpp"
#include "qev/json/writer.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev::json {

using CompactWriter = Writer<Compact>;

// The pretty JSON syntax tree of `doc`, as parse writes it.
inline std::string document_to_json(const Document& doc) {
    std::string out;
    write_document(out, doc);
    return out;
}

// Reads the JSON syntax tree `text` as read_nodes does, handing each node to
// the callable `f` (taking `const Node&`).
template <class F>
std::optional<ReadError> for_each_node(std::string_view text, F&& f) {
    struct Sink final : NodeSink {
        F& f;
        explicit Sink(F& fn) : f(fn) {}
        void node(const Node& n) override { f(n); }
        void open_group(const Group&) override {}
        void close_group() override {}
    } sink(f);
    return read_nodes(text, sink);
}

// The JSON syntax tree `text` as a Document: every node that the streaming
// reader (what render reads) hands over, copied into the document's arena;
// or the first read error.
inline Result<Document, ReadError> read_document(std::string_view text) {
    Document doc;
    auto error = for_each_node(text, [&](const Node& n) { doc.append(n); });
    if (error) return Err{std::move(*error)};
    return doc;
}

}  // namespace qev::json
