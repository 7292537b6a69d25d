// Properties of fmt over whole documents: the fuzz seeds and the Markdown
// files of the shared corpora. For every text that parses, the formatted text
// has no trailing white space on any line, ends with exactly one line break,
// and parses again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qev/lib.hpp"
#include "qev/unicode/unicode.hpp"
#include "build_support.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Checks the properties on one source; returns false when it did not parse.
bool check_properties(const std::string& source, const std::string& name) {
    auto formatted = qev_core::fmt(source);
    auto parsed = qev_core::parse_source(source);
    EXPECT_EQ(formatted.ok(), parsed.ok()) << name;
    if (!formatted.ok()) return false;
    const std::string& out = formatted.value();

    EXPECT_TRUE(out.ends_with('\n')) << name;
    EXPECT_TRUE(out == "\n" || !out.ends_with("\n\n")) << name;
    std::size_t start = 0, line_no = 1;
    while (start < out.size()) {
        const std::size_t nl = out.find('\n', start);
        const std::string_view line = std::string_view(out).substr(start, nl - start);
        EXPECT_EQ(qev::unicode::trimmed_end(line), line.size())
            << name << ": trailing white space on output line " << line_no << ": " << line;
        start = nl + 1;
        ++line_no;
    }

    auto again = qev_core::parse_source(out);
    EXPECT_TRUE(again.ok()) << name << ": "
                            << (again.ok() ? std::string() : again.error().display());
    return true;
}

TEST(FormatCorpus, FuzzSeeds) {
    const fs::path dir = fs::path(QEV_SOURCE_DIR) / "fuzz" / "corpus";
    std::size_t parsed = 0;
    for (const fs::path& file : files_in(dir))
        parsed += check_properties(read_file(file), file.filename().string());
    EXPECT_GT(parsed, 40u);
}

TEST(FormatCorpus, MarkdownFilesAndNaughtyStrings) {
    const fs::path dir = qev::testing::corpora_dir() / "markdown";
    if (!qev::testing::have_corpus(dir)) return;
    std::size_t parsed = 0;
    for (const fs::path& file : files_in(dir))
        parsed += check_properties(read_file(file), file.filename().string());
    EXPECT_GT(parsed, 0u);

    const fs::path naughty = qev::testing::corpora_dir() / "naughty-strings" / "blns.txt";
    if (!qev::testing::have_corpus(naughty)) return;
    EXPECT_TRUE(check_properties(read_file(naughty), "blns.txt"));
}

// The layout writes some trees in forms that the parser refuses: a sync
// declaration without a name (reachable through a nameless sub-heading of a
// "Sync" heading) comes back as a nameless "sync:" line, and lattice bodies
// are read four columns deep while the layout indents their children by two,
// so a heading inside one becomes a sub-heading of an enclosing "Sync"
// heading, with a class that is not checked where it first stood.
TEST(FormatCorpus, LayoutsThatDoNotParseBack) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
        const char* reparse_code;
    };
    const Case cases[] = {
        {"nameless sync sub-heading", "# Sync\n  ##\n    class: canon\n",
         "# Sync\n  sync:\n    class: canon\n    source:\n    identity:\n    mode:\n"
         "    target:\n    schedule:\n    scope:\n",
         "E_SYNC_MISSING_NAME"},
        {"heading inside a lattice body under Sync",
         "# Sync\n  lattice_schema:\n      ## foo\n        class: bogus\n",
         "# Sync\n  lattice_schema:\n    ## foo\n      class: bogus\n", "E_SYNC_INVALID_CLASS"},
    };
    for (const Case& c : cases) {
        auto formatted = qev_core::fmt(c.source);
        ASSERT_TRUE(formatted.ok()) << c.name;
        EXPECT_EQ(formatted.value(), c.expected) << c.name;
        auto again = qev_core::parse_source(formatted.value());
        ASSERT_FALSE(again.ok()) << c.name;
        EXPECT_EQ(again.error().code, c.reparse_code) << c.name;
    }
}

}  // namespace
