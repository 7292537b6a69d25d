#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qev/convert/from_markdown.hpp"
#include "qev/parse/parser.hpp"
#include "qev/render/renderer.hpp"
#include "qev/unicode/unicode.hpp"

#include "qev/lib.hpp"

#include "test_support.hpp"

using namespace qev;
using namespace qev::convert;

namespace {

using qev::testing::read_file;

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
    for (const Node& n : r.value().nodes()) out.push_back(show(n));
    return out;
}

using L = std::vector<std::string>;

// The nodes of a parsed document in document order, children after their
// heading or task (the parser nests what follows a heading under it).
void flatten(const Nodes& nodes, std::vector<const Node*>& out) {
    for (const Node& n : nodes) {
        out.push_back(&n);
        if (const Group* g = n.get<Group>()) flatten(g->children, out);
        if (const Task* t = n.get<Task>()) flatten(t->children, out);
    }
}

std::string_view text_of(const Node& n) {
    if (const Group* g = n.get<Group>()) return g->name;
    if (const Task* t = n.get<Task>()) return t->text;
    if (const Prose* p = n.get<Prose>()) return p->text;
    return {};
}

// True when an imported node's text holds something that the .qev parser
// reads as markup of its own, so that the rendered line is known to come back
// as another node or with another text: a "//" comment (URLs), a leading
// ":" atom in a heading, a prose line that is a bold line, a divider, a
// bracket marker, a heading mark or a variable, white space around it that
// the parser trims.
bool reads_back_otherwise(const Node& n) {
    const std::string_view t = text_of(n);
    if (t.find("//") != std::string_view::npos) return true;
    if (unicode::trim(t).size() != t.size()) return true;
    if (n.get<Group>()) return t.find(':') != std::string_view::npos || t.find('{') != std::string_view::npos;
    if (n.get<Prose>())
        return t.starts_with("**") || t.starts_with("---") || t.starts_with('[') || t.starts_with('#') ||
               t.find('=') != std::string_view::npos;
    return false;
}

bool same_node(const Node& a, const Node& b) {
    if (a.kind() != b.kind()) return false;
    if (const Group* g = a.get<Group>()) return g->depth == b.get<Group>()->depth && g->name == b.get<Group>()->name;
    if (const Task* t = a.get<Task>())
        return t->marker.kind == b.get<Task>()->marker.kind && t->text == b.get<Task>()->text;
    if (const CodeBlock* c = a.get<CodeBlock>())
        return c->lang == b.get<CodeBlock>()->lang && c->content == b.get<CodeBlock>()->content;
    return text_of(a) == text_of(b);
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
        {"```\na\r\n\r\nb\n```", {"C - a\n\nb"}},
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
    const Nodes& nodes = r.value().nodes();
    ASSERT_EQ(nodes.size(), 2u);
    const Group* g = nodes[0].get<Group>();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->atoms.empty() && g->gates.empty() && g->children.empty());
    const Task* t = nodes[1].get<Task>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->marker.priority, Priority::None);
    EXPECT_EQ(t->marker.prefix.v.index(), std::size_t{TaskPrefix::None});
    EXPECT_FALSE(t->marker.seq || t->rare.get());
    EXPECT_TRUE(t->inline_.empty() && t->gates.empty() && t->children.empty());
}

// Texts held verbatim in the input are slices of the document's copy of it
// (a code block of lines with bare line feeds included); joined texts are
// copies in the document's arena. The document outlives the input.
TEST(MarkdownImport, TextsSliceTheDocumentsCopy) {
    auto md = std::make_unique<std::string>("# Head\n```\nx\n\ny\n```\npara\nmore\n");
    auto r = from_markdown(*md);
    md.reset();
    ASSERT_TRUE(r.ok());
    const Document& doc = r.value();
    const std::string_view source = doc.source();
    auto inside = [&](const Text& t) {
        return t.data() >= source.data() && t.data() + t.size() <= source.data() + source.size();
    };
    ASSERT_EQ(doc.nodes().size(), 3u);
    EXPECT_EQ(doc.nodes()[0].get<Group>()->name, "Head");
    EXPECT_TRUE(inside(doc.nodes()[0].get<Group>()->name));
    EXPECT_EQ(doc.nodes()[1].get<CodeBlock>()->content, "x\n\ny");
    EXPECT_TRUE(inside(doc.nodes()[1].get<CodeBlock>()->content));
    EXPECT_EQ(doc.nodes()[2].get<Prose>()->text, "para more");
    EXPECT_FALSE(inside(doc.nodes()[2].get<Prose>()->text));
    EXPECT_TRUE(doc.arena().contains(doc.nodes()[2].get<Prose>()->text.data()));
}

// Inputs that would be slow or deep for a recursive or backtracking reader.
TEST(MarkdownImport, PathologicalInputsStayLinear) {
    const std::string hashes(1 << 20, '#');
    EXPECT_EQ(import(hashes), L{"P " + hashes});
    std::string fences;
    for (int i = 0; i < 100000; ++i) fences += "```\n";
    auto r = from_markdown(fences);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().nodes().size(), 50000u);
    std::string para;
    for (int i = 0; i < 100000; ++i) para += "w\n";
    auto p = import(para);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].size(), 2 + 2 * 100000 - 1);
}

TEST(MarkdownImport, RenderedText) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"# Title\n\nfirst\nsecond\n", "# Title\n\nfirst second"},
        {"- [ ] alpha\n- [X] beta\n- gamma", "[!] alpha\n[x] beta\n[!] gamma"},
        {"  ```sh\n  ls\n```\n## After", "```sh\n  ls\n```\n## After"},
        {"- [ ] keep  \n# H", "[!] keep  \n# H"},
    };
    for (const auto& [md, qev] : cases) {
        auto r = qev_core::from_markdown(md);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(qev_core::render_doc(r.value()), qev) << md;
    }
}

// Every corpus file imports, renders and parses again into the same nodes
// (flattened), except lines whose text the parser reads as markup.
TEST(MarkdownImport, CorpusParsesBack) {
    const auto dir = qev::testing::corpora_dir() / "markdown";
    if (!qev::testing::have_corpus(dir)) return;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename() == "SOURCES.txt") continue;
        auto imported = from_markdown(read_file(entry.path()));
        ASSERT_TRUE(imported.ok());
        const Nodes& a = imported.value().nodes();
        auto reparsed = parse::parse(render::render(imported.value()));
        ASSERT_TRUE(reparsed.ok()) << entry.path() << ": " << reparsed.error().display();
        std::vector<const Node*> b;
        flatten(reparsed.value().nodes(), b);
        ASSERT_EQ(a.size(), b.size()) << entry.path();
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (same_node(a[i], *b[i]) || reads_back_otherwise(a[i])) continue;
            ADD_FAILURE() << entry.path() << " node " << i << ": " << show(a[i]) << "\nreads back as "
                          << b[i]->kind_name() << " " << text_of(*b[i]);
        }
    }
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
        EXPECT_FALSE(r.value().nodes().empty()) << entry.path();
        for (const Node& n : r.value().nodes()) {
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
