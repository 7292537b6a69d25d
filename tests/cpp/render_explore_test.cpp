// Explores the render property with generated documents (the generator the
// fmt property uses). The run is deterministic (a fixed seed) and bounded;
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

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// Drops lines of a failing source while it still fails.
std::string minimized(std::string source) {
    bool shrunk = true;
    while (shrunk) {
        shrunk = false;
        std::size_t start = 0;
        while (start < source.size()) {
            const std::size_t nl = source.find('\n', start);
            const std::size_t end = nl == std::string::npos ? source.size() : nl + 1;
            std::string fewer = source.substr(0, start) + source.substr(end);
            if (!render_property_failure(fewer).empty()) {
                source = std::move(fewer);
                shrunk = true;
            } else {
                start = end;
            }
        }
    }
    return source;
}

std::string escaped(std::string_view s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + '"';
}

TEST(RenderExplore, GeneratedDocumentsKeepTheProperty) {
    const std::uint64_t count = env_number("QEV_RENDER_EXPLORE", 10000);
    qev::testing::Generator gen(env_number("QEV_RENDER_EXPLORE_SEED", 20261213), qev::testing::fuzz_seed_lines(),
                                qev::testing::Values::kPlain);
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
