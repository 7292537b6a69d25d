#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qev/convert/from_markdown.hpp"

#include "test_support.hpp"

using namespace qev;
using namespace qev::convert;

namespace {

// One line per node: the kind and the fields the import sets.
std::string show(const Node& n) {
    std::string out;
    if (const Group* g = n.get<Group>()) {
        out.append("H").append(std::to_string(g->depth)).append(" ").append(g->name);
    } else if (const Task* t = n.get<Task>()) {
        out.append(t->marker.kind == TaskKind::Completed ? "[x] " : "[!] ").append(t->text);
    } else if (const Prose* p = n.get<Prose>()) {
        out.append("P ").append(p->text);
    } else if (const CodeBlock* c = n.get<CodeBlock>()) {
        out.append("C ");
        if (c->lang) out.append("<").append(*c->lang).append(">");
        else out.append("-");
        out.append(" ").append(c->content);
    } else {
        out.append("? ").append(n.kind_name());
    }
    return out;
}

std::vector<std::string> import(std::string_view md) {
    auto r = from_markdown(md);
    EXPECT_TRUE(r.ok());
    std::vector<std::string> out;
    for (const Node& n : r.value().nodes) out.push_back(show(n));
    return out;
}

using L = std::vector<std::string>;

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(MarkdownLines, Classify) {
    struct Case {
        std::string line;
        MdLineType prev;
        MdLineType type;
        std::string content;  // line[beg, end)
        std::size_t indent;
    };
    using T = MdLineType;
    const Case cases[] = {
        {"", T::Blank, T::Blank, "", 0},
        {" \t\u3000", T::Blank, T::Blank, "", 5},
        {"```py ", T::Blank, T::FenceOpen, "py ", 0},
        {"  ````", T::Blank, T::FenceOpen, "", 2},
        {"``", T::Blank, T::Text, "``", 0},
        {"  # not closed", T::FenceOpen, T::FenceBody, "  # not closed", 2},
        {"", T::FenceBody, T::FenceBody, "", 0},
        {"   ```anything", T::FenceBody, T::FenceClose, "", 3},
        {"#Title", T::Blank, T::Heading, "Title", 0},
        {"##  two \t", T::Blank, T::Heading, "two", 0},
        {"###### six", T::Blank, T::Heading, "six", 0},
        {"####### seven", T::Blank, T::Stray, "####### seven", 0},
        {"###", T::Blank, T::Stray, "###", 0},
        {"#  ", T::Blank, T::Stray, "#", 0},
        {"  # indented", T::Blank, T::Stray, "# indented", 2},
        {"- [ ] a ", T::Blank, T::TaskOpen, "a ", 0},
        {"  - [x] b", T::Blank, T::TaskDone, "b", 2},
        {"- [X] c", T::Blank, T::TaskDone, "c", 0},
        {"- [ ]", T::Blank, T::Bullet, "[ ]", 0},
        {"- [-] d", T::Blank, T::Bullet, "[-] d", 0},
        {"- ", T::Blank, T::Bullet, "", 0},
        {"-", T::Blank, T::Text, "-", 0},
        {"* star", T::Blank, T::Text, "* star", 0},
        {"1. one", T::Blank, T::Text, "1. one", 0},
        {"  text  ", T::Blank, T::Text, "text", 2},
        // After a paragraph line.
        {"more ", T::Text, T::TextMore, "more", 0},
        {" -", T::TextMore, T::TextMore, "-", 1},
        {"-  ", T::Text, T::TextMore, "-", 0},
        {"- item", T::Text, T::Bullet, "item", 0},
        {"#h", T::Text, T::Heading, "h", 0},
        {"  #h", T::Text, T::Stray, "#h", 2},
        {"```", T::Text, T::FenceOpen, "", 0},
        {"", T::TextMore, T::Blank, "", 0},
        // A closed fence no longer holds the next line.
        {"x", T::FenceClose, T::Text, "x", 0},
    };
    for (const Case& c : cases) {
        MdLine prev;
        prev.type = c.prev;
        const MdLine r = classify_md_line(c.line, prev);
        EXPECT_EQ(r.type, c.type) << c.line;
        EXPECT_EQ(std::string(c.line.substr(r.beg, r.end - r.beg)), c.content) << c.line;
        EXPECT_EQ(r.indent, c.indent) << c.line;
    }
    MdLine blank;
    EXPECT_EQ(classify_md_line("### three", blank).level, 3);
}

TEST(MarkdownImport, Documents) {
    struct Case {
        std::string md;
        L nodes;
    };
    const Case cases[] = {
        {"", {}},
        {"\n  \n\t\n", {}},
        {"# Title\n\nfirst line\nsecond line\n", {"H1 Title", "P first line second line"}},
        {"##   Spaced   \n", {"H2 Spaced"}},
        {"#word", {"H1 word"}},
        {"- [ ] alpha\n- [X] beta\n- gamma\n    - nested\n",
         {"[!] alpha", "[x] beta", "[!] gamma", "[!] nested"}},
        // Task texts keep their trailing blanks; only the last line keeps a '\r'.
        {"- [x] done  \r\n- last\r", {"[x] done  ", "[!] last\r"}},
        {"* star item\n1. numbered\n", {"P * star item 1. numbered"}},
        {"```py\nprint(1)\n```\n", {"C <py> print(1)"}},
        {"````\ncode\n````", {"C - code"}},
        {"``` info text \nx\n```", {"C < info text > x"}},
        {"```\n\n\nfirst\n\nsecond\n  indented\n```", {"C - first\n\nsecond\n  indented"}},
        {"```\nnever closed\n# not a heading\n", {"C - never closed\n# not a heading"}},
        {"```", {"C - "}},
        {"  ```sh\n  ls\n  ```tail\nafter", {"C <sh>   ls", "P after"}},
        // A paragraph stops before a fence, a heading mark or a "- " item.
        {"a\n```\nb\n```", {"P a", "C - b"}},
        {"a\n# h\nb", {"P a", "H1 h", "P b"}},
        {"a\n- b\nc", {"P a", "[!] b", "P c"}},
        {"a\n-\n- \nb", {"P a - - b"}},
        {"  lead\n\ttabbed  \n", {"P lead tabbed"}},
        // CRLF line ends are dropped with the line break.
        {"# T\r\n\r\npara\r\nmore\r\n", {"H1 T", "P para more"}},
        // '#' lines that are no heading become a paragraph of their own.
        {"####### seven\n###\n  # indented\ntext", {"P ####### seven", "P ###", "P # indented", "P text"}},
        {"para\n  #tag\nmore", {"P para", "P #tag", "P more"}},
        {"#\nx", {"P #", "P x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(import(c.md), c.nodes) << c.md;
}

TEST(MarkdownImport, FieldsOfTheNodes) {
    auto r = from_markdown("## G\n- [ ] t\n");
    ASSERT_TRUE(r.ok());
    const Nodes& nodes = r.value().nodes;
    ASSERT_EQ(nodes.size(), 2u);
    const Group* g = nodes[0].get<Group>();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->atoms.empty() && g->gates.empty() && g->children.empty());
    const Task* t = nodes[1].get<Task>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->marker.priority, Priority::None);
    EXPECT_EQ(t->marker.prefix.v.index(), std::size_t{TaskPrefix::None});
    EXPECT_FALSE(t->marker.seq || t->label || t->on_pass || t->on_fail || t->match_arms ||
                 t->closes || t->depends || t->validate || t->status);
    EXPECT_TRUE(t->inline_.empty() && t->gates.empty() && t->children.empty());
}

// Inputs that would be slow or deep for a recursive or backtracking reader.
TEST(MarkdownImport, PathologicalInputsStayLinear) {
    const std::string hashes(1 << 20, '#');
    EXPECT_EQ(import(hashes), L{"P " + hashes});
    std::string fences;
    for (int i = 0; i < 100000; ++i) fences += "```\n";
    auto r = from_markdown(fences);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().nodes.size(), 50000u);
    std::string para;
    for (int i = 0; i < 100000; ++i) para += "w\n";
    auto p = import(para);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].size(), 2 + 2 * 100000 - 1);
}

TEST(MarkdownImport, CorpusImportsOnlyTheFourKinds) {
    const auto dir = qev::testing::corpora_dir() / "markdown";
    if (!qev::testing::have_corpus(dir)) return;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename() == "SOURCES.txt") continue;
        ++files;
        const std::string md = read_file(entry.path());
        auto r = from_markdown(md);
        ASSERT_TRUE(r.ok());
        EXPECT_FALSE(r.value().nodes.empty()) << entry.path();
        for (const Node& n : r.value().nodes) {
            if (const Group* g = n.get<Group>()) {
                EXPECT_TRUE(g->depth >= 1 && g->depth <= 6) << entry.path();
                EXPECT_FALSE(g->name.empty()) << entry.path();
            } else {
                EXPECT_TRUE(n.get<Task>() || n.get<Prose>() || n.get<CodeBlock>()) << entry.path();
            }
        }
    }
    EXPECT_GT(files, 0u);
}
