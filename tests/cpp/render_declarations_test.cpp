// Render templates of the declaration kinds: validations, checks, gate
// definitions, policies, file scopes, sync, entity and metric declarations,
// lattice blocks, serve, issues, thread comments, commands, projects,
// project scopes, and the named blocks and directives of the JSON tree.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "render_property.hpp"
#include "render_support.hpp"

namespace {

using namespace qev;
using namespace qev::testing;
using Case = RenderCase;

// ---------------------------------------------------------------- checks

TEST(RenderChecks, BlocksAndLines) {
    const Case cases[] = {
        // The attachment meta is not written.
        {"validate schema:\n  id: V1\n  [ ] Check\nEND", "validate schema:\n    id: V1\n    [ ] Check\n\nEND"},
        {"check: lint\n  id: C1\n  owner: ann\n  time: 10:30\nEND",
         "check: lint\n    owner: ann\n    time: 10:30\n    id: C1\n\nEND"},
        {"gate:release\n  [ ] Sign off\nEND", "gate:release\n    [ ] Sign off\nEND"},
        {"files:\n  @src/\n  docs/\nEND", "files:\n    @src/\n    @docs/\nEND"},
        // Rule gates keep their bodies and stand side by side.
        {"policy:\n  @src/api: {a} {b x}\n  @docs\nEND", "policy:\n    @src/api: {a}{b x}\n    @docs\nEND"},
    };
    expect_renders(cases);
}

// "gate:name" and "form:install" lines are no keyword lines: such names,
// and names that begin with their keyword again, go after a blank.
TEST(RenderChecks, KeywordLinesThatTheClassifierSetsApart) {
    // A hand-built gate whose name begins with "name": the expected text keeps a blank after
    // "gate:", unlike "gate:release" in the cases above, and parsing it back must still give a
    // GateDef with the name unchanged.
    Document doc = build_doc([](Nodes& n) {
        GateDef g;
        g.name = "namely";
        add(g.children, prose("x"));
        add(n, std::move(g));
    });
    const std::string text = render::render(doc);
    EXPECT_EQ(text, "gate: namely\n    x");
    Document back = parse_ok(text);
    ASSERT_FALSE(back.nodes().empty());
    ASSERT_NE(back.nodes()[0].get<GateDef>(), nullptr);
    EXPECT_EQ(back.nodes()[0].get<GateDef>()->name, "namely");

    // render_property_failure gives an empty string when the rendered source meets every checked
    // property; each source here either repeats its keyword inside the name or puts "install"
    // after "form:".
    for (std::string_view src : {"form: install x\n", "gate: gate: x\n", "routine: routine: x\n",
                                 "project: project:\n  brief: b\n", "serve: serve: x\n", "form: form:\n"})
        EXPECT_EQ(render_property_failure(src), "") << src;
}

// ---------------------------------------------------------------- sync, entity, metric

TEST(RenderDeclarations, SyncEntityMetric) {
    // The sync header loses the blank after its colon. Entity and metric headings indent keys by
    // two and list items by four, and write keys in a fixed order: source before namespace, and
    // cross_source and grain before dimensions. A blank line inside a formula block comes back as
    // four blanks, so that white space sits inside the text, not at its end.
    const Case cases[] = {
        {"sync: orders\n  class: canon\n  source: warehouse\n  identity: id\n  target: lake\nEND",
         "sync:orders\n    class: canon\n    source: warehouse\n    identity: id\n    target: lake\nEND"},
        {"sync: bare\nEND", "sync:bare\nEND"},
        {"## Entity: Customer\n  namespace: crm\n  source: db\n  identity: id\n  fields:\n"
         "  - name: string\n  - age: int\nEND",
         "## Entity: Customer\n  source: db\n  namespace: crm\n  identity: id\n  fields:\n"
         "    - name: string\n    - age: int\nEND"},
        // Empty key values still give their lines; no fields, no "fields:" line.
        {"## Entity: Empty\nEND", "## Entity: Empty\n  source: \n  namespace: \n  identity: \nEND"},
        {"## Metric: Revenue\n  source: billing\n  dimensions: [region, product]\n  cross_source: true\n"
         "  grain: day\n  formula: sum(x)\nEND",
         "## Metric: Revenue\n  source: billing\n  cross_source: true\n  grain: day\n"
         "  dimensions: [region, product]\n  formula: sum(x)\nEND"},
        // An empty formula writes no line.
        {"## Metric: M\nEND", "## Metric: M\nEND"},
        {"## Metric: M\n  formula: |\n    a\n\n    + b\nEND",
         "## Metric: M\n  formula: |\n    a\n    \n    + b\nEND"},
    };
    expect_renders(cases);

    // Only the set fields give lines, in the order mode, target, schedule, scope; with no class,
    // source or identity those lines are absent, unlike the entity heading, which writes its keys
    // even when they are empty.
    Document doc = build_doc([](Nodes& n) {
        SyncDef s;
        s.name = "x";
        s.mode = "full";
        s.target = "t";
        s.schedule = "s";
        s.scope = "sc";
        add(n, std::move(s));
    });
    EXPECT_EQ(render_first(doc), "sync:x\n    mode: full\n    target: t\n    schedule: s\n    scope: sc\nEND");
}

// ---------------------------------------------------------------- lattice

TEST(RenderLattice, KeywordAndHeadingFormsRenderAsKeywords) {
    // A "## Frontier" heading under a group is written as a lattice_frontier keyword block with no
    // indent, after a blank line that closes the "# Data" group.
    const Case cases[] = {
        {"lattice_schema:\n    name: id\n    type: int\n    required: true\nEND",
         "lattice_schema:\n    name: id\n    type: int\n    required: true\nEND"},
        {"# Data\n## Frontier\n  expected_schema: a\n  missing_field: m\n  strategy: bfs\nEND",
         "# Data\n\nlattice_frontier:\n    expected_schema: a\n    missing_field: m\n    strategy: bfs\nEND"},
        {"lattice_constraint: unique\n    rule: one\n    applies_to: orders, items\nEND",
         "lattice_constraint: unique\n    rule: one\n    applies_to: orders, items\nEND"},
        // A "schema:" line that is a child reads as one only before the artifacts.
        {"lattice_validates:\n    schema: s0\n    artifact: a\nEND",
         "lattice_validates:\n    schema: s0\n    artifact: a\nEND"},
        {"pressure_effect:\n    dynamic: decay\n    target: queue\nEND",
         "pressure_effect:\n    dynamic: decay\n    target: queue\nEND"},
        {"unit_cell:\n    symmetry:\n        [ ] t\nEND", "unit_cell:\n    symmetry:\n        [ ] t\nEND"},
    };
    expect_renders(cases);
}

TEST(RenderLattice, HandBuiltBlocks) {
    Document doc = build_doc([](Nodes& n) {
        LatticeValidatesDef v;
        LatticeArtifactRef a;
        a.artifact = "report";
        a.schema = "s";
        // A check with required true and a count writes field, required and min_items lines; the
        // second check, with required false and no count, writes its field line only.
        a.checks.push_back(test_arena(), LatticeCheck{"title", true, 2u});
        a.checks.push_back(test_arena(), LatticeCheck{"body", false, {}});
        v.artifacts.push_back(test_arena(), std::move(a));
        // An artifact with neither schema nor checks gives just its artifact line.
        v.artifacts.push_back(test_arena(), LatticeArtifactRef{"log", {}, {}});
        add(v.children, prose("child"));
        add(n, std::move(v));
        LatticeConstraintDef c;  // empty rule: no rule line
        add(c.children, prose("c"));
        add(n, std::move(c));
        add(n, PressureEffectDef{});  // empty dynamic: no line
        LatticeFrontierDef f;
        f.missing_fields = txts({"a", "b"});
        f.exploration_strategy = txts({"bfs", "dfs"});
        add(n, std::move(f));
        LatticeSchemaDef s;
        s.fields.push_back(test_arena(), LatticeSchemaField{"id", "", false});
        add(n, std::move(s));
        add(n, SymmetryDef{});
    });
    // The first block, deep-copied into a fresh document and rendered at depth one, puts its
    // header at four blanks and each line under it at eight; the expected text ends in an END line
    // at column zero.
    EXPECT_EQ(render_first(build_doc([&](Nodes& n) { add(n, deep_copy(test_arena(), doc.nodes()[0])); }), 1),
              "    lattice_validates:\n"
              "        artifact: report\n"
              "        schema: s\n"
              "        field: title\n"
              "        required: true\n"
              "        min_items: 2\n"
              "        field: body\n"
              "        artifact: log\n"
              "        child\n"
              "END");
    // Rendered whole, the blocks follow each other with no blank lines. An empty rule or dynamic
    // gives only the header, and each frontier list item gets its own line. A schema field with an
    // empty type still writes "type: ", required false writes nothing, and the empty SymmetryDef
    // renders as "symmetry:".
    EXPECT_EQ(render::render(doc),
              "lattice_validates:\n    artifact: report\n    schema: s\n    field: title\n"
              "    required: true\n    min_items: 2\n    field: body\n    artifact: log\n    child\n"
              "lattice_constraint:\n    c\n"
              "pressure_effect:\n"
              "lattice_frontier:\n    missing_field: a\n    missing_field: b\n    strategy: bfs\n"
              "    strategy: dfs\n"
              "lattice_schema:\n    name: id\n    type: \n"
              "symmetry:");
}

// ---------------------------------------------------------------- issues

TEST(RenderIssues, IssueAndComment) {
    // In the issue, the priority gains a colon, 2.5e1 becomes 25, and the description gets quotes
    // while the quoted milestone stays as it is. In the comment, the reactions gain brackets and
    // the body lines are indented evenly, so "more" loses its extra two blanks. A nested comment
    // keeps only its keys, and the two blocks each add a blank line before END.
    const Case cases[] = {
        {"issue: Fix login {review x}\n  id: 12\n  on: @T\n  status: :open\n  priority: high\n"
         "  assignee: bo\n  labels: [:api, :ux]\n  estimate: 2.5e1\n  milestone: \"v1\"\n"
         "  due_date: |2024-05-01|\n  description: the text\nEND",
         // The title keeps the gate text as stored: the gates are not written again.
         "issue: Fix login {review x}\n    id: 12\n    on: @T\n    status: :open\n    priority: :high\n"
         "    assignee: bo\n    labels: [:api, :ux]\n    estimate: 25\n    milestone: \"v1\"\n"
         "    due_date: |2024-05-01|\n    description: \"the text\"\n\nEND"},
        {"comment: {g body}\n  on: :issue-12\n  author: ann\n  body: |\n    Thanks\n      more\n"
         "  reactions: :+1:, :tada:\n  created_at: |2024-05-01|\nEND",
         "comment: {g body}\n    on: :issue-12\n    author: ann\n    body: |\n        Thanks\n        more\n"
         "    reactions: [:+1:, :tada:]\n    created_at: |2024-05-01|\n\nEND"},
        // An empty body is two double quotes.
        {"comment:\nEND", "comment:\n    body: \"\"\n\nEND"},
        {"issue: t\n  comment: c\n    body: b\nEND",
         "issue: t\n    comment:\n        body: \"b\"\n\n\nEND"},
    };
    expect_renders(cases);

    // The estimate sits in the rare part, made in the test arena; negative infinity is written as
    // -inf, and a label without a colon gains one.
    Document doc = build_doc([](Nodes& n) {
        IssueDef i;
        i.title = "t";
        i.rare.make(test_arena()).estimate = -std::numeric_limits<double>::infinity();
        i.labels = txts({"a"});
        add(n, std::move(i));
    });
    EXPECT_EQ(render_first(doc), "issue: t\n    labels: [:a]\n    estimate: -inf\n\nEND");
}

// ---------------------------------------------------------------- projects

TEST(RenderProjects, ProjectWithCommandsAndServe) {
    // The project keys keep an indent of two, but the nested commands and serve blocks go at four,
    // between status and fitness, whatever their place in the source. The serve line drops its
    // blanks and closes the command with a bar, and nan is written as NaN. An empty project or
    // command still writes its brief or description key with no value.
    const Case cases[] = {
        {"project: atlas\n  brief: The project\n  heartbeat: daily\n  framework: react\n"
         "  status: active\n  fitness: 0.8\n  pressure: nan\n  phase: build\n"
         "  inhibited_until: monday\n  completion: 40%\n  kpi: users\n  routine: weekly\n"
         "  serve: web | npm start\n    port: 3000\n    open: true\n"
         "  commands:\n    /build\n      description: Build it\n      params: env, region\n"
         "      prompt: Go\nEND",
         "project:atlas\n"
         "  brief: The project\n"
         "  heartbeat: daily\n"
         "  framework: react\n"
         "  status: active\n"
         "    commands:\n"
         "      /build\n"
         "        description: Build it\n"
         "        params: env, region\n"
         "        prompt: Go\n"
         "    serve:web|npm start|\n"
         "      port: 3000\n"
         "      open: true\n"
         "  fitness: 0.8\n"
         "  pressure: NaN\n"
         "  phase: build\n"
         "  inhibited_until: monday\n"
         "  completion: 40%\n"
         "  kpi: users\n"
         "  routine: weekly\n"
         "END"},
        {"project: p\nEND", "project:p\n  brief: \nEND"},
        {"serve: api | cargo run\n  port: 3000\nEND", "serve:api|cargo run|\n  port: 3000\nEND"},
        // A command without prompt or params: the description line only.
        {"commands:\n  /deploy\nEND", "commands:\n  /deploy\n    description: \nEND"},
        {"%atlas\n  [ ] Scoped\n  %inner\n    x\nEND", "%atlas\n    [ ] Scoped\n    %inner\n        x\nEND"},
    };
    expect_renders(cases);
}

// Named blocks put their name right after the colon and their children four blanks deeper. An
// empty run name gives "run:", and a directive is "@" followed by kind, a blank and value. An
// empty directive is a bare "@" with no trailing blank.
TEST(RenderProjects, NamedBlocksAndDirectives) {
    Document doc = build_doc([](Nodes& n) {
        BoundDef b;
        b.name = "b";
        add(b.children, prose("x"));
        add(n, std::move(b));
        BuildDef bu;
        bu.name = "bu";
        BuildDef inner;
        inner.name = "in";
        add(bu.children, std::move(inner));
        add(n, std::move(bu));
        RunDef r;
        r.name = "";
        add(n, std::move(r));
        add(n, DirectiveDef{"kind", "value"});
        add(n, DirectiveDef{"", ""});
    });
    EXPECT_EQ(render::render(doc), "bound:b\n    x\nbuild:bu\n    build:in\nrun:\n@kind value\n@");
}

}  // namespace
