#include "qev/lib.hpp"

#include "qev/parse/parser.hpp"

namespace qev_core {

Result<Document, ParseError> parse_source(std::string_view source) { return qev::parse::parse(source); }

}  // namespace qev_core
