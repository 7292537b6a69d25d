#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qev/parse/parser.hpp"
#include "test_support.hpp"

using namespace qev::parse;
using Views = std::vector<std::string_view>;

TEST(Lines, SplitAndTabExpansion) {
    const std::pair<std::string_view, Views> cases[] = {
        {"", {}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a\rb"}},
        {"a\n", {"a"}},
        {"a\n\nb\r", {"a", "", "b\r"}},
        {"\n", {""}},
        {"x\r\n\r\n", {"x", ""}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(split_lines(text), lines) << text;
    EXPECT_EQ(expand_tabs("\ta\tb\t"), "    a    b    ");
}

TEST(Lines, IndentationCountsWhiteSpaceBytes) {
    EXPECT_EQ(indentation("  x"), 2u);
    EXPECT_EQ(indentation("\xc2\xa0x"), 2u);        // no-break space
    EXPECT_EQ(indentation("\xe3\x80\x80x"), 3u);    // ideographic space
    EXPECT_EQ(indentation("\xef\xbb\xbfx"), 0u);    // a byte-order mark is not white space
    EXPECT_EQ(indentation("\xe2\x80\x8bx"), 0u);    // nor is a zero-width space
    EXPECT_TRUE(is_blank(" \xe2\x80\xa8\r"));
    EXPECT_FALSE(is_blank(" \x1f"));
}

TEST(LineHelpers, StripComment) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a // b", "a"},
        {"\"x // y\" // z", "\"x // y\""},
        {"\"a\\\"// b\"c", "\"a\\\"// b\"c"},  // an escaped quote keeps the quotes open
        {"|a // b| c", "|a // b| c"},
        {"path: a//b", "path: a"},
        {"// only", ""},
        {"a \xc2\xa0// b", "a"},                // trailing Unicode white space goes too
        {"\"|\" // x", "\"|\""},                // a pipe inside quotes does not open
        {"a\\// b", "a\\"},                     // backslash outside quotes is plain
        {"a / / b", "a / / b"},
    };
    for (const auto& [text, result] : cases) EXPECT_EQ(strip_comment(text), result) << text;
}

TEST(LineHelpers, SplitKeyValueAndLists) {
    auto kv = split_key_value("  key : a: b ");
    ASSERT_TRUE(kv);
    EXPECT_EQ(kv->first, "key");
    EXPECT_EQ(kv->second, "a: b");
    EXPECT_FALSE(split_key_value("no colon"));

    EXPECT_EQ(split_list(" a, ,b ,, c ,", ','), (Views{"a", "b", "c"}));
    EXPECT_EQ(split_list("", ','), Views{});
    EXPECT_EQ(split_quoted_list(" \"a\" / b\"\" /", '/'), (Views{"a", "b", ""}));
    EXPECT_EQ(split_quoted_list("/", '/'), (Views{"", ""}));

    EXPECT_EQ(rest_after_keyword("snap:snap: x ", "snap:"), "x");
    EXPECT_EQ(rest_after_keyword("snap:", "snap:"), "");
    EXPECT_EQ(strip_quotes("\"\"a\"b\"\""), "a\"b");
}

TEST(LineHelpers, RemoveAll) {
    std::string out;
    EXPECT_EQ(remove_all("task(s)(s)x", "(s)", out), "taskx");
    EXPECT_EQ(remove_all("m :v:v", " :v", out), "m:v");
    // Nothing removed: the text itself, not a copy.
    const std::string_view abc = "abc";
    EXPECT_EQ(remove_all(abc, "", out).data(), abc.data());  // an empty search text removes nothing
    EXPECT_EQ(remove_all(abc, "x", out).data(), abc.data());
    EXPECT_EQ(remove_all("", "x", out), "");
}

TEST(LineHelpers, ReadBodyLines) {
    ParseCtx ctx(qev::testing::test_arena());
    ctx.lines = {"key:", "  a // c", "", "    b", "  // only", "", "next", "  z"};
    EXPECT_EQ(read_body_lines(ctx), (Views{"a", "b", ""}));
    EXPECT_EQ(ctx.pos, 6u);  // blank lines before the ending line go with the body

    ParseCtx at_end(qev::testing::test_arena());
    at_end.lines = {"  key:", "  same"};
    EXPECT_EQ(read_body_lines(at_end), Views{});
    EXPECT_EQ(at_end.pos, 1u);
}

TEST(Driver, DepthAndNestingGuardsRefuseWithoutConsuming) {
    ParseCtx ctx(qev::testing::test_arena());
    ctx.lines = {"x"};
    EXPECT_TRUE(ctx.parse_block(0, kMaxDepth + 1).empty());
    EXPECT_EQ(ctx.pos, 0u);
    ctx.nesting = kMaxNesting;
    EXPECT_TRUE(ctx.parse_block(0, 0).empty());
    EXPECT_EQ(ctx.pos, 0u);
    ctx.nesting = 0;
    EXPECT_EQ(ctx.parse_block(0, kMaxDepth).size(), 1u);
}
