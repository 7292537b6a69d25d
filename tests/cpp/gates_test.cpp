/*
 * Tests the brace-gate and atom helpers of the parser. find_matching_brace locates the closing
 * brace of a nested group. extract_gates and remove_gates run on the same inputs so their results
 * can be checked against each other. before_trailing_gates returns the text that stands before a
 * run of gates ending the line, and parse_name_and_atoms splits a title into a collapsed name and
 * colon atoms. The two local show overloads turn gates and atoms into strings so whole vectors
 * compare at once. The last test checks which results point into the input title and which are
 * fresh copies in the test arena.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qev/parse/parser.hpp"
#include "test_support.hpp"

using namespace qev;
using namespace qev::parse;

namespace {

// "name" or "name[body]" per gate, so absent and empty bodies differ.
std::vector<std::string> show(const Vec<Gate>& gates) {
    std::vector<std::string> out;
    for (const Gate& g : gates) {
        std::string s(g.name);
        // An empty body prints as "name[]" and an absent one as bare "name", so "X {a }" and "X
        // {a}" give different strings.
        if (g.body) s.append("[").append(*g.body).append("]");
        out.push_back(std::move(s));
    }
    return out;
}

// "name" or "name=value" per atom.
std::vector<std::string> show(const Vec<Atom>& atoms) {
    std::vector<std::string> out;
    for (const Atom& a : atoms) {
        std::string s(a.name);
        // In the same way, "a=" marks an atom with an empty value ("Sprint :a:") and differs from
        // a bare ":a".
        if (a.value) s.append("=").append(*a.value);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

TEST(Gates, FindMatchingBrace) {
    struct Case {
        std::string text;
        std::size_t open;
        std::optional<std::size_t> close;
    };
    // Only braces change the depth. Quotes and multibyte UTF-8 bytes count as ordinary characters,
    // and an unbalanced group or an open index past the end gives nullopt.
    const Case cases[] = {
        {"{a}", 0, 2},
        {"x{}", 1, 2},
        {"{a{b}c}", 0, 6},
        {"{a{b}c}", 2, 4},
        {"{\"}\"}", 0, 2},  // quotes are not special
        {"{\xC3\xA9}", 0, 3},
        {"{a", 0, std::nullopt},
        {"{a{b}", 0, std::nullopt},
        {"{", 5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(find_matching_brace(c.text, c.open), c.close) << c.text;
}

TEST(Gates, ExtractAndRemoveAgree) {
    struct Case {
        std::string text;
        std::vector<std::string> gates;
        std::string removed;
    };
    // Cutting a gate leaves the blanks around it, so "Ship {..} {..}" becomes "Ship " plus another
    // blank. An unclosed group stays in the text verbatim, and a closed group after a stray "}" is
    // still found.
    const Case cases[] = {
        {"Review {approved}", {"approved"}, "Review "},
        {"Ship {check tests pass} {sign-off}", {"check[tests pass]", "sign-off"}, "Ship  "},
        {"X {outer {inner} tail}", {"outer[{inner} tail]"}, "X "},
        {"X {a }", {"a[]"}, "X "},
        {"X {  a  b }", {"a[b]"}, "X "},
        {"X {}", {""}, "X "},
        {"X {   }", {"   "}, "X "},
        {"X {open {b}", {}, "X {open {b}"},
        {"X {a} {open {b}", {"a"}, "X  {open {b}"},
        {"X } {a}", {"a"}, "X } "},
        {"Build {g1} now {g2}", {"g1", "g2"}, "Build  now "},
        {"no gates", {}, "no gates"},
        {"", {}, ""},
        // Unicode white space separates name and body; non-ASCII names stay whole.
        {"T {\xC3\xA9t\xC3\xA9\xC2\xA0" "body\xE3\x80\x80}", {"\xC3\xA9t\xC3\xA9[body]"}, "T "},
        {"T {a\tb}", {"a[b]"}, "T "},
    };
    // One scratch buffer serves every remove_gates call, and each result is compared before the
    // next call reuses it.
    std::string scratch;
    for (const Case& c : cases) {
        EXPECT_EQ(show(extract_gates(qev::testing::test_arena(), qev::testing::txt(c.text))), c.gates)
            << c.text;
        EXPECT_EQ(remove_gates(c.text, scratch), c.removed) << c.text;
        // Where the text before trailing gates stands in for the cut text, it
        // has the same trimmed text.
        if (auto before = before_trailing_gates(c.text)) {
            // The comparison trims both sides because remove_gates keeps the blanks between cut
            // groups. For example, "Ship  " and "Ship " both trim to "Ship".
            EXPECT_EQ(trim(*before), trim(c.removed)) << c.text;
        }
    }
}

TEST(Gates, TextBeforeTrailingGates) {
    // The result is nullopt when non-white text follows a gate, when there is no gate, or when the
    // last group is unclosed. A lone "{a}" yields an empty prefix, which is not the same as an
    // absent one.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"Review {a}", "Review "},
        {"Review {a} {b x}  ", "Review "},
        {"R {a}\xC2\xA0{b}", "R "},  // Unicode white space between groups
        {"{a}", ""},
        {"Review {a} x", std::nullopt},
        {"Review {a}x{b}", std::nullopt},
        {"Review", std::nullopt},
        {"R {open", std::nullopt},
        {"R {a} {open", std::nullopt},
    };
    for (const auto& [text, before] : cases) EXPECT_EQ(before_trailing_gates(text), before) << text;
}

TEST(Gates, NameAndAtoms) {
    struct Case {
        std::string text;
        std::string name;
        std::vector<std::string> atoms;
    };
    // An atom is ":name" or "word:value", split at the first colon only ("phase=2:b").
    // "Deadline:x" stays in the name, while "deadline:" and "on:lead" become atoms. Name words are
    // rejoined with single blanks.
    const Case cases[] = {
        {"Build the   site :web on:lead due:friday", "Build the site", {"web", "on=lead", "due=friday"}},
        {"Plan :phase:2:b", "Plan", {"phase=2:b"}},
        {":", "", {""}},
        {"Sprint :a:", "Sprint", {"a="}},
        {"Launch deadline:", "Launch", {"deadline="}},
        {"Launch Deadline:x", "Launch Deadline:x", {}},
        {"online onboarding", "online onboarding", {}},
        {":a mid :b end", "mid end", {"a", "b"}},
        {"r routine:daily t timebox:2h available:mon blackout:fri",
         "r t",
         {"routine=daily", "timebox=2h", "available=mon", "blackout=fri"}},
        {"", "", {}},
        {"  \t ", "", {}},
        // Any Unicode white space splits words and collapses to one blank.
        {"  a\xC2\xA0\xC2\xA0" "b\xE3\x80\x80" "c\t", "a b c", {}},
        {"x\xE2\x80\x8By", "x\xE2\x80\x8By", {}},  // zero-width space is not white space
        {"\xC3\xA9t\xC3\xA9 :\xC3\xBC:\xC3\xA4", "\xC3\xA9t\xC3\xA9", {"\xC3\xBC=\xC3\xA4"}},
    };
    for (const Case& c : cases) {
        auto [name, atoms] = parse_name_and_atoms(qev::testing::test_arena(), qev::testing::txt(c.text));
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(show(atoms), c.atoms) << c.text;
    }
}

// A name whose words stand one blank apart is a slice of the title; any
// other name is written out, and the title is left as it was.
TEST(Gates, NameSlicesTheTitleWhereItCan) {
    const Text title = qev::testing::txt("Ship it now :a due:x");
    const std::string_view span = title;
    auto [name, atoms] = parse_name_and_atoms(qev::testing::test_arena(), title);
    EXPECT_EQ(name, "Ship it now");
    // The name's data pointer equals the title's, so no copy is made when the words already stand
    // one blank apart.
    EXPECT_EQ(name.data(), span.data());
    // Atom values are slices too: the value of "due:x" points at that "x" inside the title.
    EXPECT_EQ(atoms[1].value->data(), span.data() + span.find("x"));

    const Text spread = qev::testing::txt("Ship :a it\xC2\xA0now");
    auto [joined, more] = parse_name_and_atoms(qev::testing::test_arena(), spread);
    EXPECT_EQ(joined, "Ship it now");
    // The no-break space and the atom between words force a rebuilt name, whose bytes lie wholly
    // outside the title.
    EXPECT_TRUE(joined.data() < spread.data() || joined.data() >= spread.data() + spread.size());
    EXPECT_EQ(spread, "Ship :a it\xC2\xA0now");
}
