// Helpers shared by the renderer tests: rendering a parsed source, a
// hand-built document, or one node at a given depth.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "qev/render/renderer.hpp"
#include "build_support.hpp"
#include "test_support.hpp"

namespace qev::testing {

// The render text of a source that must parse.
inline std::string render_source(std::string_view src) { return render::render(parse_ok(src)); }

// A document whose records `fill` builds by hand (in the tests' arena).
template <class F>
Document build_doc(F&& fill) {
    Nodes built;
    fill(built);
    Document doc;
    for (const Node& n : built) doc.append(n);  // copies in the document's arena
    return doc;
}

// The text of the first node of `doc` at `depth`, followed by a line "END"
// at depth 0, so that the empty lines a template writes after itself show.
inline std::string render_first(const Document& doc, unsigned depth = 0) {
    text::OutText text;
    render::Output out(text);
    if (!doc.nodes().empty()) {
        render::Indent in(out, depth * render::kLevel);
        render::render_node(doc.nodes().front(), out);
    }
    out.line("END");
    out.finish();
    return std::string(text.view());
}

// One row of a table: a source and its expected render text.
struct RenderCase {
    std::string_view src;
    std::string_view want;
};

template <std::size_t N>
void expect_renders(const RenderCase (&cases)[N]) {
    for (const RenderCase& c : cases) EXPECT_EQ(render_source(c.src), c.want) << c.src;
}

// A prose node of the given text, for hand-built documents.
inline Prose prose(std::string_view text) {
    Prose p;
    p.text = txt(text);
    return p;
}

}  // namespace qev::testing
