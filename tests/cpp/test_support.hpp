// Helpers shared by the parser tests.
#pragma once

#include <gtest/gtest.h>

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

// Parses a whole source that must parse; an error fails the test.
inline Document parse_ok(std::string_view src) {
    auto r = parse::parse(src);
    if (!r.ok()) ADD_FAILURE() << src << "\n" << r.error().display();
    return r.ok() ? std::move(r).value() : Document{};
}

// The kind names of a node list.
inline std::vector<std::string> kinds(const Nodes& nodes) {
    std::vector<std::string> out;
    for (const Node& n : nodes) out.emplace_back(n.kind_name());
    return out;
}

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
