// Explores the fmt property with generated documents: every construct's
// template filled with values that hold the marks of the language's lines,
// nested in every context that takes children, and lines of the fuzz seeds
// spliced and mutated. The run is deterministic (a fixed seed) and bounded
// (30,000 inputs, about a second in a release build);
// QEV_FMT_EXPLORE=<count> (and QEV_FMT_EXPLORE_SEED=<n>) runs more inputs,
// for exploring by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "build_support.hpp"
#include "doc_generator.hpp"
#include "fmt_property.hpp"

namespace {

using qev::testing::fuzz_seed_lines;
using qev::testing::Generator;

using qev::testing::env_number;
using qev::testing::escaped;

std::string minimized(std::string source) {
    return qev::testing::minimized(std::move(source), [](const std::string& s) { return !qev::testing::fmt_property_failure(s).empty(); });
}

// Runs the generator and reports each failure once, minimized, with how
// often it came up; then how many inputs the rows of the table left out,
// by the first row each met. With QEV_FMT_EXPLORE_ROWS set it also shows,
// per row, the shortest one-node input that meets the row and does not read
// back: the evidence that the row is needed.
TEST(FmtExplore, GeneratedDocumentsKeepTheProperty) {
    const std::uint64_t count = env_number("QEV_FMT_EXPLORE", 30000);
    const bool show_rows = std::getenv("QEV_FMT_EXPLORE_ROWS") != nullptr;
    Generator gen(env_number("QEV_FMT_EXPLORE_SEED", 20261213), fuzz_seed_lines());
    std::map<std::string, std::pair<std::string, std::size_t>> failures;
    std::uint64_t parsed = 0, whole = 0;
    std::map<std::string_view, std::size_t> rows;
    std::map<std::string_view, std::string> examples;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string source = gen.document();
        if (auto doc = qev_core::parse_source(source); doc.ok()) {
            ++parsed;
            const char* reason = qev::testing::fmt_property_skip(doc.value());
            if (!reason) {
                ++whole;
            } else {
                ++rows[reason];
                if (show_rows && doc.value().nodes().size() == 1 &&
                    !qev::testing::fmt_readback_failure(doc.value(), 0).empty()) {
                    std::string& example = examples[reason];
                    if (example.empty() || source.size() < example.size()) example = source;
                }
            }
        }
        if (qev::testing::fmt_property_failure(source).empty()) continue;
        const std::string small = minimized(source);
        auto& [failure, times] = failures[small];
        if (times++ == 0) failure = qev::testing::fmt_property_failure(small);
    }
    for (const auto& [source, found] : failures)
        ADD_FAILURE() << found.second << " time(s): " << escaped(source) << "\n" << found.first;
    std::printf("%llu inputs, %llu parsed, %llu checked whole; left out, by the first row met:\n",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(parsed),
                static_cast<unsigned long long>(whole));
    for (const auto& [reason, times] : rows)
        std::printf("  %7zu  %.*s\n", times, static_cast<int>(reason.size()), reason.data());
    for (const auto& [reason, example] : examples)
        std::printf("%.*s:\n  %s\n", static_cast<int>(reason.size()), reason.data(),
                    escaped(example).c_str());
    EXPECT_GT(parsed, count / 2);
}

}  // namespace
