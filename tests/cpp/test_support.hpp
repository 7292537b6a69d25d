// Helpers shared by the parser tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The texts of the Prose nodes of a list, "<Kind>" for any other node.
inline std::vector<std::string> texts(const Nodes& nodes) {
    std::vector<std::string> out;
    for (const Node& n : nodes) {
        if (const Prose* p = n.get<Prose>()) out.push_back(p->text);
        else out.push_back(std::string("<").append(n.kind_name()).append(">"));
    }
    return out;
}

}  // namespace qev::testing
