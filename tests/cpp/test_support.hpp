// Helpers shared by the parser tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qev/parse/parser.hpp"

#include "build_support.hpp"

namespace qev {

// Expected values in tests are plain strings, which a record text compares
// with by content; this compares record lists with lists of expected values
// (found by argument-dependent lookup, also inside std::optional).
template <class T>
bool operator==(const Vec<T>& a, const Vec<T>& b) {
    return equal(a, b);
}
template <class T, class U>
bool operator==(const Vec<T>& a, const std::vector<U>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

}  // namespace qev

namespace qev::testing {

// The bytes of a file.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The regular files of a directory, in name order.
inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The shared test corpora: $QEV_CORPORA_DIR when set, else ../shared/corpora
// beside the checkout.
inline std::filesystem::path corpora_dir() {
    if (const char* env = std::getenv("QEV_CORPORA_DIR"); env && *env) return env;
    return std::filesystem::path(QEV_SOURCE_DIR) / ".." / "shared" / "corpora";
}

// True when the corpus entry `name` is present. When it is absent the test is
// skipped, or fails when QEV_REQUIRE_CORPORA is set (as CI sets it), so a
// missing corpus never passes silently there. Use as
//   if (!have_corpus(dir)) return;
inline bool have_corpus(const std::filesystem::path& path) {
    if (std::filesystem::exists(path)) return true;
    if (const char* req = std::getenv("QEV_REQUIRE_CORPORA"); req && *req && *req != '0') {
        ADD_FAILURE() << "corpus missing: " << path;
    } else {
        [&] { GTEST_SKIP() << "corpus missing: " << path; }();
    }
    return false;
}

// Prepares the lines of `src` in `ctx` as a parse does (parse::prepare_lines):
// the lines slice `src`, which outlives the context, and the tab-expanded
// ones lie in the context's arena. `src` is not the context's own text, so
// records' texts are copies in that arena.
inline void prepare(parse::ParseCtx& ctx, std::string_view src) {
    parse::Scratch<std::size_t> tabbed;
    parse::prepare_lines(ctx, src, static_cast<std::size_t>(std::count(src.begin(), src.end(), '\n')), tabbed);
}

// A parser context over the lines of a copy of a source text, in the test
// arena, so that the records' texts outlive it.
struct Source {
    std::string text;
    parse::ParseCtx ctx;
    explicit Source(std::string_view src) : text(src), ctx(test_arena()) { prepare(ctx, text); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
};

// A parser context for the free parser helpers that need one: records in
// the test arena, texts copied there.
inline parse::ParseCtx& test_ctx() {
    static parse::ParseCtx ctx(test_arena());
    return ctx;
}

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

// A plain string copy of a record text (or any text), for building expected
// values and messages in tests.
inline std::string str(std::string_view s) { return std::string(s); }

// The texts of the Prose nodes of a list, "<Kind>" for any other node.
inline std::vector<std::string> texts(const Nodes& nodes) {
    std::vector<std::string> out;
    for (const Node& n : nodes) {
        if (const Prose* p = n.get<Prose>()) out.push_back(str(p->text));
        else out.push_back(std::string("<").append(n.kind_name()).append(">"));
    }
    return out;
}

// Calls f(x, json_text) for every row of the shared table of doubles and
// their JSON number text; returns the number of rows (0 when the table is
// missing, which have_corpus reports).
template <class F>
std::size_t for_each_number_row(F&& f) {
    const auto path = corpora_dir() / "numbers" / "json-number-write-cases.tsv";
    if (!have_corpus(path)) return 0;
    std::ifstream in(path);
    std::string line;
    std::size_t rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.starts_with("f64_bits")) continue;
        const auto tab = line.find('\t');
        const double x = std::bit_cast<double>(std::stoull(line.substr(0, tab), nullptr, 16));
        f(x, line.substr(tab + 1));
        ++rows;
    }
    return rows;
}

}  // namespace qev::testing
