// Explores the render property with generated documents (the generator the
// fmt property uses, with hostile values: keywords and marks of the
// language's lines, and the forms whose spellings the writers choose among).
// The run is deterministic (a fixed seed) and bounded;
// QEV_RENDER_EXPLORE=<count> (and QEV_RENDER_EXPLORE_SEED=<n>) runs more
// inputs, for exploring by hand. Each failure is reported once, minimized,
// with how often it came up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "build_support.hpp"
#include "doc_generator.hpp"
#include "render_property.hpp"

namespace {

using qev::testing::render_property_failure;

using qev::testing::env_number;
using qev::testing::escaped;

std::string minimized(std::string source) {
    return qev::testing::minimized(std::move(source), [](const std::string& s) { return !render_property_failure(s).empty(); });
}

TEST(RenderExplore, GeneratedDocumentsKeepTheProperty) {
    const std::uint64_t count = env_number("QEV_RENDER_EXPLORE", 10000);
    qev::testing::Generator gen(env_number("QEV_RENDER_EXPLORE_SEED", 20261213), qev::testing::fuzz_seed_lines(),
                                qev::testing::Values::kHostile);
    std::map<std::string, std::pair<std::string, std::size_t>> failures;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string source = gen.document();
        if (render_property_failure(source).empty()) continue;
        const std::string small = minimized(source);
        auto& [failure, times] = failures[small];
        if (times++ == 0) failure = render_property_failure(small);
    }
    for (const auto& [source, found] : failures)
        ADD_FAILURE() << found.second << " time(s): " << escaped(source) << "\n" << found.first;
}

}  // namespace
