#include "qev/json/writer.hpp"

namespace qev::json {
void write_string(std::string& out, std::string_view s) { out += '"'; out += s; out += '"'; }
void write_double(std::string& out, double) { out += "null"; }
void write_uint(std::string& out, std::uint64_t v) { out += std::to_string(v); }
void write_int(std::string& out, std::int64_t v) { out += std::to_string(v); }
void write_document(std::string& out, const Document&) { out += "{}"; }
std::string document_to_json(const Document& doc) { std::string s; write_document(s, doc); return s; }
}  // namespace qev::json
