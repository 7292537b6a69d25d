// libFuzzer target: reads arbitrary bytes as JSON through the syntax layer
// (into a generic Value) and as the JSON syntax tree (into a Document), and
// renders every document read, as `render` does.
// Reading must be total: no crash, no unbounded recursion, no sanitizer
// report. Besides, a failure points inside the text, and what was read
// writes back into text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qev/describe.hpp"
#include "qev/json/tree_reader.hpp"
#include "json_value.hpp"
#include "qev/json/writer.hpp"
#include "qev/lib.hpp"
#include "json_text.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void check_error(std::string_view text, const qev::json::ReadError& e) {
    if (e.message.empty()) broken("read error without a message");
    if (e.line < 1 || e.column > text.size()) broken("read error outside the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Syntax layer: a value written compactly reads back to the same text.
    auto value = qev::json::parse_value(text);
    if (value.ok()) {
        std::string once;
        qev::json::CompactWriter w1(once);
        qev::json::emit(value.value(), w1);
        auto again = qev::json::parse_value(once);
        if (!again.ok()) broken("compact JSON of a value does not read");
        std::string twice;
        qev::json::CompactWriter w2(twice);
        qev::json::emit(again.value(), w2);
        if (once != twice) broken("compact JSON of a value changes when read again");
    } else {
        check_error(text, value.error());
    }

    // Syntax tree: a document read writes JSON that reads without a crash,
    // to an equal tree when it reads at all.
    auto doc = qev::json::read_document(text);
    // render reads one top-level node at a time: same error, same text.
    qev::OutputBuffer streamed;
    const auto streamed_error = qev_core::render_json(text, streamed);
    if (streamed_error.has_value() != !doc.ok()) broken("render and the tree reader disagree");
    if (!doc.ok()) {
        check_error(text, doc.error());
        if (streamed_error->display() != doc.error().display()) broken("render reports another error");
        return 0;
    }
    const std::string json = qev::json::document_to_json(doc.value());
    auto back = qev::json::read_document(json);
    if (back.ok() && !(back.value() == doc.value())) broken("syntax tree changes when written and read");

    // Rendering never fails; its text ends without a line break or blank.
    const std::string text_out = qev_core::render_doc(doc.value());
    if (!text_out.empty() && (text_out.back() == '\n' || text_out.back() == ' '))
        broken("rendered text ends in white space");
    if (streamed.view() != text_out) broken("render of one node at a time writes another text");
    return 0;
}
