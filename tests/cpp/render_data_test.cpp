// Render templates of the data kinds: entity definitions, mutations,
// deletions, queries, forms, flows and states, module definitions,
// invocations and use blocks, webhooks and git operations.
#include <gtest/gtest.h>

#include <string>

#include "render_support.hpp"

namespace {

using namespace qev;
using namespace qev::testing;
using Case = RenderCase;

// ---------------------------------------------------------------- entities

TEST(RenderEntities, FromSource) {
    const Case cases[] = {
        {"define:@Task :tracked from @archive\n  title: \"T\"\n  tag(s): []\n  state: :open/:closed\nEND",
         "define:@Task :tracked from @archive\n    title: \"T\"\n    tag(s): []\n"
         "    state: :open/:closed\n\nEND"},
        {"define:$crm.@Contact\nEND", "define:$crm.@Contact\n\nEND"},
        {"define:@workspace:sales.@Lead\nEND", "define:@workspace:sales.@Lead\n\nEND"},
        // The gate of a mutation is not written.
        {"mutate:@Task:42 {approve}\n  status: done\nEND",
         "mutate:@Task:42{approve}\n    status: done\n\nEND"},
        {"mutate:$crm.@Contact\n  c1: name: Ann\n  c1: email: a@b\nEND",
         "mutate:$crm.@Contact\n    c1:name:Ann\n    c1:email:a@b\n\nEND"},
        {"delete:@Task:7", "delete:@Task:7"},
        {"delete:$m.@T:1", "delete:$m.@T:1"},
        {"delete:@workspace:w.@T:1", "delete:@workspace:w.@T:1"},
    };
    expect_renders(cases);
}

TEST(RenderEntities, ScopesBatchesAndIds) {
    Document doc = build_doc([](Nodes& n) {
        // Both scopes: only the module scope is written.
        Delete d;
        d.entity = "T";
        d.id = "";
        d.mod_scope = "m";
        d.workspace_scope = "w";
        add(n, std::move(d));
        // A batch replaces the field lines.
        Mutate m;
        m.entity = "T";
        m.id = "9";
        m.gate = Gate{"g", {}};
        m.fields = pairs({{"lost", "x"}});
        m.batch = Vec<BatchRecord>{};
        m.batch->push_back(test_arena(), BatchRecord{"r1", pairs({{"a", "1"}, {"b", "2"}})});
        m.batch->push_back(test_arena(), BatchRecord{"r2", {}});
        m.batch->push_back(test_arena(), BatchRecord{"r3", pairs({{"c", ""}})});
        add(n, std::move(m));
        // An empty batch still replaces them.
        Mutate empty;
        empty.entity = "T";
        empty.workspace_scope = "w";
        empty.fields = pairs({{"lost", "x"}});
        empty.batch = Vec<BatchRecord>{};
        add(n, std::move(empty));
        Define def;
        def.entity = "E";
        def.workspace_scope = "w";
        add(n, std::move(def));
    });
    EXPECT_EQ(render::render(doc),
              "delete:$m.@T:\n"
              "mutate:@T:9{g}\n"
              "    r1:a:1\n"
              "    r1:b:2\n"
              "    r3:c:\n"
              "\n"
              "mutate:@workspace:w.@T\n"
              "\n"
              "define:@workspace:w.@E");
}

TEST(RenderEntities, DefineReadBack) {
    auto define = [](Opt<std::string_view> from, std::initializer_list<Atom> atoms) {
        return build_doc([&](Nodes& n) {
            Define d;
            d.entity = "Task";
            if (from) d.from_scope = txt(*from);
            for (const Atom& a : atoms) d.atoms.push_back(test_arena(), a);
            add(n, std::move(d));
        });
    };
    // From scope and atoms: the atoms go first, the from scope runs to the
    // end of the line.
    const std::string both = render::render(define("@S", {Atom{"a", {}}}));
    EXPECT_EQ(both, "define:@Task :a from @S");
    Document back = parse_ok(both);
    ASSERT_EQ(back.nodes().size(), 1u);
    const Define* d = back.nodes()[0].get<Define>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->from_scope, Opt<Text>("@S"));
    ASSERT_EQ(d->atoms.size(), 1u);

    // Atoms only, or a from scope only that starts with '@', come back.
    Document atoms = parse_ok(render::render(define({}, {Atom{"a", {}}, Atom{"b", Text("v")}})));
    const Define* da = atoms.nodes().at(0).get<Define>();
    ASSERT_NE(da, nullptr);
    ASSERT_EQ(da->atoms.size(), 2u);
    EXPECT_EQ(da->atoms[1].name, "b");
    EXPECT_EQ(da->atoms[1].value, Opt<Text>("v"));
    EXPECT_FALSE(da->from_scope);

    Document from = parse_ok(render::render(define("@archive", {})));
    const Define* df = from.nodes().at(0).get<Define>();
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(df->from_scope, Opt<Text>("@archive"));
    EXPECT_TRUE(df->atoms.empty());
}

// ---------------------------------------------------------------- queries

TEST(RenderQueries, QueryLines) {
    const Case cases[] = {
        // Without a scope the entity has no '@'.
        {"? @Task(s) where open", "? Task(s) where open"},
        {"? Task", "? Task"},
        {"? @workspace:sales.@Lead(s) from snap:s", "? @workspace:sales.@Lead(s) from snap:s"},
        {"query:\n  $crm.@Contact(s) where a from snap:weekly\n  sort: due\n  limit: +10\n"
         "  include: owner, tags\nEND",
         // Settings go under a query block, which reads them.
         "query:\n    $crm.@Contact(s) from snap:weekly where a\n    sort: due\n    limit: 10\n"
         "    include: owner, tags\nEND"},
        // An empty entity, or one that begins with a scope mark, takes an '@';
        // a head that begins with the inline mark goes under a block.
        {"? @", "? @"},
        {"? @@x", "? @@x"},
        {"query:\n  ? x", "? @? x"},
    };
    expect_renders(cases);

    Document doc = build_doc([](Nodes& n) {
        Query q;
        q.entity = "T";
        q.mod_scope = "m";
        q.workspace_scope = "w";
        q.include = Vec<Text>();  // present and empty: the line is written
        add(n, std::move(q));
    });
    EXPECT_EQ(render_first(doc), "query:\n    $m.@T\n    include: \nEND");
}

TEST(RenderQueries, QueryBlockReadsBackWithItsSettings) {
    const std::string text = render_source("query:\n  @Task(s) where done\n  sort: due\n  limit: 5");
    EXPECT_EQ(text, "query:\n    Task(s) where done\n    sort: due\n    limit: 5");
    Document back = parse_ok(text);
    ASSERT_FALSE(back.nodes().empty());
    const Query* q = back.nodes()[0].get<Query>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->entity, "Task");
    EXPECT_TRUE(q->plural);
    EXPECT_EQ(q->filter, Opt<Text>("done"));
    EXPECT_EQ(q->sort, Opt<Text>("due"));
    EXPECT_EQ(q->limit, Opt<std::uint32_t>(5));
}

// ---------------------------------------------------------------- forms

TEST(RenderForms, FormBlock) {
    const Case cases[] = {
        {"form: signup\n  schema_version: \"3\"\n  ui_layout: grid\n  ui_page: one\n  ui_page: two\n"
         "  storage_canonical: c\n  storage_entity: \"@Lead\"\n  storage_duckdb: d\n"
         "  projection_entity: e\n  projection_duckdb: map\n  email: \"\"\n  score: 2.5\nEND",
         "form:signup\n    schema_version: 3\n    ui_layout: \"grid\"\n    ui_page: \"one\"\n"
         "    ui_page: \"two\"\n    storage_canonical: \"c\"\n    storage_entity: \"@Lead\"\n"
         "    storage_duckdb: \"d\"\n    projection_entity: \"e\"\n    projection_duckdb: \"map\"\n"
         "    email: \"\"\n    score: 2.5\n\nEND"},
    };
    expect_renders(cases);
}

// ---------------------------------------------------------------- flows

TEST(RenderFlows, FlowAndStates) {
    const Case cases[] = {
        {"flow:\n  draft, plan --> review --approved--> done\n  review +--> draft --wait:|2d|--> x\n"
         "  a --timeout:|1h|--> b --{sign-off}--> c\nEND",
         "flow:\n    draft, plan --> review\n    review --approved--> done\n    review +--> draft\n"
         "    draft --wait:|2d|--> x\n    a --timeout:|1h|--> b\n    b --{sign-off}--> c\n\nEND"},
        {"states:\n  open --> closed\nEND", "states:\n    open --> closed\n\nEND"},
        {"flow:\nEND", "flow:\n\nEND"},
    };
    expect_renders(cases);

    // The flow's name is not written; edges go one level deeper than the block.
    Document doc = build_doc([](Nodes& n) {
        Flow f;
        f.name = "release";
        FlowEdge e;
        e.from = txts({"a"});
        e.to = txts({"b"});
        f.edges.push_back(test_arena(), std::move(e));
        add(n, std::move(f));
    });
    EXPECT_EQ(render_first(doc, 1), "    flow:\n        a --> b\n\nEND");
}

// ---------------------------------------------------------------- modules

TEST(RenderModules, DefinitionsInvocationsUses) {
    const Case cases[] = {
        {"mod:$deploy :v\n  kind: workflow\n  notes\nEND", "mod:$deploy :v\n    kind: workflow\n    notes\n\nEND"},
        // A value that does not read back on its line goes into a block.
        {"mod:$m\n  a: \"\"\"\n  one\n  two // kept\n  \"\"\"\n  b: x // cut",
         "mod:$m\n    a: \"\"\"\n        one\n        two // kept\n    \"\"\"\n    b: x"},
        {"$billing.charge(order)", "$billing.charge(order)"},
        {"$m", "$m"},
        {"mod:run job", "$job.run(job)"},
        {"use $analytics beta\n  endpoint: internal\nEND",
         "use $analytics config:\n    endpoint: internal\nEND"},
        {"use @Order from $shop as @ord", "use @Order from $shop as @ord"},
        {"use @Order\n  k: v", "use @Order\n    k: v"},
    };
    expect_renders(cases);

    // Only the body and the version mark are written, a "_" key as a bare line.
    Document doc = build_doc([](Nodes& n) {
        ModDef m;
        m.name = "x";
        m.kind = "k";
        m.description = "d";
        m.trigger = txts({"push"});
        m.versioned = true;
        m.body = pairs({{"_", "bare"}, {"key", "v"}, {"_x", "y"}});
        add(n, std::move(m));
        ModInvoke inv;
        inv.name = "n";
        inv.args = "";
        add(n, std::move(inv));
    });
    EXPECT_EQ(render::render(doc), "mod:$x :v\n    bare\n    key: v\n    _x: y\n\n$n()");
}

TEST(RenderModules, WebhooksAndGit) {
    const Case cases[] = {
        {"webhook: on:|push| url: \"https://h.example/p\" payload: \"a b\"",
         "webhook: on:|push| url: \"https://h.example/p\" payload: \"a b\""},
        {"webhook: on:|push| url: u", "webhook: on:|push| url: \"u\""},
        {"git:commit -m wip\n  message: fix: typo\nEND", "git:commit -m wip\n    message: fix: typo\nEND"},
        // No blank when there are no arguments.
        {"git:push\nEND", "git:push\nEND"},
    };
    expect_renders(cases);
}

}  // namespace
