// The document index: what the walk records and where it descends, heading
// paths, task and heading assignees with the fill pass, variable keys and
// their stable order, and the JSON text of the index.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qev/index/doc_index.hpp"
#include "qev/index/doc_index_json.hpp"
#include "build_support.hpp"
#include "test_support.hpp"

namespace qev::index {
namespace {

using testing::parse_ok;
using Strings = std::vector<std::string_view>;

// Every test that starts from source text goes through here: parse_ok parses the text, and the
// document's nodes are then handed whole to DocIndex::build.
DocIndex index_of(std::string_view src) { return DocIndex::build(parse_ok(src)); }

// Builds a Task node that has only its text set. The skipped-kinds test below puts it into every
// node list a kind can hold, so that a task hidden below a skipped kind would show up in the
// index.
Node task_node(std::string_view text) {
    Task t;
    t.text = testing::txt(text);
    return testing::node(std::move(t));
}

// An empty source must leave every list of the index empty, the variable entries included, so that
// nothing is recorded by default.
TEST(DocIndex, EmptyDocumentGivesEmptyIndex) {
    const DocIndex ix = index_of("");
    EXPECT_TRUE(ix.groups.empty() && ix.tasks.empty() && ix.refs.empty() && ix.mods.empty());
    EXPECT_TRUE(ix.flows.empty() && ix.validators.empty() && ix.forms.empty());
    EXPECT_TRUE(ix.variables.entries.empty() && ix.remembers.empty() && ix.recalls.empty());
    EXPECT_TRUE(ix.embed_markers.empty() && ix.file_scopes.empty() && ix.policies.empty());
    EXPECT_TRUE(ix.escalations.empty());
}

// The atoms ":@ann" and ":phase:2" read back as "@ann" and "phase", so an atom's second colon and
// what follows it are not kept. "on:@cid" gives the atom "on" and the assignee "@cid".
TEST(DocIndex, GroupsCarryPathDepthAtomsAndOwnAssignee) {
    const DocIndex ix = index_of(
        "# A :@ann :phase:2\n"
        "  ## B\n"
        "    ### C on:@cid\n"
        "# D\n");
    // Four headings are recorded in document order, whatever their depth, so groups[3] is the
    // second top-level heading "D".
    ASSERT_EQ(ix.groups.size(), 4u);
    EXPECT_EQ(ix.text(ix.groups[0].name), "A");
    EXPECT_EQ(ix.groups[0].depth, 1);
    EXPECT_EQ(ix.path(ix.groups[0].path), (Strings{"A"}));
    EXPECT_EQ(ix.texts(ix.groups[0].atoms), (Strings{"@ann", "phase"}));
    EXPECT_EQ(ix.text(ix.groups[0].assignee), "@ann");
    EXPECT_EQ(ix.path(ix.groups[1].path), (Strings{"A", "B"}));
    EXPECT_EQ(ix.groups[1].depth, 2);
    EXPECT_EQ(ix.text(ix.groups[1].assignee), std::nullopt);  // not the enclosing heading's
    EXPECT_EQ(ix.path(ix.groups[2].path), (Strings{"A", "B", "C"}));
    EXPECT_EQ(ix.texts(ix.groups[2].atoms), (Strings{"on"}));
    EXPECT_EQ(ix.text(ix.groups[2].assignee), "@cid");
    EXPECT_EQ(ix.path(ix.groups[3].path), (Strings{"D"}));
}

// Each row is one task under a heading that names @ann. @agent, @me and any reference with two or
// more parts qualify. A lone name, a different case or a workspace scope does not, and then the
// heading's @ann is inherited. For example, "@alice then @me" skips @alice and takes @me.
TEST(DocIndex, TaskAssigneeFromItsOwnReferences) {
    struct Row {
        const char* line;
        std::optional<std::string> assignee;
    };
    const Row rows[] = {
        {"[ ] ask @agent", "@agent"},
        {"[ ] ask @me now", "@me"},
        {"[ ] ask @team:alice", "@team:alice"},
        {"[ ] ask @alice then @me", "@me"},               // first qualifying one
        {"[ ] ask @a:b then @me", "@a:b"},
        {"[ ] ask @alice", "@ann"},                       // one item: inherited
        {"[ ] ask @Agent", "@ann"},                       // case-sensitive
        {"[ ] ask @workspace:w.@x", "@ann"},              // scopes do not count
        {"[ ] ask @Task(s):open", "@Task:open"},          // plural flag not shown
        {"[ ] nobody", "@ann"},
    };
    for (const Row& r : rows) {
        // The source becomes "# H :@ann\n  [ ] ask ...\n", which puts the task one level below the
        // heading.
        const DocIndex ix = index_of(std::string("# H :@ann\n  ") + r.line + "\n");
        // The row's text is streamed with each failure, so a failing table entry can be
        // identified.
        ASSERT_EQ(ix.tasks.size(), 1u) << r.line;
        EXPECT_EQ(ix.text(ix.tasks[0].assignee), r.assignee) << r.line;
    }
    // Outside every heading nothing is inherited.
    EXPECT_EQ(index_of("[ ] ask @alice\n").tasks[0].assignee.has_value(), false);
}

// "[x]" is read as completed with no label. "[lead?]" yields the label "lead" without its "?". A
// gate keeps only the first word of its braces, so "{qa tests}" gives "qa".
TEST(DocIndex, TaskEntryFields) {
    const DocIndex ix = index_of(
        "# Top\n"
        "  ## Sub\n"
        "    [x] Ship it {review} {qa tests}\n"
        "    [lead?] Decide\n");
    ASSERT_EQ(ix.tasks.size(), 2u);
    EXPECT_EQ(ix.text(ix.tasks[0].text), "Ship it");
    EXPECT_EQ(ix.text(ix.tasks[0].label), std::nullopt);
    EXPECT_EQ(ix.tasks[0].kind, TaskKind::Completed);
    EXPECT_EQ(ix.path(ix.tasks[0].group_path), (Strings{"Top", "Sub"}));
    EXPECT_EQ(ix.texts(ix.tasks[0].gates), (Strings{"review", "qa"}));
    EXPECT_EQ(ix.text(ix.tasks[1].label), "lead");
}

// Tasks are recorded in document order: top, subtask, deep, mine, below mine, cat's. "below mine"
// gets @ann, not its parent's @x:y, so a task's own reference is not passed down to its subtasks,
// while a heading's assignee reaches every task below it. ## B has none of its own and so passes
// A's on.
TEST(DocIndex, HeadingAssigneeIsInheritedThroughHeadingsAndTasks) {
    const DocIndex ix = index_of(
        "# A on:@ann\n"
        "  [ ] top\n"
        "    [ ] subtask\n"
        "  ## B\n"
        "    [ ] deep\n"
        "    [ ] mine @x:y\n"
        "      [ ] below mine\n"
        "  ## C :@cat\n"
        "    [ ] cat's\n");
    ASSERT_EQ(ix.tasks.size(), 6u);
    const std::string expected[] = {"@ann", "@ann", "@ann", "@x:y", "@ann", "@cat"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(ix.text(ix.tasks[i].assignee), expected[i]) << i;
    // groups[1] is ## B: inheriting for tasks does not write the assignee into the heading's own
    // entry.
    EXPECT_EQ(ix.text(ix.groups[1].assignee), std::nullopt);
}

// The fill pass runs after the walk. "early" sits under the first "# Plan", which has no assignee,
// and takes @lead from the later heading of the same path. "inner" sits under Plan:Inner, which no
// heading assigns, and falls back to the leading part Plan. "other" finds nothing.
TEST(DocIndex, FillPassUsesHeadingsOfEqualOrLeadingPath) {
    // The first "Plan" has no assignee; the later heading of the same path has.
    const DocIndex ix = index_of(
        "# Plan\n"
        "  [ ] early\n"
        "  ## Inner\n"
        "    [ ] inner\n"
        "# Plan :@lead\n"
        "# Other\n"
        "  [ ] other\n");
    ASSERT_EQ(ix.tasks.size(), 3u);
    EXPECT_EQ(ix.text(ix.tasks[0].assignee), "@lead");
    EXPECT_EQ(ix.text(ix.tasks[1].assignee), "@lead");  // found through the leading part
    EXPECT_EQ(ix.text(ix.tasks[2].assignee), std::nullopt);

    // The last heading of a path wins; a longer path is preferred.
    const DocIndex two = index_of(
        "# P\n"
        "  ## Q\n"
        "    [ ] t\n"
        "# P :@one\n"
        "# P :@two\n"
        "  ## Q :@q1\n"
        "  ## Q :@q2\n");
    // For the path P:Q, @q2 beats @q1 because it is the last heading of that path, and beats @one
    // and @two because its path is longer.
    EXPECT_EQ(two.text(two.tasks[0].assignee), "@q2");
}

// Only tasks under the heading, the validation, the conditional and the outer task are recorded.
// Tasks beside on_pass:, on fail: and match: arms, and under %scope, gate:, lattice_schema: and
// "## Unit Cell", are all absent.
TEST(DocIndex, WalkDescendsOnlyIntoHeadingsTasksValidationsAndConditionals) {
    const DocIndex ix = index_of(
        "# G\n"
        "  validate v1:\n"
        "    [ ] in validate\n"
        "  if |c|:\n"
        "    [ ] in conditional\n"
        "[ ] outer\n"
        "  [ ] child\n"
        "  on_pass:\n"
        "  [ ] passed\n"
        "  on fail:\n"
        "  [ ] failed\n"
        "  match:\n"
        "  ok:\n"
        "  [ ] arm\n"
        "%scope\n"
        "  [ ] in scope\n"
        "gate:g\n"
        "  [ ] in gate\n"
        "lattice_schema:\n"
        "    name: id\n"
        "    [ ] in schema\n"
        "## Unit Cell\n"
        "  [ ] in cell\n");
    Strings texts;
    for (const TaskEntry& t : ix.tasks) texts.push_back(ix.text(t.text));
    EXPECT_EQ(texts, (Strings{"in validate", "in conditional", "outer", "child"}));
    // The validation and the conditional add no step to the path, so the tasks inside them keep
    // the path of G.
    EXPECT_EQ(ix.path(ix.tasks[0].group_path), (Strings{"G"}));
    EXPECT_EQ(ix.path(ix.tasks[1].group_path), (Strings{"G"}));
    EXPECT_EQ(ix.text(ix.validators[0]), "v1");
}

// The JSON of an index built from an empty Document is the baseline. For every kind the kind table
// marks as skipped, a document holding only that node must give exactly this JSON.
TEST(DocIndex, KindsTheIndexSkipsHideTheNodesBelowThem) {
    // A node of every kind that the index skips, with a task in every node
    // list it can hold, adds nothing to the index.
    const std::string empty = to_json(DocIndex::build(Document{}));
    testing::for_each_kind_node(task_node("below"), [&](Node& n, std::size_t) {
        // Kinds the index does read are left to the other tests, since their nodes are meant to
        // add entries.
        if (kKindFacts[n.kind()].index != kind_table::Index::kSkipped) return;
        Document doc;
        testing::add(doc, std::move(n));
        // The kind's name is streamed with a failure, so the kind that leaked a task can be
        // identified.
        EXPECT_EQ(to_json(DocIndex::build(doc)), empty) << doc.nodes()[0].kind_name();
    });
}

// The task line's @team:alice gives no ref, so only prose lines are searched. One prose line can
// yield several refs that share its whole text as context.
TEST(DocIndex, RefsComeFromProseOnly) {
    const DocIndex ix = index_of(
        "See @Task(s) and @workspace:sales.@Lead here\n"
        "[ ] task with @team:alice\n"
        "# H\n"
        "  Plain words\n"
        "  Ask @me\n");
    ASSERT_EQ(ix.refs.size(), 3u);
    // "@Task(s)" reads back as the path "Task", and "@workspace:sales.@Lead" as "Lead": the plural
    // flag and the workspace scope are not part of a ref's path.
    EXPECT_EQ(ix.texts(ix.refs[0].path), (Strings{"Task"}));
    EXPECT_EQ(ix.text(ix.refs[0].context), "See @Task(s) and @workspace:sales.@Lead here");
    EXPECT_EQ(ix.texts(ix.refs[1].path), (Strings{"Lead"}));
    EXPECT_EQ(ix.text(ix.refs[1].context), ix.text(ix.refs[0].context));
    EXPECT_EQ(ix.texts(ix.refs[2].path), (Strings{"me"}));
    EXPECT_EQ(ix.text(ix.refs[2].context), "Ask @me");
}

TEST(DocIndex, DeclarationsAndMemoryLines) {
    const DocIndex ix = index_of(
        "# H\n"
        "  mod:$deploy\n"
        "    kind: workflow\n"
        "  mod:$bare\n"
        "    retries: 3\n"
        "  $billing.charge(x)\n"
        "  flow:\n"
        "    a, b --> c --> d\n"
        "  form: signup\n"
        "    email: \"\"\n"
        "  remember: \"fact\"\n"
        "  recall: \"query\"\n"
        "  ^tag1\n"
        "  files:\n"
        "    @src/\n"
        "    docs/\n"
        "  policy:\n"
        "    @src/api: {review} {owner ann}\n"
        "  escalate: lead\n");
    // Three mods, because the call "$billing.charge(x)" counts as a mod named "billing", next to
    // the two mod: declarations.
    ASSERT_EQ(ix.mods.size(), 3u);
    // Reads each Str of a plain list back through ix.text, for the lists that are not atom or path
    // lists.
    auto texts = [&](const std::vector<Str>& list) {
        Strings out;
        for (Str s : list) out.push_back(ix.text(s));
        return out;
    };
    EXPECT_EQ(ix.text(ix.mods[0].name), "deploy");
    EXPECT_EQ(ix.text(ix.mods[0].kind), "workflow");
    EXPECT_EQ(ix.text(ix.mods[1].kind), std::nullopt);
    EXPECT_EQ(ix.text(ix.mods[2].name), "billing");
    EXPECT_EQ(ix.text(ix.mods[2].kind), std::nullopt);
    ASSERT_EQ(ix.flows.size(), 1u);
    // "a, b --> c --> d" splits into two edges that share the middle node: ({a,b},{c}) and
    // ({c},{d}).
    const auto edges = ix.items(ix.flows[0].edges);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(ix.texts(edges[0].first), (Strings{"a", "b"}));
    EXPECT_EQ(ix.texts(edges[0].second), (Strings{"c"}));
    EXPECT_EQ(ix.texts(edges[1].first), (Strings{"c"}));
    EXPECT_EQ(texts(ix.forms), (Strings{"signup"}));
    EXPECT_EQ(texts(ix.remembers), (Strings{"fact"}));
    EXPECT_EQ(texts(ix.recalls), (Strings{"query"}));
    EXPECT_EQ(texts(ix.embed_markers), (Strings{"tag1"}));
    ASSERT_EQ(ix.file_scopes.size(), 1u);
    // The leading "@" of "@src/" is dropped, so both path forms read back the same way.
    EXPECT_EQ(ix.texts(ix.file_scopes[0].paths), (Strings{"src/", "docs/"}));
    EXPECT_EQ(ix.path(ix.file_scopes[0].group_path), (Strings{"H"}));
    ASSERT_EQ(ix.policies.size(), 1u);
    const auto rules = ix.items(ix.policies[0].rules);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(ix.text(rules[0].first), "src/api");
    // As with task gates, each brace group keeps only its first word, so "{owner ann}" gives
    // "owner".
    EXPECT_EQ(ix.texts(rules[0].second), (Strings{"review", "owner"}));
    EXPECT_EQ(ix.path(ix.policies[0].group_path), (Strings{"H"}));
    EXPECT_EQ(texts(ix.escalations), (Strings{"lead"}));
}

// A variable under headings is stored twice, under the full heading path and under its bare name.
// Keys are kept in byte order, so "A:..." comes before "Z", and uppercase "Z" comes before
// lowercase "live". Values keep their quotes and bars as written.
TEST(DocIndex, VariablesUnderQualifiedAndBareKeysInByteOrder) {
    const DocIndex ix = index_of(
        "x = \"top\"\n"
        "# A\n"
        "  ## B\n"
        "    x = |n + 1|\n"
        "    live = ||now||\n"
        "  Z = @team:alice\n"
        "y = \"first\"\n"
        "y = \"second\"\n");
    using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;
    Pairs entries;
    for (const auto& [key, value] : ix.variables.entries) entries.emplace_back(ix.text(key), ix.text(value));
    EXPECT_EQ(entries, (Pairs{{"A:B:live", "||now||"},
                                           {"A:B:x", "|n + 1|"},
                                           {"A:Z", "@team:alice"},
                                           {"Z", "@team:alice"},
                                           {"live", "||now||"},
                                           {"x", "|n + 1|"},  // the later one replaced "top"
                                           {"y", "\"second\""}}));
    // variable() looks up one stored key. "B:x" is only a tail of the path, so it is not found.
    EXPECT_EQ(ix.variable("A:B:x"), "|n + 1|");
    EXPECT_EQ(ix.variable("y"), "\"second\"");
    EXPECT_EQ(ix.variable("B:x"), std::nullopt);
}

// An empty heading name is a step of the path like any other: the qualified
// key has one ":" per enclosing heading, so that it never equals the bare
// key, and a variable at the top level has the bare key only.
TEST(DocIndex, EmptyHeadingNamesStillQualifyVariableKeys) {
    using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;
    struct Case {
        std::string_view src;
        Pairs want;
    };
    const Case cases[] = {
        {"#\n  x = 1\n", {{":x", "1"}, {"x", "1"}}},
        {"#\n  ##\n    x = 1\n", {{"::x", "1"}, {"x", "1"}}},
        {"# A\n  ##\n    x = 1\n", {{"A::x", "1"}, {"x", "1"}}},
        {"#\n  ## B\n    x = 1\n", {{":B:x", "1"}, {"x", "1"}}},
        // Nothing in the index's store yet when the key is written.
        {"#\n  x =\n", {{":x", ""}, {"x", ""}}},
        {"#\n r=\n", {{":r", ""}, {"r", ""}}},
        {"x = 1\n", {{"x", "1"}}},
    };
    for (const Case& c : cases) {
        const DocIndex ix = index_of(c.src);
        Pairs entries;
        for (const auto& [key, value] : ix.variables.entries) entries.emplace_back(ix.text(key), ix.text(value));
        EXPECT_EQ(entries, c.want) << c.src;
    }
}

// Heading paths are interned by parent and name: every heading's path reads
// back as its own, equal paths share an id and different ones never do. 300
// parents each holding a sub-heading of one name make the interning table's
// probes run into each other.
TEST(DocIndex, PathIdsAreEqualExactlyForEqualPaths) {
    // 300 parents are written twice over. Each holds an X with one task and a Y that is shared by
    // every seventh parent, so the second round has to find ids the first round made.
    constexpr int kParents = 300;
    std::string src;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kParents; ++i)
            src += "# H" + std::to_string(i) + "\n  ## X\n    [ ] t\n  ## Y" + std::to_string(i % 7) + "\n";
    const DocIndex ix = index_of(src);
    ASSERT_EQ(ix.tasks.size(), 2u * kParents);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kParents; ++i) {
            // Tasks are recorded in order, one per parent, so round r's task for parent i is at
            // index r * 300 + i.
            const TaskEntry& t = ix.tasks[round * kParents + i];
            const std::string parent = "H" + std::to_string(i);
            EXPECT_EQ(ix.path(t.group_path), (Strings{parent, "X"})) << i;
            // Comparing against round 0's task checks that the second "H<i>:X" is given the same
            // id, not a new one.
            EXPECT_EQ(t.group_path, ix.tasks[i].group_path) << i;  // the same path, the same id
        }
    }
    // H<i>, H<i>:X and H<i>:Y<i % 7> once each, and the empty path.
    EXPECT_EQ(ix.steps().size(), 1u + 3u * kParents);
    std::set<Strings> distinct;
    // If no two of ids 1 and up read back the same path, the set has exactly as many members as
    // there are ids.
    for (std::uint32_t id = 1; id < ix.steps().size(); ++id) distinct.insert(ix.path(PathId{id}));
    EXPECT_EQ(distinct.size(), ix.steps().size() - 1);
}

// Feeds `nodes` the way a streaming parser hands them over: each heading as
// its header alone (its children moved out first), then its children one by
// one, then its close.
void feed_streamed(IndexBuilder& b, Nodes& nodes) {
    for (Node& n : nodes) {
        Group* g = n.get<Group>();
        if (!g) {
            b.node(n);
            continue;
        }
        // The children are moved out before open_group, so the builder sees the heading without
        // children. They then reach it only through the recursive node calls that follow.
        Nodes children = std::move(g->children);
        b.open_group(*g);
        feed_streamed(b, children);
        // close_group pairs with the open_group above and comes after every child, so the
        // builder's heading stack follows the tree.
        b.close_group();
    }
}

// Headings streamed piece by piece give the index of the whole tree, and the
// index holds nothing of the tree: its JSON is written after the document is
// gone (under AddressSanitizer a stale text would be reported).
TEST(DocIndex, StreamedHeadingsGiveTheIndexOfTheWholeTree) {
    // One handwritten source that uses the fill pass, refs and a policy, plus every file of the
    // fuzz corpus.
    std::vector<std::string> sources = {
        "x = \"top\"\n"
        "# Plan\n"
        "  [ ] early @alice\n"
        "  ## Inner :@in\n"
        "    [ ] inner\n"
        "    v = |n|\n"
        "    See @a:b and @c in one line\n"
        "# Plan :@lead\n"
        "  ## Inner\n"
        "    policy:\n"
        "      @src: {review}\n",
    };
    const auto dir = std::filesystem::path(QEV_SOURCE_DIR) / "fuzz" / "corpus";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        sources.push_back(text.str());
    }
    for (const std::string& src : sources) {
        auto parsed = parse::parse(src);
        // Sources that fail to parse have no tree to compare, so they are skipped.
        if (!parsed) continue;
        const std::string whole = to_json(DocIndex::build(parsed.value()));
        // Declared outside the block below, so the index outlives the document it was built from.
        DocIndex streamed;
        {
            auto again = parse::parse(src);
            IndexBuilder b;
            feed_streamed(b, again.value().nodes());
            streamed = b.finish();
        }
        EXPECT_EQ(to_json(streamed), whole) << src.substr(0, 80);
    }
}

// Every key is written even when its list is empty, in a fixed order. Lists are written as [], and
// variables as {}.
TEST(DocIndexJson, EmptyIndexHasEveryKey) {
    EXPECT_EQ(to_json(index_of("")),
              "{\n"
              "  \"groups\": [],\n  \"tasks\": [],\n  \"refs\": [],\n  \"mods\": [],\n"
              "  \"flows\": [],\n  \"validators\": [],\n  \"forms\": [],\n  \"variables\": {},\n"
              "  \"remembers\": [],\n  \"recalls\": [],\n  \"embed_markers\": [],\n"
              "  \"file_scopes\": [],\n  \"policies\": [],\n  \"escalations\": []\n"
              "}");
}

// An absent label is written as "". Quotes inside a text are escaped. The task's own @me is chosen
// over the heading's @ann. Flow edges and policy rules are written as two-element arrays, and
// variables as one object that maps each key to its value.
TEST(DocIndexJson, EntriesPairsAndVariables) {
    const std::string text = to_json(index_of(
        "# H :@ann\n"
        "  [?] Pick \"one\" @me {g}\n"
        "  flow:\n"
        "    a, b --> c\n"
        "  policy:\n"
        "    @src: {review} {qa}\n"
        "  files:\n"
        "    docs/\n"
        "  mod:$m\n"
        "    kind: job\n"
        "  Ask @x:y\n"
        "  k = |n|\n"));
    EXPECT_EQ(text, R"j({
  "groups": [
    {
      "name": "H",
      "depth": 1,
      "path": [
        "H"
      ],
      "atoms": [
        "@ann"
      ],
      "assignee": "@ann"
    }
  ],
  "tasks": [
    {
      "text": "Pick \"one\" @me",
      "label": "",
      "kind": "Open",
      "group_path": [
        "H"
      ],
      "assignee": "@me",
      "gates": [
        "g"
      ]
    }
  ],
  "refs": [
    {
      "path": [
        "x",
        "y"
      ],
      "context": "Ask @x:y"
    }
  ],
  "mods": [
    {
      "name": "m",
      "kind": "job"
    }
  ],
  "flows": [
    {
      "edges": [
        [
          [
            "a",
            "b"
          ],
          [
            "c"
          ]
        ]
      ]
    }
  ],
  "validators": [],
  "forms": [],
  "variables": {
    "H:k": "|n|",
    "k": "|n|"
  },
  "remembers": [],
  "recalls": [],
  "embed_markers": [],
  "file_scopes": [
    {
      "paths": [
        "docs/"
      ],
      "group_path": [
        "H"
      ]
    }
  ],
  "policies": [
    {
      "rules": [
        [
          "src",
          [
            "review",
            "qa"
          ]
        ]
      ],
      "group_path": [
        "H"
      ]
    }
  ],
  "escalations": []
})j");
}

}  // namespace
}  // namespace qev::index
