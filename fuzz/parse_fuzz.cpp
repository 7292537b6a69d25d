// libFuzzer target: parses arbitrary bytes and writes the JSON syntax tree;
// the streaming parse must write the same JSON, formatted text, data object
// and index (or fail with the same error) as the tree;
// every input that parses also goes through the data export, the index and
// the renderer, and is formatted, and the formatted text parsed again.
// Parsing and formatting must be total (no crash, no unbounded recursion, no
// sanitizer report), and for valid UTF-8 input the JSON text and the
// formatted text must be valid UTF-8 too: the module turns them into Python
// strs, which fails on a split character. The formatted text must parse;
// outside the rows of the table in fmt_property.hpp it must parse into the
// same tree and format to itself. With QEV_FMT_PROPERTY=report in the
// environment an input that breaks it is reported on standard error and the
// run goes on (crashes still stop it), so that one long run shows every
// class it finds. The render property of render_property.hpp holds too
// (QEV_RENDER_PROPERTY=report reports it the same way).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "qev/format/formatter.hpp"
#include "qev/index/doc_index_json.hpp"
#include "qev/json/writer.hpp"
#include "qev/lib.hpp"
#include "qev/unicode/unicode.hpp"
#include "../tests/cpp/fmt_property.hpp"
#include "../tests/cpp/render_property.hpp"
#include "utf8.hpp"

namespace {

using qev_fuzz::valid_utf8;

bool report_only() {
    static const bool report = [] {
        const char* v = std::getenv("QEV_FMT_PROPERTY");
        return v && std::string_view(v) == "report";
    }();
    return report;
}

// The layout of fmt's output: exactly one final line break (an empty
// document gives "\n" alone) and no trailing white space on any line.
bool well_laid_out(std::string_view text) {
    if (text.empty() || text.back() != '\n') return false;
    if (text != "\n" && text.ends_with("\n\n")) return false;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view line = text.substr(start, nl - start);
        if (qev::unicode::trimmed_end(line) != line.size()) return false;
        start = nl + 1;
    }
    return true;
}

bool same_error(const qev::ParseError& a, const qev::ParseError& b) {
    return a.code == b.code && a.kind == b.kind && a.message == b.message &&
           a.declaration == b.declaration && a.line == b.line && a.column == b.column;
}

[[noreturn]] void stream_differs(const char* what) {
    std::fprintf(stderr, "streaming parse: %s differs from the tree's\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    auto parsed = qev_core::parse_source(source);
    qev::OutputBuffer streamed_json, streamed_text;
    const auto json_error = qev_core::parse_json(source, streamed_json);
    const auto fmt_error = qev_core::fmt(source, streamed_text);
    if (!parsed) {
        if (!json_error || !same_error(*json_error, parsed.error())) stream_differs("parse error");
        if (!fmt_error || !same_error(*fmt_error, parsed.error())) stream_differs("fmt error");
        if (!streamed_json.empty() || !streamed_text.empty()) stream_differs("output on error");
        qev::OutputBuffer data;
        const auto data_error = qev_core::to_json(source, data);
        const auto* data_parse_error = data_error ? std::get_if<qev::ParseError>(&*data_error) : nullptr;
        if (!data_parse_error || !same_error(*data_parse_error, parsed.error())) stream_differs("data object error");
        const auto index = qev_core::build_index(source);
        if (index || !same_error(index.error(), parsed.error())) stream_differs("index error");
        const std::string message = parsed.error().display();
        if (valid_utf8(source) && !valid_utf8(message)) {
            std::fprintf(stderr, "parse error text is not valid UTF-8\n");
            std::abort();
        }
        return 0;
    }
    std::string json;
    qev::json::write_document(json, parsed.value());
    if (json_error || streamed_json.view() != json) stream_differs("JSON");
    if (valid_utf8(source) && !valid_utf8(json)) {
        std::fprintf(stderr, "JSON syntax tree is not valid UTF-8\n");
        std::abort();
    }

    auto exported = qev_core::to_json(parsed.value());
    const std::string index = qev::index::to_json(qev_core::build_index(parsed.value()));
    qev::OutputBuffer streamed_data;
    if (qev_core::to_json(source, streamed_data) || !exported || streamed_data.view() != exported.value())
        stream_differs("data object");
    auto streamed_index = qev_core::build_index(source);
    if (!streamed_index || qev::index::to_json(streamed_index.value()) != index) stream_differs("index");
    const std::string rendered = qev_core::render_doc(parsed.value());
    if (valid_utf8(source) && (!exported || !valid_utf8(exported.value()) || !valid_utf8(index) ||
                               !valid_utf8(rendered))) {
        std::fprintf(stderr, "data object, index or rendered text is not valid UTF-8\n");
        std::abort();
    }

    const std::string formatted = qev::format::format(parsed.value(), source.size());
    if (fmt_error || streamed_text.view() != formatted) stream_differs("formatted text");
    if (!well_laid_out(formatted)) {
        std::fprintf(stderr, "formatted text has trailing white space or line breaks\n");
        std::abort();
    }
    if (valid_utf8(source) && !valid_utf8(formatted)) {
        std::fprintf(stderr, "formatted text is not valid UTF-8\n");
        std::abort();
    }
    // Reading the formatted text must be total, whatever it holds.
    auto again = qev_core::parse_source(formatted);
    if (again) qev::format::format(again.value(), formatted.size());

    if (const std::string failure = qev::testing::fmt_property_failure(source); !failure.empty()) {
        std::fprintf(stderr, "fmt property: %s\n", failure.c_str());
        if (!report_only()) std::abort();
    }
    if (const std::string failure = qev::testing::render_property_failure(source); !failure.empty()) {
        std::fprintf(stderr, "render property: %s\n", failure.c_str());
        const char* report = std::getenv("QEV_RENDER_PROPERTY");
        if (!report || std::string_view(report) != "report") std::abort();
    }
    return 0;
}
