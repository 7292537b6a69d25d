// The shared line writer: held line breaks, empty lines counted and merged,
// the prefix guards, and the two line-end modes on the same script.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qev/text/line_writer.hpp"

namespace {

using qev::text::Indent;
using qev::text::LineEnds;
using qev::text::LineWriter;

// The text `script` writes, with the breaks still owed at the end dropped.
std::string written(LineEnds ends, const std::function<void(LineWriter&)>& script) {
    qev::text::OutText text;
    LineWriter w(text, ends);
    script(w);
    w.drop_breaks();
    return std::string(text.view());
}

TEST(LineWriter, ScriptsInBothModes) {
    struct Case {
        const char* name;
        std::function<void(LineWriter&)> script;
        const char* kept;
        const char* trimmed;
    };
    // Each script runs in both modes. Kept writes lines as given; Trimmed strips trailing white
    // space, the ideographic space included, so white-space-only lines come out empty.
    const Case cases[] = {
        {"lines joined, last break never written",
         [](LineWriter& w) {
             w.line("a");
             w.line("b");
             // A trailing empty line is only an owed break, which written drops.
             w.empty_line();
         },
         "a\nb", "a\nb"},
        {"leading empty lines are written",
         [](LineWriter& w) {
             w.empty_line();
             w.line("a");
         },
         "\na", "\na"},
        {"empty_line adds, blank_line merges",
         [](LineWriter& w) {
             w.line("a");
             w.empty_line();
             w.empty_line();
             w.line("b");
             w.empty_line();
             // After an empty line, blank_line adds nothing, so c follows b after one empty line;
             // after text it adds one.
             w.blank_line();
             w.line("c");
             w.blank_line();
             w.line("d");
         },
         "a\n\n\nb\n\nc\n\nd", "a\n\n\nb\n\nc\n\nd"},
        {"guards nest and restore the prefix",
         [](LineWriter& w) {
             w.line("a");
             {
                 Indent one(w, 2);
                 w.line("b");
                 {
                     Indent two(w, 3);
                     w.line("c");
                     // Writes without the prefix. The two guards add up to five columns, and each
                     // restores the prefix before it when it ends.
                     w.unindented_line("raw");
                 }
                 w.line("d");
             }
             w.line("e");
         },
         "a\n  b\n     c\nraw\n  d\ne", "a\n  b\n     c\nraw\n  d\ne"},
        {"trailing white space and white-space-only lines",
         [](LineWriter& w) {
             Indent in(w, 2);
             w.line("a \t");
             // In Kept mode the prefix is written even on an empty line.
             w.line("");
             w.line("b\u3000");
             w.line(" ");
         },
         "  a \t\n  \n  b\u3000\n   ", "  a\n\n  b"},
        {"an empty trimmed line counts once, before the next line",
         [](LineWriter& w) {
             w.line("a");
             // Trimmed, this line is the empty line and blank_line merges with it; Kept, it is
             // text, and blank_line adds one more.
             w.line("  ");
             w.blank_line();
             w.line("b");
         },
         "a\n  \n\nb", "a\n\nb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(LineEnds::Kept, c.script), c.kept) << c.name;
        EXPECT_EQ(written(LineEnds::Trimmed, c.script), c.trimmed) << c.name;
    }
}

}  // namespace
