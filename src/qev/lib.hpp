// The library root: the public functions that the Python module calls.
// Each is a pure function of its argument; errors are returned as values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qev/convert/error.hpp"
#include "qev/index/doc_index.hpp"
#include "qev/json/reader.hpp"
#include "qev/out_buffer.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev_core {

using qev::Borrowed;
using qev::Document;
using qev::ParseError;
using qev::Result;
using qev::convert::ConvertError;

// Parses .qev source into a Document, or the first parse error. The
// document holds its own copy of the source.
Result<Document, ParseError> parse_source(std::string_view source);
// The same without the copy: the document's texts slice `source`, which the
// caller keeps alive and unchanged for as long as the document.
Result<Document, ParseError> parse_source_borrowed(Borrowed source);

// Parses .qev source and appends its pretty JSON syntax tree to `out`, a
// node at a time (no whole tree is kept); the parse error, with nothing
// written, when the source does not parse.
std::optional<ParseError> parse_json(std::string_view source, qev::OutputBuffer& out);

// Parses .qev source and writes it back in the fmt layout; a parse error is
// returned unchanged and nothing is formatted.
Result<std::string, ParseError> fmt(std::string_view source);
// The same text appended to `out`; the parse error, with nothing written,
// when the source does not parse.
std::optional<ParseError> fmt(std::string_view source, qev::OutputBuffer& out);

// Writes a Document as .qev text in the render dialect (never fails). The
// appending form writes into a caller's buffer, which it may have reserved.
std::string render_doc(const Document& doc);
void render_doc(const Document& doc, qev::OutputBuffer& out);
// Reads the JSON syntax tree and writes it as .qev text in the render
// dialect, appended to `out`, one top-level node at a time (no whole tree is
// kept); the first read error, with nothing usable in `out`, when the JSON is
// not a syntax tree.
std::optional<qev::json::ReadError> render_json(std::string_view json, qev::OutputBuffer& out);
// The JSON data object of a document (pretty JSON text), or the error of
// writing it.
Result<std::string, ConvertError> to_json(const Document& doc);
// The same text appended to `out`; the error, with nothing usable in `out`,
// when it cannot be written.
std::optional<ConvertError> to_json(const Document& doc, qev::OutputBuffer& out);

// The error of a function that parses and then converts: either step's.
using SourceError = std::variant<ParseError, ConvertError>;
// "{kind}: {message}" of either.
std::string display(const SourceError& error);

// Parses .qev source and appends its JSON data object to `out`; only what
// the object needs of each node is kept, not the tree. The parse error (or
// the writing error), with nothing usable in `out`, when it fails.
std::optional<SourceError> to_json(std::string_view source, qev::OutputBuffer& out);

// The document index of a document (never fails).
qev::index::DocIndex build_index(const Document& doc);
// The document index of .qev source, built as it is parsed (no whole tree is
// kept), or the parse error.
Result<qev::index::DocIndex, ParseError> build_index(std::string_view source);
// The same index appended to `out` as its pretty JSON text; the parse error,
// with nothing written, when the source does not parse.
std::optional<ParseError> build_index(std::string_view source, qev::OutputBuffer& out);

// Converts any JSON text into a document (entity definitions and prose), or
// the JSON read error as a ConvertError. The document keeps a copy of
// `json`; given a Borrowed text it slices that text, which must outlive it.
Result<Document, ConvertError> from_json(std::string_view json);
Result<Document, ConvertError> from_json(Borrowed json);

// Converts Markdown into a document; never fails in practice. Copies or
// borrows `md` as from_json does.
Result<Document, ConvertError> from_markdown(std::string_view md);
Result<Document, ConvertError> from_markdown(Borrowed md);

}  // namespace qev_core
