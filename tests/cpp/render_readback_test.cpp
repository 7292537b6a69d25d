// The forms whose template text read back as another tree, each with a
// source that holds it: the render text of the parsed source parses back
// into the same tree (render_property.hpp), and its JSON tree reads.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qev/json/tree_reader.hpp"
#include "qev/lib.hpp"
#include "render_property.hpp"
#include "render_support.hpp"

namespace {

using namespace qev;
using namespace qev::testing;

TEST(RenderReadBack, FormsThatTheTemplatesLost) {
    const std::string_view sources[] = {
        // Nameless sync declarations under a "Sync" heading.
        "# Sync\n  #\n", "# Sync\n  ## orders\n    class: ops\n    mode: full // nightly\n",
        "sync: sync: x\n  schedule: daily\n  scope: all\n",
        // Spawn marks and dividers inside blocks; dividers after open scopes.
        "[ ] t\n  +\n  ++\n", "# H\n  ---\n", "%a\n---\n---\n", "%a\n  %b\n    [ ] t\n---\n---\nx\n",
        "[ ] t\n  %a\n    %b\n---\n---\n", "%t\n  ---//\n  x\n", "define:@E\n  x: 1\n%s\n  define:@F\n---\n---\n",
        // Non-finite numbers.
        "issue: t\n  estimate: inf\n", "project:p\n  brief: b\n  fitness: -inf\n  pressure: nan\n",
        "define:@E\n  a: 2.0\n  b: -0.0\n  c: 1e300\n",
        // Lattice blocks.
        "lattice_constraint: unique\n    rule: one\n    applies_to: a, b\n",
        "lattice_validates:\n    schema: s0\n    artifact: a\n    schema: s1\n",
        "## Constraint\n  rule : one\n", "## Pressure Effect\n  dynamic : = 5\n", "lattice_validates:\n    - artifact: =\n",
        // Issue titles with gates, in the title and in the comment.
        "issue: Fix {r}\n", "issue: Fix {r} // {s b}\n", "issue: a-0 {a // b}\n", "issue: x\n  id: | x |\n",
        "issue: t\n  description: \"say \"hi\"\"\n", "comment: {g b}\n  body: |\n    a\"\n",
        // Use blocks and queries.
        "use @Order\n", "use @Order from shop\n", "use @Order from $shop as @o\n  k: v\n", "use @ as @\n",
        "? @\n", "? @@x\n", "query:\n  ? x\n", "query:\n  @T(s) where a from snap:s\n  sort: due\n  limit: 3\n",
        // Fields the templates left out.
        "[ ] t {g body}\n", "[?] pick\n", "[who?] pick\n", "[x] done git:closes #4\n",
        "[ ] git:closes #x git:closes #5\n", "# H :a {g b}\n  text\n", "comment: {g}\n",
        "validate v:\n  id: V1\n  targets: a, b\n  [ ] c\n", "check: c\n  k: v\n  requires: a\n  blocks: b\n",
        "mutate:@E:1 {g b}\n  k: v\n", "mutate:@E {g}\n", "mutate:@E :\n", "x = @workspace:w.@a:b(s)\n",
        "define:@E :a from @s\n", "define:@x from y :a\n", "define:@x :a from\n", "mod:$m :v\n  kind: k\n",
        // Values holding a mark of their own line.
        "##Entity: not a declaration\n", "## : Entity\n", "## Metric :x\n", "mod:$m\n  a: \"\"\"\n  one // two\n  \"\"\"\n  //\n",
        "mod: x y\n", "mod:m\n", "routine: daily: | a\n", "routine: %|xz\n", "routine: -0 status:\n",
        "webhook: on:deploy url: x\n", "validate inner: :\n", "[ ] t\n  depends : = x\n",
        "[ ] t\n  match:\n  on_pass::\n    x\n", "flow:\n  x -- note -- --> y\n", "flow:\n  ---z --> a\n",
        "git: git:closes #3\n", "## Metric: m\n  formula: |\n    a // b\n", "commands:\n  /c\n    prompt: |\n      |\n",
        "?= 5\n",
        // Values holding the marks of their line, with their spellings
        // tried in turn: query heads, task headers, sync heading names,
        // wrapped key values, headings, webhooks, flow edges, define lines.
        "? @workspace:2.0.@{g} where s from snap://-\n", "? @workspace:, .@|// where aa\" from snap:|, //z\n",
        "[ ] a\"\"\" {x\"\"\"mod:$z} \"//a // b\" git:closes #//o\n", "[ ] a { {g}\n",
        "# Sync\n  ## {\"-->//a:b} //from\n", "# Sync\n  ## {|//} ||//z\n",
        "comment:\n  created_at: a|//|\n", "issue: i\n  due_date: a|---//---\n  milestone: \"a\"//\"\n",
        "issue: ---z {ax }\n  description: |\"//\t\"\n", "## ] :|@x//use | {.@z}\n", "### -- :o:\"//b c\"z\n",
        "# a { :x} {g}\n", "webhook: on:|//\"| url: (s) payload: |a:b//a // b|\n",
        "webhook: url: on:x on:|t|\n", "flow:\n  --x-- +--> =[a]z --wait:|(z|--> ::as\n", "flow:\n  a --ok--+--> b\n",
        "states:\n  a-, b --> c\n", "define:@[ from -> :\"git:closes #3//\n", "define:@ workspace:w.@E\n",
        "define:@a from  @b\n", "mod:$\xC2\xA0mod:$:v\n", "validate \tvalidate z:\n",
        "[ ] t\n  match:\n  states::\n    x\n  flow::\n",
    };
    for (const std::string_view src : sources) {
        EXPECT_EQ(render_property_failure(src), "") << src;
        // The tree reads back from its JSON, or is refused for a value that
        // JSON has no number for.
        auto json = json::read_document(json::document_to_json(parse_ok(src)));
        if (!json) {
            EXPECT_EQ(json.error().message, "invalid type: null, expected f64") << src;
        }
    }
}

// The issue's examples, written as they now read.
TEST(RenderReadBack, Spellings) {
    const RenderCase cases[] = {
        {"# Sync\n  #", "# Sync\n\n    ###"},
        {"%a\n---\n---", "%a\n---\n---"},
        {"issue: Fix {r}", "issue: Fix {r}"},
        {"issue: Fix // {r}", "issue: Fix // {r}"},
        {"use @Order", "use @Order"},
        {"use @Order from shop", "use @Order from shop"},
        {"? @", "? @"},
        {"lattice_constraint: unique\n    applies_to: a, b", "lattice_constraint: unique\n    applies_to: a, b"},
        {"## : Entity", "##Entity :"},
    };
    for (const RenderCase& c : cases) EXPECT_EQ(render_source(c.src), c.want) << c.src;
}

// Forms that no spelling holds: a node that holds one is a row of kNotYet,
// and the whole render text parses all the same.
TEST(RenderReadBack, FormsNoSpellingHolds) {
    const std::string_view sources[] = {
        // " from snap:" in the workspace scope and the filter.
        "? @workspace:a from snap:.@a|b where a-  from snap:.@\n",
        // A comment mark between two gates that a quote of each protects.
        "[url:] -0--> {\"b }//{\"}\n",
        // A value holding the keys of the others.
        "webhook: url: (s)description: |\n",
    };
    for (const std::string_view src : sources) {
        const Document doc = parse_ok(src);
        ASSERT_EQ(doc.nodes().size(), 1u) << src;
        EXPECT_NE(not_yet_row(doc.nodes()[0]), nullptr) << src;
        const std::string text = qev_core::render_doc(doc);
        EXPECT_TRUE(qev_core::parse_source(text).ok()) << text;
    }
}

// A nameless sync declaration outside a "Sync" heading (a tree built from
// JSON) has no keyword form: it goes under a heading of its own, and the
// text parses.
TEST(RenderReadBack, NamelessSyncOutsideASyncHeadingParses) {
    auto doc = json::read_document(R"({"nodes":[{"kind":"SyncDef","name":"","class":"weekly","source":"s",)"
                                   R"("identity":"","mode":"","target":"","schedule":"","scope":""}]})");
    ASSERT_TRUE(doc.ok());
    const std::string text = qev_core::render_doc(doc.value());
    EXPECT_EQ(text, "# Sync\n    ### \n        source: s");
    EXPECT_TRUE(qev_core::parse_source(text).ok()) << text;
}

// Prose that would read as a sync line without a name (from JSON or
// Markdown) goes out as a comment: the text parses.
TEST(RenderReadBack, ProseThatReadsAsANamelessSyncLine) {
    for (std::string_view text : {"sync:", "sync: // x", " sync:sync:"}) {
        Document doc = build_doc([&](Nodes& n) { add(n, prose(text)); });
        const std::string out = render::render(doc);
        EXPECT_EQ(out, "// " + std::string(text)) << text;
        EXPECT_TRUE(qev_core::parse_source(out).ok()) << out;
    }
    Document named = build_doc([](Nodes& n) { add(n, prose("sync: x")); });
    EXPECT_EQ(render::render(named), "sync: x");
}

}  // namespace
