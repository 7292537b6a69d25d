// JSON text for tests: a whole document written at once, and the compact
// writer under a short name.
#pragma once

#include <string>

#include "qev/json/writer.hpp"
#include "qev/types.hpp"

namespace qev::json {

using CompactWriter = Writer<Compact>;

// The pretty JSON syntax tree of `doc`, as parse writes it.
inline std::string document_to_json(const Document& doc) {
    std::string out;
    write_document(out, doc);
    return out;
}

}  // namespace qev::json
