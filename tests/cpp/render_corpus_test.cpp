// Properties of the renderer over the fuzz seed corpus and deep documents:
// rendering completes, the text never ends in white space, it parses again,
// and every field declaration reads back as the variant its written form
// stands for.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"
#include "render_property.hpp"
#include "render_support.hpp"

namespace {

using namespace qev;
using namespace qev::testing;

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Calls f on every node below `nodes`, depth first, through every child list
// (task branches and match arms included).
template <class F>
void walk(const Nodes& nodes, F& f) {
    for (const Node& n : nodes) {
        f(n);
        n.visit([&](const auto& p) {
            using P = std::remove_cvref_t<decltype(p)>;
            if constexpr (requires { p.children; }) walk(p.children, f);
            if constexpr (std::is_same_v<P, Task>) {
                if (p.rare->on_pass) walk(*p.rare->on_pass, f);
                if (p.rare->on_fail) walk(*p.rare->on_fail, f);
                if (p.rare->match_arms)
                    for (const MatchArm& arm : *p.rare->match_arms) walk(arm.children, f);
            }
        });
    }
}

// The variant that the parser gives back for the written form of `d`.
std::size_t read_back_variant(const FieldDefault& d) {
    const auto& v = d.v;
    switch (static_cast<FieldDefault::Index>(v.index())) {
        case FieldDefault::Enum: {
            const auto& items = std::get<FieldDefault::Enum>(v);
            if (items.empty()) return FieldDefault::Str;
            return items.size() == 1 ? FieldDefault::Atom : FieldDefault::Enum;
        }
        case FieldDefault::Trit:
            return FieldDefault::Str;
        case FieldDefault::Atom:
            return std::string_view(std::get<FieldDefault::Atom>(v)).find('/') != std::string_view::npos
                       ? FieldDefault::Enum
                       : FieldDefault::Atom;
        default:
            return v.index();
    }
}

void check_field_read_back(const FieldDef& f, const std::string& where) {
    text::OutText line;
    {
        render::Output out(line);
        render::render_field_def(f, out);
    }
    const auto back = parse::parse_field_def(test_ctx(), line.view());
    ASSERT_TRUE(back.has_value()) << where << ": " << line.view();
    EXPECT_EQ(back->default_.v.index(), read_back_variant(f.default_)) << where << ": " << line.view();
}

void check_rendering(const Document& doc, const std::string& where) {
    const std::string text = render::render(doc);
    EXPECT_EQ(unicode::trimmed_end(text), text.size()) << where;
    if (doc.nodes().empty()) {
        EXPECT_EQ(text, "") << where;
    }

    // The parser is total but for sync errors; the renderer writes sync
    // declarations that the parser accepted.
    auto again = parse::parse(text);
    EXPECT_TRUE(again.ok()) << where << "\n" << (again.ok() ? "" : again.error().display());

    auto fields = [&](const Node& n) {
        if (const Define* d = n.get<Define>())
            for (const FieldDef& f : d->fields) check_field_read_back(f, where);
        if (const FormDef* fd = n.get<FormDef>())
            for (const FieldDef& f : fd->fields) check_field_read_back(f, where);
    };
    walk(doc.nodes(), fields);
}

TEST(RenderCorpus, EverySeedRendersTrimmedAndParsesAgain) {
    const std::filesystem::path dir = std::filesystem::path(QEV_SOURCE_DIR) / "fuzz" / "corpus";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::size_t rendered = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string source = read_file(entry.path());
        auto parsed = parse::parse(source);
        if (!parsed.ok()) continue;  // a seed of the parser's error paths
        check_rendering(parsed.value(), entry.path().filename().string());
        EXPECT_EQ(render_property_failure(source), "") << entry.path().filename().string();
        // The module renders the JSON one top-level node at a time: the same
        // text as the whole tree's (unless the reader refuses the JSON).
        OutputBuffer streamed;
        if (!qev_core::render_json(json::document_to_json(parsed.value()), streamed)) {
            EXPECT_EQ(streamed.view(), qev_core::render_doc(parsed.value())) << entry.path().filename().string();
        }
        ++rendered;
    }
    EXPECT_GT(rendered, 0u);
}

// `levels` lines, each `line` indented one blank more than the last.
std::string staircase(int levels, std::string_view line) {
    std::string src;
    for (int k = 0; k < levels; ++k) {
        src.append(static_cast<std::size_t>(k), ' ');
        src += line;
        src += '\n';
    }
    return src;
}

TEST(RenderCorpus, DeepDocumentsRender) {
    for (std::string_view line : {"# h", "[ ] t", "gate:g", "%p", "issue: i", "comment: c"}) {
        auto parsed = parse::parse(staircase(2000, line));
        ASSERT_TRUE(parsed.ok()) << line;
        check_rendering(parsed.value(), std::string(line));
    }
    // Task branches go two and three levels deeper per level.
    std::string src;
    for (int k = 0; k < 400; ++k) {
        src.append(static_cast<std::size_t>(2 * k), ' ');
        src += k % 2 ? "[ ] t\n" : "on_pass:\n";
    }
    auto parsed = parse::parse("[ ] root\n " + src);
    ASSERT_TRUE(parsed.ok());
    check_rendering(parsed.value(), "task branches");
}

}  // namespace
