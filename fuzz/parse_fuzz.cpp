// libFuzzer target: parses arbitrary bytes and writes the JSON syntax tree;
// every input that parses is also formatted, and the formatted text parsed
// again. Parsing and formatting must be total (no crash, no unbounded
// recursion, no sanitizer report), and for valid UTF-8 input the JSON text
// and the formatted text must be valid UTF-8 too: the module turns them into
// Python strs, which fails on a split character.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qev/format/formatter.hpp"
#include "qev/json/writer.hpp"
#include "qev/lib.hpp"
#include "qev/unicode/unicode.hpp"

namespace {

// Strict UTF-8 check (no overlongs, no surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const std::uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    auto parsed = qev_core::parse_source(source);
    if (!parsed) {
        const std::string message = parsed.error().display();
        if (valid_utf8(source) && !valid_utf8(message)) {
            std::fprintf(stderr, "parse error text is not valid UTF-8\n");
            std::abort();
        }
        return 0;
    }
    const std::string json = qev::json::document_to_json(parsed.value());
    if (valid_utf8(source) && !valid_utf8(json)) {
        std::fprintf(stderr, "JSON syntax tree is not valid UTF-8\n");
        std::abort();
    }

    const std::string formatted = qev::format::format(parsed.value(), source.size());
    if (!well_laid_out(formatted)) {
        std::fprintf(stderr, "formatted text has trailing white space or line breaks\n");
        std::abort();
    }
    if (valid_utf8(source) && !valid_utf8(formatted)) {
        std::fprintf(stderr, "formatted text is not valid UTF-8\n");
        std::abort();
    }
    // The formatted text may be refused (a few layouts do not parse back);
    // reading it must still be total.
    auto again = qev_core::parse_source(formatted);
    if (again) qev::format::format(again.value(), formatted.size());
    return 0;
}
