// Where fmt's output departs from the layout's templates: each departure,
// on a source that needs it, with the text the template would give. The
// template's text reads back into another tree (or does not parse); fmt's
// text reads back into the same one. The README's table of departures names
// the same cases.
#include <gtest/gtest.h>

#include "qev/lib.hpp"
#include "fmt_property.hpp"

namespace {

// Each row pairs a source with the text that the layout's template would write for its tree. The
// row passes when fmt's own text of the parsed tree reads back into that tree, and the template's
// text either does not parse or parses into a tree unequal to it. A row therefore shows a
// departure only while the template's text really breaks the round trip. A template line that
// happened to read back into the same tree would fail the row.
TEST(FormatDepartures, TemplateTextDoesNotReadBackWhereFmtDeparts) {
    // One row per departure. Rows stand alone, so a row can be added or removed without touching
    // the others; the loop below names no row by position.
    const struct {
        // Only a label for failure messages. It is printed with every expectation of the row, so
        // it should stay unique enough to find the row.
        const char* name;
        // Must parse: the loop asserts that it does. The tree it gives is the one both fmt's text
        // and the template's text are compared against. For example, "flow:\n  a --> b\n" is the
        // tree that the template's "a -> b" fails to reproduce.
        const char* source;
        // What the template would give for the same tree. It is allowed not to parse at all; the
        // check below passes in that case as well as when it parses into another tree.
        const char* template_text;
    } cases[] = {
        {"task key read as variable", "[ ] t\n  depends : = x\n", "[ ] t\n  depends: = x\n"},
        {"task status with slash", "[ ] t\n  status : a/b\n", "[ ] t\n  status: a/b\n"},
        {"match arms", "[ ] t\n  match:\n  ok:\n    x\n", "[ ] t\n  match ok:\n    x\n"},
        {"task text holding an opening brace", "[ ] {g} a {\n", "[ ] a { {g}\n"},
        {"heading holding an opening brace", "# {g} :x} a {\n", "# a { :x} {g}\n"},
        {"invocation named with a dot", "mod:x a.b\n", "$a.b.x(a.b)\n"},
        {"invocation of a method alone", "mod:(s),\n", "$.(s),\n"},
        {"nameless sync value starting with =", "# Sync\n  ##\n    source : = 5\n",
         "# Sync\n  ##\n    class:\n    source: = 5\n"},
        {"issue gate holding a comment mark", "issue: x {a // b}\n", "issue: x {a // {a // b}\n"},
        {"heading like entity", "##Entity: x\n", "## Entity: x\n"},
        {"variable named if", "if= x\n", "if = x\n"},
        {"variable named use", "use= x\n", "use = x\n"},
        {"variable ref workspace", "x = @workspace:w.@a\n", "x = @workspace:w/@a\n"},
        {"variable ref path", "x = @a:b\n", "x = @a.b\n"},
        {"variable ref plural", "x = @a(s)\n", "x = @as\n"},
        {"divider after scope", "%r\n\n--- //\n", "%r\n---\n"},
        {"status option blanks", "status: \" a\" / b\n", "status:  a / b\n"},
        {"routine", "routine: t |x|\n", "routine: t | x\n"},
        {"routine from its only bar", "routine: t |x\n", "routine: t | |x\n"},
        {"metric formula that is a bar", "## Metric: m\n  formula: |\n    |\n",
         "## Metric: m\n  formula: |\n"},
        {"use holding the alias mark", "use @a as @b\n", "use @a as @b from @a as @b\n"},
        {"code block nested", "# H\n  ```\n  x\n  ```\n", "# H\n  ```\n    x\n  ```\n"},
        {"mutate batch", "mutate:@T\n  t1: a: b\n", "mutate:@T\n  - id: t1\n    a: b\n"},
        {"mutate gate blank", "mutate:@E{g}\n", "mutate:@E {g}\n"},
        {"mutate entity trailing blank", "mutate:@E :\n", "mutate:@E \n"},
        {"entity field dash",
         "## Entity: E\n  fields:\n    - -x: int\n",
         "## Entity: E\n  source: \n  namespace: \n  identity: \n  fields:\n    -x: int\n"},
        {"metric dimensions bracket",
         "## Metric: m\n  dimensions: , [a\n",
         "## Metric: m\n  dimensions: [a\n  formula:\n"},
        {"metric empty formula first",
         "## Metric: m\n  cross_source: true\n  formula:\n",
         "## Metric: m\n  formula:\n  cross_source: true\n"},
        {"metric formula lines",
         "## Metric: m\n  formula: |\n    a\n    b\n",
         "## Metric: m\n  formula: a\nb\n"},
        {"mod kind in body", "mod:$m\n  kind: k\n", "mod:$m\n  kind: k\n  kind: k\n"},
        {"mod bare triple quote", "mod:$m\n  \"\"\"\n", "mod:$m\n  _: \"\"\"\n"},
        {"mod block value", "mod:$m\n  k: \"\"\"\n    a\n    b\n  \"\"\"\n", "mod:$m\n  k: a\nb\n"},
        {"use workspace alone", "use @workspace:w\n", "use @workspace:w from @workspace:w\n"},
        {"validate colon name", "validate a: :\n", "validate a::\n"},
        {"validate name starting with the keyword", "validate  validate i:\n", "validate validate i:\n"},
        {"validate key variable", "validate v:\n  id : = 1\n", "validate v:\n  id: = 1\n"},
        {"issue title gates", "issue: Fix {r}\n", "issue: Fix {r} {r}\n"},
        {"issue comment gates", "issue: Fix // {r}\n", "issue: Fix {r}\n"},
        {"issue id colon", "issue: T\n  id: \":x\"\n", "issue: T\n  id: :x\n"},
        {"issue status blank", "issue: T\n  status: : x\n", "issue: T\n  status:  x\n"},
        {"lattice body depth",
         "lattice_schema:\n    name: a\n      type: t\n",
         "lattice_schema:\n  name: a\n    type: t\n"},
        {"constraint heading",
         "## Constraint\n  rule : = 5\n  applies_to:\n",
         "lattice_constraint:\n  rule: = 5\n"},
        {"applies_to variable",
         "lattice_constraint:\n    rule: r\n    applies_to: , =a\n",
         "lattice_constraint:\n    rule: r\n    applies_to: =a\n"},
        {"artifact list mark",
         "lattice_validates:\n    - artifact: =\n",
         "lattice_validates:\n    artifact: =\n"},
        {"validates children first",
         "lattice_validates:\n    schema: x\n    artifact: a\n",
         "lattice_validates:\n    artifact: a\n    schema: x\n"},
        {"pressure heading", "## Pressure Effect\n  dynamic : = 5\n", "pressure_effect:\n    dynamic: = 5\n"},
        {"form value quoted", "form: f\n  ui_page: \" x \"\n", "form: f\n  ui_page:  x \n"},
        {"sync nameless", "# Sync\n  ##\n    class: canon\n", "# Sync\n  sync: \n    class: canon\n"},
        {"keyword repeated", "diff: diff:x\n", "diff:diff:x\n"},
        {"define scope spelt", "define:@ workspace:w.@E\n", "define:@workspace:w.@E\n"},
        {"define atoms before from", "define:@a :x from b\n", "define:@a from b :x\n"},
        {"prompt block",
         "commands:\n  /c\n    prompt: |\n      a\n      b\n",
         "commands:\n  /c\n    description: \n    prompt: a\nb\n"},
        {"prompt bar",
         "commands:\n  /c\n    prompt: |\n      |\n",
         "commands:\n  /c\n    description: \n    prompt: |\n"},
        {"match keyword pattern", "[ ] t\n  match:\n  flow::\n    x\n", "[ ] t\n  match flow:\n    x\n"},
        {"entity field named fields",
         "## Entity: E\n  fields:\n    - fields: \n",
         "## Entity: E\n  fields:\n    fields: \n"},
        {"issue gate not in title", "issue: a // {g}\n", "issue: a {g}\n"},
        // The templates' own forms, which the parser reads as something else.
        {"flow edge", "flow:\n  a --> b\n", "flow:\n  a -> b\n"},
        {"parallel edge with a label", "flow:\n  a --x--+--> b\n", "flow:\n  a ||> b \"x\"\n"},
        {"states edge with a gate", "states:\n  a --{g}--> b\n", "states:\n  a -> b gate:{g}\n"},
        {"edge with a wait", "flow:\n  a --wait:|2d|--> b\n", "flow:\n  a -> b wait:2d\n"},
        {"edge from no names", "flow:\n  --> b\n", "flow:\n  [] -> b\n"},
        {"edge chain keeping a comment mark", "flow:\n  \"a --> //b\" --> c\n",
         "flow:\n  \"a -> //b\"\n  //b\" -> c\n"},
        {"query", "query:\n  @T(s) where x from snap:s\n  sort: d\n",
         "query:@Ts\n  filter: x\n  sort: d\n  from_snapshot: s\n"},
        {"inline query", "? @T where x\n", "query:@T\n  filter: x\n"},
        {"query of an entity that spells a scope", "? @ workspace:w.@E(s) where \"a\n",
         "query:@workspace:w.@Es\n  filter: \"a\n"},
        {"webhook", "webhook: on:|push| url: \"u\" payload: \"p\"\n", "webhook: push u\n  payload: p\n"},
        {"define from scope", "define:@E from @a\n", "define:@E from @@a\n"},
        {"plural field", "define:@E\n  tag(s): []\n", "define:@E\n  tags: []\n"},
        {"timestamp default", "define:@E\n  due: |now|\n", "define:@E\n  due: timestamp(now)\n"},
        {"enumeration default", "define:@E\n  s: :a/:b\n", "define:@E\n  s: [:a | :b]\n"},
        {"integral float default", "define:@E\n  n: -0.0\n", "define:@E\n  n: -0\n"},
        {"policy gates", "policy:\n  @src: {review}\n", "policy:\n  @src {review}\n"},
        {"versioned module", "mod:$m:v\n", "mod:$m@versioned\n"},
        // Values that hold the marks of their own line.
        {"description with a quote at an end", "issue: t\n  description: |\n    \"a\n",
         "issue: t\n  description: \"\"a\"\n"},
        {"define entity holding a comment mark a dropped atom kept", "define:@!z from :\" -> //\n",
         "define:@!z from -> //\n"},
        {"remember with a quote before a comment mark and blanks at the end", "remember: \"\"a\"//  \"\n",
         "remember: \"a\"//  \"\n"},
        {"comment body with a quote before a comment mark and a blank at the end", "comment:\n  body: a\"@x//if \"\n",
         "comment:\n  body: \"a\"@x//if \"\n"},
        {"heading name whose comment mark a cut gate formed", "# /{g b}/+z\n", "# //+z {g b}\n"},
        {"define entity holding the from mark", "define:@a from  @b\n", "define:@a from @b\n"},
        {"recall with a quote before a comment mark", "recall: a\"a // b\n", "recall: \"a\"a // b\"\n"},
        {"closes mark in a task text", "[ ] git:closes #1 git:closes #3\n", "[ ] git:closes #3 git:closes #1\n"},
        {"task gate inside a barred text", "[ ] |a {g //x} b|\n", "[ ] |a  b| {g //x}\n"},
        {"policy gate holding a comment mark", "policy:\n  @d: | {//x}\n", "policy:\n  @d: {//x}\n"},
        {"sync name holding a comment mark", "# Sync\n  ## {\"} // c\n", "# Sync\n  sync: // c\n"},
        {"form value holding a comment mark", "form: f\n  ui_layout: \"a//b\"\n", "form: f\n  ui_layout: a//b\n"},
        {"created_at with a bar before a comment mark and a blank at the end", "comment:\n  created_at: a|//x |\n",
         "comment:\n  body: \"\"\n  created_at: |a|//x |\n"},
        {"created_at with a bar before a comment mark", "comment:\n  created_at: a|//\n",
         "comment:\n  body: \"\"\n  created_at: |a|//|\n"},
    };
    // Rows run in table order. Each expectation carries the row's name, so several failing rows
    // are all reported in one run.
    for (const auto& c : cases) {
        // The source is parsed once, and the same tree is used for both the readback check and the
        // tree comparison.
        auto parsed = qev_core::parse_source(c.source);
        // Fatal on purpose: without a tree, neither check below means anything. A source that no
        // longer parses stops the whole test here rather than giving misleading results for the
        // remaining checks.
        ASSERT_TRUE(parsed.ok()) << c.name;
        // The helper is expected to return an empty string when fmt's text of the tree parses back
        // into it, and a description of the failure otherwise. The description is printed next to
        // the row's name.
        EXPECT_EQ(qev::testing::fmt_readback_failure(parsed.value(), 0), "") << c.name;
        // The template text is parsed on its own, independently of the source, so that its tree
        // can be compared with the source's tree.
        auto from_template = qev_core::parse_source(c.template_text);
        // The expectation fails only when the template text both parses and yields a tree equal to
        // the source's. A parse failure therefore counts as a departure, as in the "flow edge"
        // row, where "a -> b" is not read as the edge the source holds. The comparison uses the
        // documents' equality operator over the whole tree, not the text.
        EXPECT_FALSE(from_template.ok() && from_template.value() == parsed.value()) << c.name;
    }
}

}  // namespace
