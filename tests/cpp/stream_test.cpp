// The streaming parse against the tree: parse's JSON, fmt's text, the JSON
// data object and the document index made node by node are the texts made
// from the whole tree, errors included,
// for the fuzz seeds, the examples, the Markdown corpus, generated documents
// and the shapes where streaming and the canonicalisation meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qev/convert/to_json.hpp"
#include "qev/format/formatter.hpp"
#include "qev/index/doc_index_json.hpp"
#include "qev/json/writer.hpp"
#include "qev/lib.hpp"
#include "qev/parse/parser.hpp"
#include "doc_generator.hpp"
#include "test_support.hpp"
#include "json_text.hpp"

namespace {

namespace fs = std::filesystem;
using qev::testing::files_in;
using qev::testing::read_file;

std::string error_text(const qev::ParseError& e) {
    return "error " + e.code + " line " + std::to_string(e.line) + ": " + e.display();
}

struct Texts {
    std::string json, formatted, data, index;
    bool operator==(const Texts&) const = default;
    friend void PrintTo(const Texts& t, std::ostream* os) {
        *os << "\n--- JSON:\n" << t.json << "\n--- fmt:\n" << t.formatted << "\n--- data:\n"
            << t.data << "\n--- index:\n" << t.index;
    }
};

Texts by_tree(std::string_view source) {
    auto doc = qev_core::parse_source(source);
    if (!doc) {
        const std::string e = error_text(doc.error());
        return {e, e, e, e};
    }
    auto data = qev_core::to_json(doc.value());
    return {qev::json::document_to_json(doc.value()), qev::format::format(doc.value()),
            data ? data.value() : data.error().display(),
            qev::index::to_json(qev_core::build_index(doc.value()))};
}

// The data object and the index over the stream. The index is written both
// from the index that build_index returns and straight into a buffer that
// holds text already (as the module writes it): an error leaves that text
// alone.
void data_and_index_by_stream(std::string_view source, Texts& t) {
    qev::OutputBuffer data;
    if (auto error = qev_core::to_json(source, data)) {
        const auto* parse_error = std::get_if<qev::ParseError>(&*error);
        t.data = parse_error ? error_text(*parse_error) : qev_core::display(*error);
    } else {
        t.data = std::string(data.view());
    }
    auto index = qev_core::build_index(source);
    t.index = index ? qev::index::to_json(index.value()) : error_text(index.error());
    qev::OutputBuffer written;
    written.append(std::string_view("before"));
    const auto error = qev_core::build_index(source, written);
    const std::string_view text = written.view();
    if (!text.starts_with("before") || (error && text != "before"))
        t.index = "index written over its buffer's text";
    else if (error ? error_text(*error) != t.index : text.substr(6) != t.index)
        t.index = "index written differs: " + std::string(text.substr(6));
}

Texts by_stream(std::string_view source) {
    // The buffers hold text already: a call appends, and an error leaves
    // them as they were.
    const std::string before = "before";
    qev::OutputBuffer json, formatted;
    json.append(before);
    formatted.append(before);
    auto json_error = qev_core::parse_json(source, json);
    auto fmt_error = qev_core::fmt(source, formatted);
    Texts t;
    for (auto [error, out, text] : {std::tuple{&json_error, &json, &t.json},
                                    std::tuple{&fmt_error, &formatted, &t.formatted}}) {
        const std::string_view v = out->view();
        if (!v.starts_with(before)) return {"prefix lost", "prefix lost", "", ""};
        if (*error) {
            if (v != before) return {"partial output kept", "partial output kept", "", ""};
            *text = error_text(**error);
        } else {
            *text = std::string(v.substr(before.size()));
        }
    }
    data_and_index_by_stream(source, t);
    return t;
}

// Every line two blanks deeper under one new heading: the whole document
// becomes one group, which streams in pieces.
std::string wrapped(std::string_view source) {
    std::string out = "# Wrapped\n";
    std::size_t start = 0;
    while (start < source.size()) {
        std::size_t nl = source.find('\n', start);
        if (nl == std::string_view::npos) nl = source.size();
        out += "  ";
        out.append(source.substr(start, nl - start));
        out += '\n';
        start = nl + 1;
    }
    return out;
}

void expect_same(std::string_view source, const std::string& name) {
    EXPECT_EQ(by_stream(source), by_tree(source)) << name;
    const std::string w = wrapped(source);
    EXPECT_EQ(by_stream(w), by_tree(w)) << name << " (wrapped)";
}

TEST(Stream, SeedsExamplesAndGeneratedDocumentsWriteAsTheTree) {
    const fs::path repo(QEV_SOURCE_DIR);
    for (const fs::path& dir : {repo / "fuzz" / "corpus", repo / "examples"})
        for (const fs::path& file : files_in(dir)) expect_same(read_file(file), file.string());
    qev::testing::Generator gen(20261213, qev::testing::fuzz_seed_lines());
    for (int i = 0; i < 3000; ++i) {
        const std::string source = gen.document();
        expect_same(source, source);
    }
}

// The data object and the index reuse the thread's lists from one call to the
// next: each document's texts are those of fresh lists (a collector and a
// builder hold the kept ones while the reference is made), after documents
// of every shape, however large.
TEST(Stream, KeptListsLeaveNothingBehind) {
    std::vector<std::string> sources;
    for (const fs::path& file : files_in(fs::path(QEV_SOURCE_DIR) / "fuzz" / "corpus"))
        sources.push_back(read_file(file));
    qev::testing::Generator gen(7, qev::testing::fuzz_seed_lines());
    for (int i = 0; i < 500; ++i) sources.push_back(gen.document());
    std::string large;
    while (large.size() < (std::size_t{1} << 20)) large += "# H\n  [ ] t @a:b\n  x = 1\n  prose\n";
    sources.insert(sources.begin() + static_cast<std::ptrdiff_t>(sources.size() / 2), large);
    for (const std::string& source : sources) {
        Texts kept, fresh;
        data_and_index_by_stream(source, kept);
        {
            const qev::convert::DataCollector holds_data;
            const qev::index::IndexBuilder holds_index;
            data_and_index_by_stream(source, fresh);
        }
        EXPECT_EQ(kept.data, fresh.data) << source.substr(0, 80);
        EXPECT_EQ(kept.index, fresh.index) << source.substr(0, 80);
    }
}

TEST(Stream, MarkdownCorpusWritesAsTheTree) {
    const fs::path dir = qev::testing::corpora_dir() / "markdown";
    if (!qev::testing::have_corpus(dir)) return;
    for (const fs::path& file : files_in(dir)) expect_same(read_file(file), file.string());
}

// Streamed groups around the headings that the canonicalisation rewrites, its
// failures before and after parse errors, and nesting past the bounds.
TEST(Stream, ShapesAroundStreamedGroupsWriteAsTheTree) {
    std::string deep;
    for (int i = 0; i < 300; ++i) {
        deep.append(static_cast<std::size_t>(i), ' ');
        deep += i % 7 == 3 ? "# Sync\n" : "## g\n";
        deep.append(static_cast<std::size_t>(i + 1), ' ');
        deep += i % 5 == 0 ? "class: ops\n" : "text\n";
    }
    const std::string cases[] = {
        "",
        "\n\n   \n\t\n",
        "# A\n  # Sync\n    ## s\n      class: ops\n  after\n# B\n",
        "# A\n  ## B\n    ## Schema\n      name: x\n    ## Symmetry\n      t\n  ## Unit Cell\n    c\n",
        // A sync class that fails, then a parse error further on, and the
        // other order: the parse error wins either way.
        "# A\n  # Sync\n    ## s\n      class: bad\nsync:\n",
        "sync:\n# A\n  # Sync\n    ## s\n      class: bad\n",
        "# A\n  ## B\n    # Sync\n      ## s\n        class: bad\n    sync:\n",
        // Two failures: the first in document order counts, whatever its depth.
        "# A\n  ## B\n    # Sync\n      ## s\n        class: bad1\n# Sync\n  ## t\n    class: bad2\n",
        "# Sync\n  ## s\n    class: bad1\n# A\n  # Sync\n    ## t\n      class: bad2\n",
        // A failing sync class inside another sync heading's class.
        "# A\n  # Sync\n    ## s\n      # Sync\n        ## t\n          class: bad\n",
        // A failure inside a task, then a heading that rewrites cleanly.
        "[ ] task\n  # Sync\n    ## s\n      class: bad\n# A\n  # Sync\n    ## t\n      class: ops\n",
        "# A\n\n  text\n\n  # B\n    [ ] t\n# C\nx = 1\n---\n# D\n",
        deep,
    };
    for (const std::string& source : cases) expect_same(source, source);
}

// The pieces a sink gets: a group that no rewrite touches opens, streams its
// children and closes; a rewritten heading comes whole, already rewritten.
TEST(Stream, GroupsComeInPiecesAndRewrittenHeadingsWhole) {
    struct Log final : qev::NodeSink {
        void node(const qev::Node& n) override { events += std::string(kind_name(n)) + " "; }
        void open_group(const qev::Group& g) override {
            events += "open:" + std::string(std::string_view(g.name)) + " ";
            EXPECT_TRUE(g.children.empty());
        }
        void close_group() override { events += "close "; }
        static std::string_view kind_name(const qev::Node& n) { return qev::kNodeKindNames[n.kind()]; }
        std::string events;
    } log;
    const std::string source =
        "intro\n# Top\n  ## Inner\n    text\n  # Sync\n    ## s\n      class: ops\n  ## Schema\n"
        "    name: x\n[ ] task\n  # Not streamed\n";
    EXPECT_FALSE(qev::parse::parse_stream(source, log));
    EXPECT_EQ(log.events,
              "Prose open:Top open:Inner Prose close Group LatticeSchema close Task ");
}

// Once the sink has a node its memory is taken back: every prose line of a
// long document, at the top or in a streamed group, is built in the same
// place. Checked builds under AddressSanitizer never reuse it instead (so a
// node kept past its callback is reported): every line has a place of its own.
TEST(Stream, EachNodesMemoryIsReused) {
    struct Places final : qev::NodeSink {
        void node(const qev::Node& n) override {
            if (const qev::Prose* p = n.get<qev::Prose>()) seen.insert(p);
        }
        void open_group(const qev::Group&) override {}
        void close_group() override {}
        std::set<const void*> seen;
    };
    std::string flat, grouped = "# G\n";
    for (int i = 0; i < 2000; ++i) {
        flat += "a line of prose with #tag and **bold**\n";
        grouped += "  a line of prose with #tag and **bold**\n";
    }
    for (const std::string& source : {flat, grouped}) {
        Places places;
        EXPECT_FALSE(qev::parse::parse_stream(source, places));
#if defined(QEV_OWNER_CHECKS) && defined(QEV_ASAN)
        EXPECT_EQ(places.seen.size(), 2000u) << source.substr(0, 10);
#else
        EXPECT_EQ(places.seen.size(), 1u) << source.substr(0, 10);
#endif
    }
}

}  // namespace
