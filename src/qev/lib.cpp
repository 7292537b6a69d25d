#include "qev/lib.hpp"

#include "qev/convert/from_json.hpp"
#include "qev/convert/from_markdown.hpp"
#include "qev/format/formatter.hpp"
#include "qev/parse/parser.hpp"
#include "qev/render/renderer.hpp"

namespace qev_core {

Result<Document, ParseError> parse_source(std::string_view source) { return qev::parse::parse(source); }

Result<std::string, ParseError> fmt(std::string_view source) {
    auto parsed = qev::parse::parse(source);
    if (!parsed) return qev::Err{std::move(parsed).error()};
    return qev::format::format(parsed.value(), source.size());
}

namespace {

// The rendered text of an imported document; the text is about as long as
// its input.
Result<std::string, ConvertError> render_import(Result<Document, ConvertError> doc, std::size_t input) {
    if (!doc) return qev::Err{std::move(doc.error())};
    std::string out;
    out.reserve(input + input / 8 + 16);
    qev::render::render(doc.value(), out);
    return out;
}

}  // namespace

Result<std::string, ConvertError> from_json(std::string_view json) {
    return render_import(qev::convert::from_json(json), json.size());
}

Result<std::string, ConvertError> from_markdown(std::string_view md) {
    return render_import(qev::convert::from_markdown(md), md.size());
}

}  // namespace qev_core
