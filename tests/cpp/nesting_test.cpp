// Stack use of the parser on deeply nested input, measured: each document is
// parsed (and written as JSON, and destroyed) on a thread whose stack is
// pre-filled with a pattern; the untouched part at the far end tells the
// high-water mark. Every nesting construct is covered, including those that
// restart the depth numbers or bypass the block reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "qev/json/writer.hpp"
#include "qev/parse/parser.hpp"
#include "qev/stack.hpp"
#include "stack_probe.hpp"
#include "test_support.hpp"
#include "json_text.hpp"

namespace {

using qev::testing::kSanitized;
using qev::testing::peak_stack_use;

// `levels` lines, each the line of `make(k)` indented `step` more than the last.
std::string staircase(int levels, int step, const std::function<std::string(int)>& make) {
    std::string src;
    for (int k = 0; k < levels; ++k) {
        src.append(static_cast<std::size_t>(k * step), ' ');
        src += make(k);
        src += '\n';
    }
    return src;
}

}  // namespace

TEST(Nesting, StackUseStaysBoundedForEveryNestingConstruct) {
    const int kLevels = 3000;  // far beyond the nesting bound
    struct Case {
        const char* name;
        std::string source;
    };
    const Case cases[] = {
        {"headings", staircase(kLevels, 1, [](int) { return std::string("# h"); })},
        {"tasks", staircase(kLevels, 1, [](int) { return std::string("[ ] t"); })},
        {"gate definitions", staircase(kLevels, 1, [](int) { return std::string("gate:g"); })},
        {"project scopes", staircase(kLevels, 1, [](int) { return std::string("%p"); })},
        {"lattice schemas", staircase(kLevels, 4, [](int) { return std::string("lattice_schema:"); })},
        {"issues", staircase(kLevels, 1, [](int) { return std::string("issue: i"); })},
        // Constructs that restart the depth, interleaved with depth-carrying ones.
        {"mixed", staircase(kLevels, 4, [](int k) {
             static const char* kinds[] = {"gate:g", "%p", "lattice_frontier:", "# h", "if |x|:",
                                           "validate v:", "unit_cell:", "comment: c", "symmetry:"};
             return std::string(kinds[k % 9]);
         })},
    };
    // A library call runs where at least kStackNeeded bytes of stack are
    // free; the parser must stay well inside that. The unoptimised and
    // sanitized builds have larger frames.
#ifdef NDEBUG
    const std::size_t budget = kSanitized ? std::size_t{32} << 20 : qev::kStackNeeded;
#else
    const std::size_t budget = kSanitized ? std::size_t{32} << 20 : std::size_t{4} << 20;
#endif
    for (const Case& c : cases) {
        std::size_t json_size = 0;
        const std::size_t used = peak_stack_use([&] {
            auto result = qev::parse::parse(c.source);
            ASSERT_TRUE(result.ok()) << c.name;
            json_size = qev::json::document_to_json(result.value()).size();
        });
        std::printf("[ stack    ] %-18s %8zu bytes\n", c.name, used);
        EXPECT_GT(json_size, 0u) << c.name;
        EXPECT_LT(used, budget) << c.name;
    }
}

// Ten thousand levels of the constructs that restart the depth or
// bypass the block reader. The lines are views into one buffer (line k is
// the buffer's last k * step + keyword bytes), so the text stays small.
TEST(Nesting, TenThousandRestartingLevels) {
    const std::size_t kLevels = 10000;
    for (std::string_view keyword : {"gate:g", "%p", "lattice_schema:"}) {
        const std::size_t step = keyword == "lattice_schema:" ? 4 : 1;
        std::string buffer(kLevels * step, ' ');
        buffer += keyword;
        qev::parse::ParseCtx ctx(qev::testing::test_arena());
        const std::string_view all = buffer;
        for (std::size_t k = 0; k < kLevels; ++k)
            ctx.lines.push_back(all.substr(all.size() - keyword.size() - k * step));
        std::size_t top_level = 0;
        const std::size_t used = peak_stack_use([&] { top_level = ctx.parse_block(0, 0).size(); });
        EXPECT_EQ(ctx.pos, kLevels) << keyword;  // every line read
        EXPECT_EQ(top_level, 1u) << keyword;
        EXPECT_LT(used, std::size_t{32} << 20) << keyword;
    }
}
