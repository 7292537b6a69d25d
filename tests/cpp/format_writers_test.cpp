// The formatter's writers, one table of source text and expected output per
// construct family, plus the cases that only a hand-built tree can reach
// (kinds and field combinations the parser never produces).
#include <gtest/gtest.h>

#include <string>

#include "qev/format/formatter.hpp"
#include "qev/lib.hpp"
#include "build_support.hpp"
#include "test_support.hpp"

namespace {

using namespace qev;
using namespace qev::testing;

// One row of a writer table. The source goes through qev_core::fmt as a whole document. The
// expected text is compared exactly, final line break included, so "x = 5 " must give "x = 5\n"
// and nothing else.
struct Case {
    const char* name;
    const char* source;
    const char* expected;
};

// Runs every row of a table through fmt. The array is taken by reference with its length as a
// template parameter, so tables of any size can be passed without giving a count.
template <std::size_t N>
void check_table(const Case (&cases)[N]) {
    // Every row is tried, even after an earlier one fails, so one run reports all broken rows of a
    // table.
    for (const Case& c : cases) {
        auto r = qev_core::fmt(c.source);
        // A source that does not parse has no output to compare. Such a row is recorded as a
        // failure, with the parser's error text, and the loop moves on.
        if (!r.ok()) {
            // ADD_FAILURE is not fatal, unlike an assertion, which would end the whole table at
            // the first source that does not parse.
            ADD_FAILURE() << c.name << ": " << r.error().display();
            continue;
        }
        EXPECT_EQ(r.value(), c.expected) << c.name;
    }
}

// The text of `nodes` as the nodes of the document `doc` (copies in its
// arena, in place of the nodes it had).
std::string fmt_nodes(Document& doc, Nodes nodes) {
    // The same Document is reused across calls within a test. Clearing its nodes first keeps nodes
    // from an earlier call out of this call's output.
    doc.nodes().clear();
    // Appended in the order given, and the output follows that order. For example, the BoundDef
    // row below is written before the BuildDef row.
    for (const Node& n : nodes) doc.append(n);
    return format::format(doc);
}

// Builds a one-line Prose node from text. The second member is left empty.
Node prose(std::string_view text) { return node(Prose{txt(text), {}}); }

// Builds a task with its marker fields set directly, including combinations that the parser never
// yields. The text is always "t", so every expected line below ends in " t\n".
Task task(TaskKind kind, Priority priority, Opt<std::uint32_t> seq, Opt<Text> label) {
    Task t;
    t.marker.kind = kind;
    t.marker.priority = priority;
    t.marker.seq = seq;
    // The label lives in the rare part, which is made in the test arena first. It is assigned even
    // when the label is empty.
    t.rare.make(test_arena()).label = std::move(label);
    t.text = "t";
    return t;
}

// ------------------------------------------------------------ tasks, headings

TEST(FormatTasks, Markers) {
    // Marker spellings that round-trip unchanged, plus one row where the blanks around the text
    // and gates are collapsed. In that row, gates and closes marks follow the trimmed text, each
    // separated by a single blank.
    const Case cases[] = {
        {"open", "[ ] a", "[ ] a\n"},
        {"open, no text", "[ ]", "[ ]\n"},
        {"required", "[!] a", "[!] a\n"},
        {"optional", "[o] a", "[o] a\n"},
        {"completed", "[x] a", "[x] a\n"},
        {"sequence", "[3] a", "[3] a\n"},
        {"sequence required", "[3!] a", "[3!] a\n"},
        {"sequence optional", "[3o] a", "[3o] a\n"},
        {"label", "[ship] a", "[ship] a\n"},
        {"label required", "[ship!] a", "[ship!] a\n"},
        {"label decision", "[ship?] a", "[ship?] a\n"},
        {"empty label decision", "[?] a", "[?] a\n"},
        {"parallel", "+[ ] a", "+[ ] a\n"},
        {"parallel subtask", "++[x] a", "++[x] a\n"},
        {"subtask of two", "--[ ] a", "--[ ] a\n"},
        {"text trimmed, gates and closes after it",
         "[ ]   spaced   {g body}  {h}  git:closes #12", "[ ] spaced {g body} {h} git:closes #12\n"},
    };
    check_table(cases);
}

// Markers whose fields conflict, which only a hand-built task can hold. The expected text shows
// which field wins. A sequence number is written instead of a label: Required with seq 4 and label
// "hidden" gives "[4!]". A sequence also drops the decision mark: Open, Decision, seq 4 gives
// "[4]". A completed task with a sequence or a label writes no 'x'. Open with Required and a label
// writes no '!', giving "[l]". Optional still appends 'o' after a label, giving "[lo]".
TEST(FormatTasks, MarkersOnlyATreeCanHold) {
    // Shared by all rows; fmt_nodes clears it before each one.
    Document doc;
    struct Built {
        Task task;
        const char* expected;
    };
    const Built cases[] = {
        {task(TaskKind::Completed, Priority::None, 3, std::nullopt), "[3] t\n"},
        {task(TaskKind::Completed, Priority::Decision, std::nullopt, Text("l")), "[l] t\n"},
        {task(TaskKind::Required, Priority::None, 4, Text("hidden")), "[4!] t\n"},
        {task(TaskKind::Open, Priority::Decision, 4, std::nullopt), "[4] t\n"},
        {task(TaskKind::Open, Priority::Required, std::nullopt, Text("l")), "[l] t\n"},
        {task(TaskKind::Optional, Priority::None, std::nullopt, Text("l")), "[lo] t\n"},
    };
    // Each task is deep-copied into the test arena, so the const row is not moved from. The copy
    // becomes the document's only node.
    for (const Built& c : cases) EXPECT_EQ(fmt_nodes(doc, nodes_of(deep_copy(test_arena(), c.task))), c.expected);

    // A plain open task with no label, given a subtask prefix below.
    Task sub = task(TaskKind::Open, Priority::None, std::nullopt, std::nullopt);
    // A subtask prefix whose count is zero. As the expected text shows, it writes no dashes before
    // the marker.
    sub.marker.prefix.v.emplace<TaskPrefix::Subtask>(std::uint8_t{0});
    sub.rare.make(test_arena()).on_pass = Nodes{};  // present but empty: the section line alone
    // The section key is written at one indent below the task, with no lines under it.
    EXPECT_EQ(fmt_nodes(doc, nodes_of(node(std::move(sub)))), "[ ] t\n  on_pass:\n");
}

// Order of a task's body as fmt writes it. Key lines come first, as depends, validate, then
// status. Plain children follow, then the sections on_pass, on_fail and match. "on pass:" is spelt
// "on_pass:". Match arms stay at the child indent, with their bodies one level deeper. The second
// row shows that "status : a/b" keeps its blank before the colon.
TEST(FormatTasks, KeyLinesChildrenAndSections) {
    const Case cases[] = {
        {"key lines first, sections last",
         "[ ] t\n"
         "    status: s\n    child\n    depends: d\n    validate: v\n"
         "    on pass:\n    p\n    on_fail:\n    f\n    match:\n    a:\n    x\n    b:\n    y\n",
         "[ ] t\n"
         "  depends: d\n  validate: v\n  status: s\n  child\n"
         "  on_pass:\n    p\n  on_fail:\n    f\n  match:\n  a:\n    x\n  b:\n    y\n"},
        {"status holding a slash", "[ ] t\n  status : a/b\n", "[ ] t\n  status : a/b\n"},
        {"nested tasks re-indented", "[ ] a\n        [ ] b\n           [ ] c\n",
         "[ ] a\n  [ ] b\n    [ ] c\n"},
    };
    check_table(cases);
}

// Heading and variable forms. Atoms go before gates, and a bare "on:x" gains a leading colon,
// becoming ":on:x". Children sit two blanks below their parent whatever the heading levels. A bare
// condition is wrapped in single bars.
TEST(FormatHeadings, GroupsVariablesConditionals) {
    const Case cases[] = {
        {"heading with atom", "## Two :atom\n      child\n", "## Two :atom\n  child\n"},
        {"atoms then gates", "# H {g} :a:1 on:x {h b}", "# H :a:1 :on:x {g} {h b}\n"},
        {"children one level below, whatever the level", "### Deep\n ## Up\n",
         "### Deep\n  ## Up\n"},
        {"literal", "x = 5 ", "x = 5\n"},
        {"compute", "y = |a + 1|", "y = |a + 1|\n"},
        {"live compute", "z = ||b||", "z = ||b||\n"},
        {"reference", "r = @Task.owner(s)", "r = @Task.owner(s)\n"},
        {"reference path and workspace", "r = @workspace:w.@a:b", "r = @workspace:w.@a:b\n"},
        {"conditional", "if |x > 1|:\n  a\n", "if |x > 1|:\n  a\n"},
        {"live conditional", "if ||x||:\n  a\n", "if ||x||:\n  a\n"},
        {"bare conditional gets bars", "if ready:\n      a\n", "if |ready|:\n  a\n"},
    };
    check_table(cases);
    // Used for the two hand-built nodes below.
    Document doc;

    // A group of level 0, which the parser does not produce.
    Group level0;
    level0.name = "N";
    // Level 0 writes no '#' marks: only the blank that would follow them, then the name.
    EXPECT_EQ(fmt_nodes(doc, nodes_of(node(std::move(level0)))), " N\n");

    // A reference with every scope set at once.
    Ref ref;
    ref.path = txts({"a", "b"});
    ref.plural = true;
    ref.mod_scope = "m";
    ref.workspace_scope = "w";
    Variable var{"v", {}};
    var.value.v.emplace<VarValue::Ref>(std::move(ref));
    // Order of the parts in the output: workspace first, then '/' and the module, then '.', then
    // the path joined by ':', then "(s)" for plural.
    EXPECT_EQ(fmt_nodes(doc, nodes_of(node(std::move(var)))), "v = @workspace:w/$m.@a:b(s)\n");
}

// Kinds that take one line each. Prose is trimmed at both ends but keeps its inner blanks. A
// comment keeps one blank after "//". A divider of any length becomes "---". A remember value
// gains quotes, while a snap value keeps the quotes it had.
TEST(FormatDispatch, OneLineKinds) {
    const Case cases[] = {
        {"prose", "  Some   text  ", "Some   text\n"},
        {"comment", "//   note  ", "// note\n"},
        {"spawn", "+\n++", "+\n++\n"},
        {"divider", "------", "---\n"},
        {"snap", "snap: \"weekly\"", "snap: \"weekly\"\n"},
        {"bold", "**Bold line**", "**Bold line**\n"},
        {"remember", "remember: fact", "remember: \"fact\"\n"},
        {"recall", "recall: \"fact\"", "recall: \"fact\"\n"},
        {"embed marker", "^  tag", "^tag\n"},
        {"escalate", "escalate: lead", "escalate: lead\n"},
    };
    check_table(cases);
    // Holds the hand-built definitions below.
    Document doc;

    // Definitions with children indent them by two blanks, and a nested RunDef is written one
    // level deeper. A DirectiveDef is written as '@', kind, a blank, then value. An empty Comment
    // gives "//" with no blank after it.
    EXPECT_EQ(fmt_nodes(doc, nodes_of(node(BoundDef{"b", nodes_of(prose("x"))}), node(BuildDef{"c", nodes_of(prose("y"))}),
                         node(RunDef{"r", nodes_of(node(RunDef{"s", {}}))}),
                         node(DirectiveDef{"kind", "value"}), node(Comment{""}))),
              "bound:b\n  x\nbuild:c\n  y\nrun:r\n  run:s\n@kind value\n//\n");
}

// ------------------------------------------------------------ entities, forms

TEST(FormatEntities, DefineMutateDeleteEntity) {
    // Number defaults are rewritten: 2.50 becomes 2.5, 2.0 and -0.0 are kept, and 1e20 is written
    // in full digits. An enumeration that ends in '/' gains a closing ':'. Batch records are
    // grouped by id in first-seen order, so both t1 lines come before t2. An Entity heading always
    // writes namespace and identity, and it drops the '-' marks of its fields.
    const Case cases[] = {
        // The stored from scope keeps its '@'.
        {"define", "define:@Task :tracked from @archive\n  title: \"T\"\n  tag(s): []\n  n: 2.50\n",
         "define:@Task :tracked from @archive\n  title: \"T\"\n  tag(s): []\n  n: 2.5\n"},
        {"define defaults",
         "define:@E\n  due: |now|\n  state: :open/:closed/\n  n: 2.0\n  z: -0.0\n  big: 1e20\n",
         "define:@E\n  due: |now|\n  state: :open/:closed/:\n  n: 2.0\n  z: -0.0\n  big: 100000000000000000000\n"},
        {"define scoped", "define:$crm.@Lead\n", "define:$crm.@Lead\n"},
        {"define in workspace", "define:@workspace:acme.@Lead\n", "define:@workspace:acme.@Lead\n"},
        {"define of an entity that spells a workspace", "define:@ workspace:w.@E\n",
         "define:@ workspace:w.@E\n"},
        {"define of an entity holding the word from", "define:@a :x from b :y\n", "define:@a :x from b\n"},
        {"mutate", "mutate:@Task:42 {approve now}\n  status: done\n  owner: ann\n",
         "mutate:@Task:42 {approve now}\n  status: done\n  owner: ann\n"},
        {"mutate batch",
         "mutate:@Task\n  t1:status: done\n  t2:status: open\n  t1:owner: ann\n",
         "mutate:@Task\n  t1: status: done\n  t1: owner: ann\n  t2: status: open\n"},
        {"delete", "delete:@Task:7", "delete:@Task:7\n"},
        {"delete scoped", "delete:$crm.@Lead:9", "delete:$crm.@Lead:9\n"},
        {"entity", "## Entity: Customer\n  source: crm\n  fields:\n    - name: string\n    - age: int\n",
         "## Entity: Customer\n  source: crm\n  namespace:\n  identity:\n  fields:\n"
         "    name: string\n    age: int\n"},
    };
    check_table(cases);
    // Holds the hand-built mutations below.
    Document doc;

    // A batch replaces the mutation's own fields, also when it is empty.
    Mutate mut;
    mut.entity = "Task";
    mut.fields = pairs({{"a", "1"}});
    // The batch is set but holds no records.
    mut.batch = Vec<BatchRecord>{};
    // The field a: 1 is not written, and only the header line remains.
    EXPECT_EQ(fmt_nodes(doc, nodes_of(deep_copy(test_arena(), mut))), "mutate:@Task\n");
    // One record, with its own pair b: 2.
    mut.batch->push_back(test_arena(), BatchRecord{"r1", pairs({{"b", "2"}})});
    // A gate with only its first member set.
    mut.gate = Gate{"ok", std::nullopt};
    mut.entity = "Task ";  // as the parser keeps it, with the blank before the gate
    // The output has a single blank before "{ok}", taken from the entity's text. The record is
    // written as "id: key: value".
    EXPECT_EQ(fmt_nodes(doc, nodes_of(deep_copy(test_arena(), mut))), "mutate:@Task {ok}\n  r1: b: 2\n");
}

// Form keys in a fixed order: schema_version, ui_layout, every ui_page in source order, then the
// storage keys, then the projection keys. Any other fields follow in source order, as email before
// age here.
TEST(FormatForms, FormKeysInOrder) {
    const Case cases[] = {
        {"every key",
         "form: signup\n  email: \"\"\n  projection_duckdb: pd\n  storage_duckdb: d\n"
         "  ui_page: one\n  schema_version: 2\n  ui_layout: wizard\n  ui_page: two\n"
         "  storage_canonical: c\n  storage_entity: e\n  projection_entity: pe\n  age: 3\n",
         "form: signup\n  schema_version: 2\n  ui_layout: wizard\n  ui_page: one\n  ui_page: two\n"
         "  storage_canonical: c\n  storage_entity: e\n  storage_duckdb: d\n"
         "  projection_duckdb: pd\n  projection_entity: pe\n  email: \"\"\n  age: 3\n"},
        {"name only", "form:", "form:\n"},
    };
    // A form with no name and no keys stays a single line.
    check_table(cases);
}

// ------------------------------------------------------------ queries, flows

TEST(FormatQueries, QueriesAndMetrics) {
    // Query settings are reordered as sort, limit, then include. A block with no settings
    // collapses to the inline "? " form. An include that is present but empty keeps the block
    // form. Metric dimensions lose their brackets. A metric with no formula still writes
    // "formula:".
    const Case cases[] = {
        {"query block",
         "query:\n  @Task(s) where done from snap:weekly\n  include: a, b\n  sort: due\n  limit: 5\n",
         "query:\n  @Task(s) where done from snap:weekly\n  sort: due\n  limit: 5\n  include: a, b\n"},
        {"inline query", "? $crm.@Lead where open", "? $crm.@Lead where open\n"},
        {"query block without settings", "query:\n  @T from snap:w\n", "? @T from snap:w\n"},
        {"filter holding the snapshot mark", "? @T from snap:s where a from snap:b",
         "? @T from snap:s where a from snap:b\n"},
        {"include present but empty", "query:\n  @T\n  include:\n", "query:\n  @T\n  include:\n"},
        {"metric",
         "## Metric: revenue\n  source: s\n  grain: day\n  dimensions: [a, b]\n  cross_source: true\n"
         "  formula: |\n    sum(x)\n    + 1\n",
         "## Metric: revenue\n  source: s\n  grain: day\n  dimensions: a, b\n"
         "  cross_source: true\n  formula: |\n    sum(x)\n    + 1\n"},
        {"formula that is a bar", "## Metric: m\n  formula: |\n    |\n",
         "## Metric: m\n  formula: |\n    |\n"},
        {"formula with a comment mark", "## Metric: m\n  formula: |\n    a // b\n",
         "## Metric: m\n  formula: |\n    a // b\n"},
        {"metric without formula", "## Metric: m\n", "## Metric: m\n  formula:\n"},
    };
    check_table(cases);
}

// Each edge gets its own line. A chain "a --> b --ok--> c" becomes two edges, with b repeated as
// the start of the second. Open ends, annotations and quoted names are kept as the first parse
// gave them.
TEST(FormatFlows, FlowsAndStates) {
    const Case cases[] = {
        {"chain with label", "flow:\n  a --> b --ok--> c\n", "flow:\n  a --> b\n  b --ok--> c\n"},
        {"parallel, wait, timeout, gate",
         "flow:\n  a, b +--> c --wait:|5m|--> d --timeout:|1h|--> e --{g b}--> f\n",
         "flow:\n  a, b +--> c\n  c --wait:|5m|--> d\n  d --timeout:|1h|--> e\n  e --{g b}--> f\n"},
        {"states", "states:\n  open --> closed\n", "states:\n  open --> closed\n"},
        {"open ends", "flow:\n  --> a\n  b -->\n", "flow:\n  --> a\n  b -->\n"},
        {"annotations that need two pairs of marks",
         "flow:\n  a -- x ----> b\n  c --l+----> d\n  e --y--+--> f\n  g- -- --> h\n",
         "flow:\n  a -- x ----> b\n  c --l+----> d\n  e --y--+--> f\n  g-, --> h\n"},
        {"names holding the marks", "flow:\n  o --[]------> c\n  x --wait:a|b--> y\n",
         "flow:\n  o --[]------> c\n  x --wait:a|b--> y\n"},
        {"a comment mark kept by a quote of the line before it",
         "flow:\n  \"a --> //b\" --> c\n", "flow:\n  \"a --> //b\" --> c\n"},
        {"no edges", "flow:\n", "flow:\n"},
    };
    // Runs the flow and states rows.
    check_table(cases);
}

// ------------------------------------------------------------ checks, modules

TEST(FormatChecks, RuleBlocks) {
    // Rule blocks put their metadata in a fixed order, id, targets, requires, blocks, depends_on,
    // followed by the body. For check:, the run key comes after the metadata. A files entry
    // without '@' gains one.
    const Case cases[] = {
        {"validate",
         "validate schema:\n  depends_on: y, z\n  [ ] Check\n  id: V1\n  targets: a, b\n"
         "  requires: r\n  blocks: x\n",
         "validate schema:\n  id: V1\n  targets: a, b\n  requires: r\n  blocks: x\n"
         "  depends_on: y, z\n  [ ] Check\n"},
        {"check: metadata before body", "check: lint\n  run: eslint\n  id: C1\n  targets: src\n",
         "check: lint\n  id: C1\n  targets: src\n  run: eslint\n"},
        {"gate definition", "gate: release\n     [ ] Sign off\n", "gate: release\n  [ ] Sign off\n"},
        {"policy", "policy:\n  @src/api: {review} {lead ok}\n  @docs\n",
         "policy:\n  @src/api: {review} {lead ok}\n  @docs\n"},
        {"policy gate holding a comment mark", "policy:\n  @d: | {//x}\n", "policy:\n  @d: | {//x}\n"},
        {"files", "files:\n  @src/\n  docs/\n", "files:\n  @src/\n  @docs/\n"},
    };
    check_table(cases);
    // Holds the two hand-built webhooks below.
    Document doc;

    // The payload's inner quotes are written as they are, inside the outer quotes. A webhook with
    // every field empty is just "webhook:".
    EXPECT_EQ(fmt_nodes(doc, nodes_of(node(Webhook{"push", "https://x", Text("{\"a\": 1}")}),
                         node(Webhook{"", "", std::nullopt}))),
              "webhook: on:|push| url: \"https://x\" payload: \"{\"a\": 1}\"\nwebhook:\n");
    // Parsed webhooks: url and payload gain quotes, and the trigger moves first as on:|x|. A
    // trigger that holds a bar stays where it was and keeps its form.
    const Case hooks[] = {
        {"webhook", "webhook: on:|push| url: x payload: y", "webhook: on:|push| url: \"x\" payload: \"y\"\n"},
        {"webhook url only", "webhook: url: x", "webhook: url: \"x\"\n"},
        {"webhook trigger holding a bar", "webhook: url: u on:a|b", "webhook: url: \"u\" on:a|b\n"},
        // The first "on:" of the line, here the payload's, gives the trigger.
        {"webhook payload holding on:", "webhook: url: u payload: on:x", "webhook: on:|x| url: \"u\" payload: \"on:x\"\n"},
        {"webhook url holding a quote and a comment mark", "webhook: url: |\"//", "webhook: url: |\"//\n"},
    };
    // Runs the webhook rows.
    check_table(hooks);
}

// Module forms. "mod:run job" is rewritten as the invocation "$job.run(job)". A lone "use @Order"
// gains "from @Order". A body line with no key is written under the key "_".
TEST(FormatModules, DefinitionsInvocationsUseBlocks) {
    const Case cases[] = {
        {"module definition",
         "mod:$deploy:v\n  kind: workflow\n  description: \"Ship it\"\n  trigger: push / tag\n"
         "  steps: build\n",
         "mod:$deploy:v\n  kind: workflow\n  description: \"Ship it\"\n  trigger: push / tag\n"
         "  steps: build\n"},
        {"invocation", "$billing.charge(order)", "$billing.charge(order)\n"},
        {"invocation, name only", "$job", "$job\n"},
        {"invocation with args", "$a(x, y)", "$a(x, y)\n"},
        {"mod: form", "mod:run job", "$job.run(job)\n"},
        {"use module", "use $analytics\n  endpoint: internal\n", "use $analytics\n  endpoint: internal\n"},
        {"use entity", "use @Task from $crm as @T", "use @Task from $crm as @T\n"},
        {"use entity alone", "use @Order", "use @Order from @Order\n"},
        {"use entity from a workspace", "use @workspace:w from @workspace:w",
         "use @workspace:w from @workspace:w\n"},
        {"use entity named like a workspace", "use @workspace:w", "use @workspace:w\n"},
        {"use entity holding the alias mark", "use @a as @b", "use @a as @b\n"},
        {"module body lines", "mod:$m\n  notes\n  \"\"\"\n", "mod:$m\n  _: notes\n  \"\"\"\n"},
        {"module body value from a block", "mod:$m\n  k: \"\"\"\n  a\n\n  sync:\n\n  \"\"\"\n  z: 1\n",
         "mod:$m\n  k: \"\"\"\n    a\n\n    sync:\n\n  \"\"\"\n  z: 1\n"},
    };
    check_table(cases);
    // Holds the hand-built module and use block below.
    Document doc;

    ModDef def;
    // Only the name and the trigger are set. No kind line is written.
    def.name = "m";
    def.trigger = Vec<Text>();  // present but empty: the key alone
    EXPECT_EQ(fmt_nodes(doc, nodes_of(node(std::move(def)))), "mod:$m\n  trigger:\n");

    UseBlock use;
    use.mod_name = "$crm";
    use.alias = "T";  // no entity: the alias is not written
    // The module is also left out of the output, so the line is just "use" and the module name.
    use.from_mod = "crm";
    EXPECT_EQ(fmt_nodes(doc, nodes_of(node(std::move(use)))), "use $crm\n");
}

// ------------------------------------------------------------ one-line constructs

TEST(FormatOneLineConstructs, DiffHistoryStatusRoutineCode) {
    // One-line forms. A history limit that is not a number is dropped along with its key. Status
    // separators become " / ". A routine without an expression keeps only its name. Code lines
    // keep their indentation but lose trailing blanks.
    const Case cases[] = {
        {"diff", "diff:main", "diff:main\n"},
        {"diff from snapshot", "diff:main from snap:weekly", "diff:main from snap:weekly\n"},
        {"history", "history:Task limit:5", "history:Task limit:5\n"},
        {"history without a valid limit", "history:Task limit:x", "history:Task\n"},
        {"status", "status: open / closed/ done", "status: open / closed / done\n"},
        {"routine", "routine: daily | run |", "routine: daily | run |\n"},
        {"routine without expression", "routine: daily", "routine: daily\n"},
        // Content lines go out as stored, with the indentation they had in the
        // source, and a last content line that is empty stays.
        {"code block in a heading", "# A\n  ```sh\n    echo  \n\n    done\n\n  ```\n",
         "# A\n  ```sh\n    echo\n\n    done\n\n  ```\n"},
        {"empty code block", "```\n```\n", "```\n```\n"},
    };
    // Runs the one-line rows.
    check_table(cases);
}

// ------------------------------------------------------------ projects, issues, sync

TEST(FormatProjects, ProjectsCommandsServeScopesGit) {
    // Project keys in a fixed order, with brief before status, and 1e2 written as 100. Command
    // keys go description, params, prompt. "serve: " loses its blank after the colon, and a serve
    // without a command ends in " |". Commands nested in a heading gain empty description and
    // prompt keys, and the project gains an empty brief.
    const Case cases[] = {
        {"project",
         "project: atlas\n  status: active\n  brief: The project\n  fitness: 0.75\n  pressure: 1e2\n"
         "  kpi: k\n  commands:\n    /deploy\n      prompt: go\n      params: env, tag\n"
         "      description: Deploy\n  serve: web | npm start\n    port: 3000\n",
         "project: atlas\n  brief: The project\n  status: active\n  fitness: 0.75\n  pressure: 100\n"
         "  kpi: k\n  commands:\n    /deploy\n      description: Deploy\n      params: env, tag\n"
         "      prompt: go\n  serve:web | npm start\n    port: 3000\n"},
        {"project nested in a heading", "# H\n  project: p\n    commands:\n      /c\n",
         "# H\n  project: p\n    brief:\n    commands:\n      /c\n        description:\n"
         "        prompt:\n"},
        {"serve", "serve: api | cargo run\n  open: yes\n", "serve:api | cargo run\n  open: yes\n"},
        {"serve without command", "serve:api", "serve:api |\n"},
        {"git", "git:commit -m wip\n  branch: main\n", "git:commit -m wip\n  branch: main\n"},
        {"git without args", "git:push", "git:push\n"},
        {"scope", "%atlas\n    [ ] Scoped\n", "%atlas\n  [ ] Scoped\n"},
    };
    // Runs the project rows.
    check_table(cases);
}

TEST(FormatIssues, IssuesAndComments) {
    // Issue keys in a fixed order, with due_date moved after milestone. Atoms lose their colon, as
    // ":open" becomes "open", and 2.50 becomes 2.5. A one-line description or comment body gains
    // quotes. A comment drops the text after its gate, gains an empty body, and orders its keys as
    // on, body, reactions, created_at.
    const Case cases[] = {
        {"issue",
         "issue: Fix login\n  due_date: |2024-01-01|\n  id: 42\n  on: main\n  status: :open\n"
         "  priority: :high\n  assignee: ann\n  labels: [:api, :auth]\n  estimate: 2.50\n"
         "  milestone: \"v1\"\n  description: |\n    Line one\n    Line two\n"
         "  comment: nice\n    author: bob\n    body: ok\n",
         "issue: Fix login\n  id: 42\n  on: main\n  status: open\n  priority: high\n"
         "  assignee: ann\n  labels: [:api, :auth]\n  estimate: 2.5\n  milestone: \"v1\"\n"
         "  due_date: |2024-01-01|\n  description: |\n    Line one\n    Line two\n"
         "  comment:\n    author: bob\n    body: \"ok\"\n"},
        {"one-line description", "issue: x\n  description: One line\n",
         "issue: x\n  description: \"One line\"\n"},
        {"comment", "comment: {ack} ignored\n  created_at: |now|\n  reactions: [:+1, :eyes]\n  on: i1\n",
         "comment: {ack}\n  on: i1\n  body: \"\"\n  reactions: [:+1, :eyes]\n  created_at: |now|\n"},
    };
    // Runs the issue rows.
    check_table(cases);
}

TEST(FormatSync, KeywordAndHeadingForms) {
    // Every sync key is written, empty when absent, in the order class, source, identity, mode,
    // target, schedule, scope. The heading form "## ledger" under "# Sync" becomes "sync: ledger".
    const Case cases[] = {
        {"keyword form", "sync: orders\n  source: db\n  class: canon\n",
         "sync: orders\n  class: canon\n  source: db\n  identity:\n  mode:\n  target:\n"
         "  schedule:\n  scope:\n"},
        {"heading form", "# Sync\n  ## ledger\n    class: ops\n    mode: push\n",
         "# Sync\n  sync: ledger\n    class: ops\n    source:\n    identity:\n    mode: push\n"
         "    target:\n    schedule:\n    scope:\n"},
    };
    // Runs the sync rows.
    check_table(cases);
}

// ------------------------------------------------------------ lattice

TEST(FormatLattice, KeywordForms) {
    // The keys after a schema "name:" go one level deeper, and a name with no type gains "type:".
    // Frontier keys are ordered expected_schema, each missing_field, then strategy. Constraint
    // keys come before children, and an empty constraint gains "rule:". Heading forms become
    // keyword forms, with a blank line between unit_cell and symmetry but none before
    // pressure_effect.
    const Case cases[] = {
        {"schema",
         "lattice_schema:\n    name: id\n    type: string\n    required: true\n    name: label\n"
         "    note\n",
         "lattice_schema:\n    name: id\n      type: string\n      required: true\n    name: label\n"
         "      type:\n    note\n"},
        {"frontier",
         "lattice_frontier:\n    strategy: bfs\n    missing_field: a\n    expected_schema: s\n"
         "    missing_field: b\n",
         "lattice_frontier:\n    expected_schema: s\n    missing_field: a\n    missing_field: b\n"
         "    strategy: bfs\n"},
        {"validates", "lattice_validates:\n    extra\n    artifact: report\n    schema: s\n",
         "lattice_validates:\n    artifact: report\n      schema: s\n    extra\n"},
        // A "schema:" line before the first artifact stays a child, so the
        // children go first.
        {"validates with a schema child", "lattice_validates:\n    schema: x\n    artifact: a\n",
         "lattice_validates:\n    schema: x\n    artifact: a\n"},
        {"constraint", "lattice_constraint: unique\n    note\n    rule: one\n    applies_to: a, b\n",
         "lattice_constraint: unique\n    rule: one\n    applies_to: a, b\n    note\n"},
        {"constraint without type", "lattice_constraint:\n", "lattice_constraint:\n    rule:\n"},
        {"pressure effect", "pressure_effect:\n    target: t\n    dynamic: decay\n",
         "pressure_effect:\n    dynamic: decay\n    target: t\n"},
        {"heading forms", "## Unit Cell\n  a\n## Symmetry\n  b\n## Pressure Effect\n  dynamic: d\n",
         "unit_cell:\n    a\n\nsymmetry:\n    b\npressure_effect:\n    dynamic: d\n"},
    };
    // Runs the lattice rows.
    check_table(cases);
    // Holds the hand-built lattice nodes below.
    Document doc;

    LatticeValidatesDef def;
    // An artifact with two checks. The first has min_items set to 2, the second has no min_items.
    def.artifacts.push_back(
        test_arena(),
        LatticeArtifactRef{"r", std::nullopt,
                           vec_of(LatticeCheck{"f", true, 2}, LatticeCheck{"g", false, std::nullopt})});
    // A child is added after the artifacts are set. It is written after them, at the artifact's
    // indent.
    def.children.push_back(test_arena(), prose("x"));
    LatticeConstraintDef empty_type;
    // An empty string, as opposed to an absent type.
    empty_type.constraint_type = "";
    // Each check writes its required value, and min_items only when it is set. An empty constraint
    // type gives the same "lattice_constraint:" line as no type at all. A blank line separates the
    // two blocks.
    EXPECT_EQ(fmt_nodes(doc, nodes_of(node(std::move(def)), node(std::move(empty_type)))),
              "lattice_validates:\n    artifact: r\n      check: f required: true min_items: 2\n"
              "      check: g required: false\n    x\n\nlattice_constraint:\n    rule:\n");
}

}  // namespace
