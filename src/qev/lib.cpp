#include "qev/lib.hpp"

#include "qev/convert/to_json.hpp"
#include "qev/index/doc_index.hpp"
#include "qev/index/doc_index_json.hpp"
#include "qev/parse/parser.hpp"

namespace qev_core {

Result<Document, ParseError> parse_source(std::string_view source) { return qev::parse::parse(source); }

Result<std::string, ConvertError> to_json(const Document& doc) { return qev::convert::to_json(doc); }

std::string build_index(const Document& doc) {
    return qev::index::to_json(qev::index::DocIndex::build(doc));
}

}  // namespace qev_core
