// Properties of fmt over whole documents: the fuzz seeds and the Markdown
// files of the shared corpora. For every text that parses, the formatted text
// has no trailing white space on any line, ends with exactly one line break,
// and parses again; outside the forms that fmt_property.hpp lists, it parses
// into the same tree and formatting it again changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qev/format/formatter.hpp"
#include "qev/lib.hpp"
#include "qev/unicode/unicode.hpp"
#include "build_support.hpp"
#include "fmt_property.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using qev::testing::files_in;
using qev::testing::read_file;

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
    EXPECT_EQ(qev::testing::fmt_property_failure(source), "") << name;
    return true;
}

// The table of shapes fmt once damaged is one document: a form that the
// property skips anywhere in it would leave all of them unchecked.
TEST(FormatCorpus, ReadBackTableIsChecked) {
    const fs::path file = fs::path(QEV_SOURCE_DIR) / "fuzz" / "corpus" / "fmt-readback.qev";
    auto parsed = qev_core::parse_source(read_file(file));
    ASSERT_TRUE(parsed.ok());
    const char* skip = qev::testing::fmt_property_skip(parsed.value());
    EXPECT_EQ(skip, nullptr) << skip;
}

// The property leaves out only what holds a form fmt does not read back: a
// top-level node, or the rest of a list of nodes from such a node on (and the
// node whose list that empties); the rest is written out and checked.
TEST(FormatCorpus, PropertyLeavesOutOnlyNodesWithSkippedForms) {
    const struct {
        const char* source;
        const char* kept;
    } cases[] = {
        {"webhook: url: (s)description: |\n[ ] keep\n", "[ ] keep\n"},
        {"# H\n  [ ] u\n  [ ] t\n    ```\n    a \n    ```\n  [ ] v\n[ ] S\n", "# H\n  [ ] u\n[ ] S\n"},
        {"issue: X\n  comment: a\n    reactions: [:[a],]\n  ^tag1\n[ ] S\n", "[ ] S\n"},
        {"[ ] R\n  on_pass:\n    ```\n    a \n    ```\n[ ] S\n", "[ ] S\n"},
        {"# H\n  [ ] t {g}\n", "# H\n  [ ] t {g}\n"},
    };
    for (const auto& c : cases) {
        auto parsed = qev_core::parse_source(c.source);
        ASSERT_TRUE(parsed.ok()) << c.source;
        qev::testing::fmt_property_prune(parsed.value().nodes());
        EXPECT_EQ(qev::format::format(parsed.value()), c.kept) << c.source;
    }
}

// Each exception of the property, shown on a source: the row is the first
// one that the parsed tree meets, and without pruning the formatted text
// does not read back.
TEST(FormatCorpus, EachSkipRowIsAFormThatDoesNotReadBack) {
    const struct {
        const char* source;
        const char* reason_starts;
    } cases[] = {
        {"states:\n  --x-- --{|(s)//a // b\"}--> \"\"\" --timeout:\"true// --> a\"\n", "an edge whose names"},
        {"define:@:: from # H :a|git:closes #3//\n", "a define line"},
        {"[url:] -0--> {\"b }//{\"}\n", "a task header"},
        {"query:\n  @/ wh(s)ere $\n", "a query whose entity"},
        {"webhook: url: (s)description: |\n", "a webhook value"},
        {"issue: a { {aa // b}}\n", "a comment mark in an issue's key value"},
        {"define:@E\n  a: x\"//\n", "a comment mark in a value"},
        {"mutate:@/{g}/\n", "a comment mark in a mutation"},
        {"### a { :{g}{g b}:o\n", "an opening brace in a heading"},
        {"mutate:@E {g}:{\n", "an opening brace before the gate"},
        {"mutate:@workspace:w.{g}@E\n", "a mutation of the entity \"workspace\""},
        {"```\na \n```\n", "white space at the end of a code line"},
        {"commands:\n  / /a\n", "a command name"},
        {"issue: t\n  labels: [:], :,]\n", "a closing bracket at the end of the last label"},
        {"comment:\n  body: x\n  reactions: [:[a],]\n", "a closing bracket at the end of the last reaction"},
        {"issue: t\n  id: a\"|\n", "a double quote or bar at an end"},
    };
    std::set<std::string_view> shown;
    for (const auto& c : cases) {
        auto parsed = qev_core::parse_source(c.source);
        ASSERT_TRUE(parsed.ok()) << c.source;
        const char* reason = qev::testing::fmt_property_skip(parsed.value());
        ASSERT_NE(reason, nullptr) << c.source;
        EXPECT_TRUE(std::string_view(reason).starts_with(c.reason_starts)) << c.source << ": " << reason;
        EXPECT_NE(qev::testing::fmt_readback_failure(parsed.value(), 0), "") << c.source;
        shown.insert(reason);
    }
    for (const qev::testing::SkipRow& row : qev::testing::kSkipRows)
        EXPECT_TRUE(shown.contains(row.reason.data())) << "no source shows the row: " << row.reason;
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

// Shapes that fmt once damaged, each read back into the same tree and kept
// by a second pass: gates of an issue title, the module's kind, lattice
// bodies (read four columns deep), code block content, match arms, mutation
// batches, variable references, a divider after a project scope, headings
// that look like entity and metric blocks, a nameless sync sub-heading, an
// issue id read from quotes (leading colon, trailing blank), lattice values
// that only a heading form or a list mark holds, a divider inside a project
// scope, blanks at the end of a mutated entity, list items that start or end
// with the parser's list marks, match patterns named like the task's
// sections, key lines of running text whose value starts with '=', form
// values read from between quotes.
TEST(FormatCorpus, FormerlyDamagedShapesReadBack) {
    const char* const sources[] = {
        "issue: Fix {review}\n",
        "issue: Fix login {review} // {later}\n",
        "issue: A {x} // {y} z {x}\n",
        "mod:$deploy\n  kind: workflow\n",
        "pressure_effect:\n",
        "## Constraint\n",
        "##Schema\n  m\n",
        "##Frontier\n  m\n",
        "##Unit Cell\n  m\n",
        "##Validates\n  m\n",
        "##Symmetry\n  m\n",
        "lattice_validates:\n    schema: x\n    artifact: a\n",
        "# H\n  ```\n  code\n\n\n  ```\n",
        "```\n```\n```\n\n\n   ```\n",
        "%r\n\n---\n",
        "%p\n  [3]\n\n---\n---\n",
        "[ ] t\n  match:\n  err:\n    x\n",
        "mutate:$\n  c1: name:\n",
        "x = @workspace:w\nx = @r(s)\nx = @workspace:w.@E\n",
        "##Entity:\n##Metric :\n",
        "## Metric:\n  cross_source: true\n",
        "use @Order as @\n",
        "if=\nuse=1\n?=2\n",
        "history: history:\ndiff: diff:x\ngit: git:x a\nmod:$ mod:$x\nserve: serve:x | y\n",
        "mutate:@E{g}\nmutate:@E {g}\nmutate:@E:5 {g}\nmutate:@E {g} x\n",
        "mod:$m\n  \"\"\"\n  plain line\n",
        "## Entity: E\n  fields:\n    -- -g a : int\n    --fields:\n",
        "# Sync\n  ##\n    class: canon\n",
        "# Sync\n  lattice_schema:\n      ## foo\n        class: bogus\n",
        "issue: T\n  id: \":x\"\n",
        "issue: T | u\n  id: \"x \"\n  assignee: a|b\n  milestone: \"a\"b\"\n",
        "## Constraint\n  rule : = 5\n  [ ] t\n",
        "## Constraint\n  applies_to : =a, b\n",
        "## Pressure Effect\n  dynamic : = 5\n  target : =\n",
        "##Validates\n - artifact:=\n",
        "%t\n ---//\n",
        "mutate:@E :\nmutate:$ :\n",
        "## Constraint\n  applies_to: ,=\n  applies_to : x\n  rule : =\n",
        "## Metric: m\n  dimensions: ,[a, b]]],\n",
        "[ ]\n  match:\n  on_fail::\n    x\n  match::\n  states::\n  flow::\n",
        "[ ] t\n  depends : = x\n  validate:=:\n",
        "validate v:\n  id : = 1\n  depends_on: ,=\n",
        "form: f\n  ui_page: \" x \"\n  ui_layout: \"\"a\"\"\n  storage_duckdb: \" \"\n",
    };
    for (const char* source : sources)
        EXPECT_EQ(qev::testing::fmt_property_failure(source), "") << source;
}

// The documents a new user meets first (the example file and the inputs of
// the README's fmt examples) format to text that reads back whole: nothing
// of them is left out of the check.
TEST(FormatCorpus, ExamplesFormatToTheSameTree) {
    std::vector<std::pair<std::string, std::string>> sources = {
        {"README fmt", "# Release   {sign-off}\n      [!] Tag the build\n\n         depends: ci\n"
                       "define:@Build\n    version: 1.0\nflow:\n        build --> test --> ship\n"},
        {"README quick start", "# Plan\n      [ ] Draft"},
        {"README install check", "# Hi"},
    };
    for (const fs::path& file : files_in(fs::path(QEV_SOURCE_DIR) / "examples"))
        if (file.extension() == ".qev") sources.emplace_back(file.string(), read_file(file));
    ASSERT_GT(sources.size(), 3u);
    for (const auto& [name, source] : sources) {
        auto parsed = qev_core::parse_source(source);
        ASSERT_TRUE(parsed.ok()) << name;
        const char* skip = qev::testing::fmt_property_skip(parsed.value());
        EXPECT_EQ(skip, nullptr) << name << ": " << skip;
        EXPECT_EQ(qev::testing::fmt_readback_failure(parsed.value(), source.size()), "") << name;
    }
    // The flow of the README's example keeps its two edges.
    EXPECT_EQ(qev_core::fmt(sources[0].second).value(),
              "# Release {sign-off}\n  [!] Tag the build\n    depends: ci\n\ndefine:@Build\n  version: 1.0\n\n"
              "flow:\n  build --> test\n  test --> ship\n");
}

}  // namespace
