// Helpers shared by the parser tests.
#pragma once

#include <string>
#include <string_view>

#include "qev/parse/parser.hpp"

namespace qev::testing {

// A parser context over the lines of a source text, prepared as the driver
// prepares them (tabs expanded, lines split); the text outlives the context.
struct Source {
    std::string text;
    parse::ParseCtx ctx;
    explicit Source(std::string_view src) : text(parse::expand_tabs(src)) {
        ctx.lines = parse::split_lines(text);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
};

}  // namespace qev::testing
