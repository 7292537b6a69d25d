#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qev/json/writer.hpp"
#include "qev/parse/parser.hpp"
#include "qev/workspace.hpp"
#include "test_support.hpp"

using namespace qev::parse;
using Views = std::vector<std::string_view>;

Views views(const Scratch<std::string_view>& lines) { return Views(lines.begin(), lines.end()); }

// The lines of `text` as a parse prepares them: slices of `text`, or of the
// tab-expanded lines in the test arena.
Views lines_of(std::string_view text) {
    ParseCtx ctx(qev::testing::test_arena());
    qev::testing::prepare(ctx, text);
    Views out;
    for (std::size_t i = 0; i < ctx.lines.size(); ++i) out.push_back(ctx.lines[i]);
    return out;
}

TEST(Lines, SplitAndTabExpansion) {
    const std::pair<std::string_view, Views> cases[] = {
        {"", {}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a\rb"}},
        {"a\n", {"a"}},
        {"a\n\nb\r", {"a", "", "b\r"}},
        {"\n", {""}},
        {"x\r\n\r\n", {"x", ""}},
        {"\ta\tb\t", {"    a    b    "}},
        {"a\tb\r\nc\n\td\r\n\t", {"a    b", "c", "    d", "    "}},
        {"\t\r\t\n", {"    \r    "}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(lines_of(text), lines) << text;
}

// The narrow form (offsets into the source and the expanded buffer), the
// wide form from the start, and the switch to it when the expanded buffer
// would take the offsets past the limit give the same lines.
TEST(Lines, NarrowAndWideListsHoldTheSameLines) {
    const std::string source = "ab\nc\td\n\nlast";
    const std::string expanded = "c    d";
    for (std::size_t limit : {LineList::kNarrowLimit, source.size() + 1, source.size() - 1}) {
        LineList lines;
        lines.start(source, 4, limit);
        lines.push_source(0, 2, false);
        lines.push_source(3, 3, true);
        lines.push_source(7, 0, false);
        lines.push_source(8, 4, true);
        lines.set_expanded(expanded);
        lines.replace(1, expanded);
        ASSERT_EQ(lines.size(), 4u) << limit;
        Views got;
        for (std::size_t i = 0; i < lines.size(); ++i) got.push_back(lines[i]);
        EXPECT_EQ(got, (Views{"ab", "c    d", "", "last"})) << limit;
        EXPECT_EQ(lines[1].data(), expanded.data()) << limit;
        EXPECT_EQ(lines[3].data(), source.data() + 8) << limit;
        // The comment marks, kept through the tab expansion; a wide list
        // (the two smaller limits) takes every line as one that may hold "//".
        const bool wide = limit != LineList::kNarrowLimit;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines.may_hold_comment(i), wide || i % 2 == 1) << limit << " " << i;
        lines.push_back("more");  // views of any text
        EXPECT_EQ(lines[4], "more") << limit;
        EXPECT_EQ(lines[0], "ab") << limit;
    }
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

// The comment cut against its rule read byte by byte, on random texts of the
// few bytes that matter, long enough to cross the scans' block sizes.
TEST(LineHelpers, StripCommentFollowsTheQuoteAndBarRule) {
    auto reference = [](std::string_view s) {
        bool quoted = false, piped = false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '\\' && quoted) ++i;
            else if (c == '"') quoted = !quoted;
            else if (c == '|' && !quoted) piped = !piped;
            else if (c == '/' && !quoted && !piped && i + 1 < s.size() && s[i + 1] == '/')
                return trim_end(s.substr(0, i));
        }
        return s;
    };
    std::uint32_t seed = 1;
    const std::string_view alphabet = "//\\\"|a ";
    for (int round = 0; round < 20000; ++round) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t n = (seed >> 16) % 40;
        std::string text;
        for (std::size_t k = 0; k < n; ++k) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        const std::string_view t = trim(text);
        ASSERT_EQ(strip_comment(t), reference(t)) << text;
    }
}

// The driver marks the lines that hold "//" while it splits the source, and
// runs the comment rule on those only; lines given as views run it on every
// line. Random texts of the bytes that matter, long enough that a "//" falls
// on every place of the driver's 64-byte blocks, read the same both ways.
TEST(Lines, CommentMarksFindEveryCommentedLine) {
    std::uint32_t seed = 7;
    const std::string_view alphabet = "//\n\ta :\"|#[] ";
    for (int round = 0; round < 3000; ++round) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t n = (seed >> 16) % 300;
        std::string text;
        for (std::size_t k = 0; k < n; ++k) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        auto marked = parse(text);
        qev::testing::Source every(text);
        const qev::Nodes all = every.ctx.parse_block(0, 0);
        ASSERT_EQ(marked.ok(), !every.ctx.error.has_value()) << text;
        if (marked) {
            ASSERT_TRUE(qev::equal(marked.value().nodes(), all)) << text;
        }
    }
}

TEST(LineHelpers, SplitKeyValueAndLists) {
    auto kv = split_key_value("  key : a: b ");
    ASSERT_TRUE(kv);
    EXPECT_EQ(kv->first, "key");
    EXPECT_EQ(kv->second, "a: b");
    EXPECT_FALSE(split_key_value("no colon"));

    auto list = [](std::string_view text, char sep) {
        Views items;
        for (const qev::Text& t : split_list_texts(qev::testing::test_arena(), qev::Text::slice(text), sep))
            items.push_back(t);
        return items;
    };
    EXPECT_EQ(list(" a, ,b ,, c ,", ','), (Views{"a", "b", "c"}));
    EXPECT_EQ(list("", ','), Views{});
    auto quoted = [](std::string_view text, char sep) {
        Views items;
        for_each_quoted_item(text, sep, [&](std::string_view item) { items.push_back(item); });
        return items;
    };
    EXPECT_EQ(quoted(" \"a\" / b\"\" /", '/'), (Views{"a", "b", ""}));
    EXPECT_EQ(quoted("/", '/'), (Views{"", ""}));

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
    EXPECT_EQ(::views(read_body_lines(ctx)), (Views{"a", "b", ""}));
    EXPECT_EQ(ctx.pos, 6u);  // blank lines before the ending line go with the body

    ParseCtx at_end(qev::testing::test_arena());
    at_end.lines = {"  key:", "  same"};
    EXPECT_EQ(::views(read_body_lines(at_end)), Views{});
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

namespace {

bool within(std::string_view part, std::string_view whole) {
    const auto p = reinterpret_cast<std::uintptr_t>(part.data());
    const auto w = reinterpret_cast<std::uintptr_t>(whole.data());
    return p >= w && p + part.size() <= w + whole.size();
}

std::string json_of(const qev::Document& doc) {
    std::string out;
    qev::json::write_document(out, doc);
    return out;
}

}  // namespace

// A parsed document holds its own copy of the source: texts that the source
// holds verbatim slice that copy, texts the parser had to build (lines with
// tabs expanded, code joined from CRLF lines) lie in the document's arena.
TEST(Driver, DocumentOwnsItsTexts) {
    auto src = std::make_unique<std::string>(
        "prose @ref #chan\n"
        "\tx = 1\n"
        "```\na\nb\n```\n"
        "```\r\nc\r\nd\r\n```\r\n");
    auto r = parse(*src);
    ASSERT_TRUE(r);
    qev::Document doc = std::move(r).value();
    const std::string_view source = doc.source();
    EXPECT_EQ(source, *src);
    EXPECT_NE(source.data(), src->data());
    ASSERT_EQ(doc.nodes().size(), 4u);

    const auto& prose = *doc.nodes()[0].get<qev::Prose>();
    EXPECT_TRUE(within(prose.text, source));
    ASSERT_EQ(prose.inline_.size(), 4u);
    EXPECT_TRUE(within(prose.inline_[1].get<qev::Inline::Ref>()->path[0], source));
    EXPECT_TRUE(within(std::get<qev::inl::Channel>(prose.inline_[3].v).name, source));

    const qev::Text name = doc.nodes()[1].get<qev::Variable>()->name;  // from the expanded line
    EXPECT_EQ(name, "x");
    EXPECT_FALSE(within(name, source));
    EXPECT_TRUE(doc.arena().contains(name.data()));

    const qev::Text lf = doc.nodes()[2].get<qev::CodeBlock>()->content;
    EXPECT_EQ(lf, "a\nb");
    EXPECT_TRUE(within(lf, source));
    const qev::Text crlf = doc.nodes()[3].get<qev::CodeBlock>()->content;
    EXPECT_EQ(crlf, "c\nd");
    EXPECT_FALSE(within(crlf, source));
    EXPECT_TRUE(doc.arena().contains(crlf.data()));

    // The caller's text may go: the document reads the same.
    const std::string before = json_of(doc);
    std::fill(src->begin(), src->end(), '#');
    src.reset();
    EXPECT_EQ(json_of(doc), before);
}

// A borrowed source is sliced where it stands and gives the same tree.
TEST(Driver, BorrowedSourceIsSlicedInPlace) {
    const std::string src = "# Plan it :a {g}\n  [ ] task {g} @a text\n  key: value\n";
    auto borrowed = parse_borrowed(qev::Borrowed(src));
    auto owned = parse(src);
    ASSERT_TRUE(borrowed && owned);
    EXPECT_EQ(json_of(borrowed.value()), json_of(owned.value()));
    const auto& group = *borrowed.value().nodes()[0].get<qev::Group>();
    EXPECT_TRUE(within(group.name, src));
    // A task text with its gate cut out is written into the document.
    const qev::Text task = group.children[0].get<qev::Task>()->text;
    EXPECT_EQ(task, "task  @a text");
    EXPECT_FALSE(within(task, src));
    EXPECT_TRUE(borrowed.value().arena().contains(task.data()));
    EXPECT_TRUE(within(group.children[1].get<qev::Prose>()->text, src));
}

// Whatever one parse needed, the working lists a thread keeps afterwards
// stay under the cap, on the way out of an error too.
TEST(Driver, WorkingListsKeptBetweenParsesStayUnderTheCap) {
    std::string inline_heavy = "x ";
    for (int k = 0; k < 200000; ++k) inline_heavy += "#a ";
    std::string flow = "flow:\n  a";
    for (int k = 0; k < 100000; ++k) flow += " --> a";
    std::string many_lines;
    for (int k = 0; k < 400000; ++k) many_lines += "a\n";
    std::string deep;
    for (int k = 0; k < 300; ++k) deep += std::string(static_cast<std::size_t>(k), ' ') + "[ ] t\n";
    const std::string failing = many_lines + "sync:\n";

    for (const std::string* src :
         std::initializer_list<const std::string*>{&inline_heavy, &flow, &many_lines, &deep, &failing}) {
        auto r = parse(*src);
        EXPECT_EQ(r.ok(), src != &failing);
        EXPECT_LE(qev::workspace::kept_bytes(), qev::workspace::kKeepBytes) << src->substr(0, 20);
    }
    // A small parse keeps what it used, for the next one.
    ASSERT_TRUE(parse("a\n  b\n"));
    EXPECT_GT(kept_scratch_bytes(), 0u);
}
