// A generated .qev document for throughput measurements: headings at several
// levels, prose with inline markup, tasks with markers, gates and sections,
// comments, code blocks, variables, conditionals, and every keyword construct,
// repeated with varying names until the requested size is reached.
// Shared by the C++ benchmark and, through qev_gen_doc, the Python one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qev_bench {

// One section; "{i}" stands for the section number.
inline constexpr std::string_view kSection = R"(# Release {i} :phase:{i} on:team{i} {review}
  Intro prose with **bold {i}** text, a #channel-{i} tag, @Task(s) and |count + {i}| inline.
  Calls $billing.charge(x) and $crm.@Contact for %atlas team #ops, with ||live {i}|| values.
  // A comment line {i}
  [ ] Write docs for module {i} {approved}
  [x] Ship build {i} git:closes #{i} now
  [2!] Review change {i} {check tests pass}
      status: blocked
      depends: build-{i}
      [ ] Nested step {i}
      on_pass:
      [ ] Announce {i}
      on fail:
      [ ] Roll back {i}
      match:
      ok:
      [ ] Close {i}
  +[ ] Parallel task {i}
  ---[ ] Subtask {i}
  [lead?] Decide on option {i}
  [memo] Sweep the floor {i}
  ## Details {i} due:friday :owner:lead
     Prose under a level-2 heading with @User:{i} and @workspace:sales.@Lead values.
     ### Deep {i}
        Text at level three, plain words only, to weigh the prose share a little.
        #### Deeper {i}
           [ ] Task four levels down {i}
  ```python
  def f{i}(x):
      return x + {i}  # code keeps its comments // and slashes
  ```
  total_{i} = |a + b * {i}|
  live_{i} = ||now - {i}||
  name_{i} = "literal {i}"
  owner_{i} = @User
  if |count > {i}|:
    [ ] Conditional task {i}
    More conditional prose {i}
  +
  ++
---
define:@Task{i} :tracked from @archive
  title: "Task {i}"
  count: {i}
  ratio: 0.5
  done: false
  state: :open/:closed
  owner: @User
  due: |now|
  tag(s): []
  note: nil
mutate:@Task{i}:{i} {approve}
  status: done
  owner: ann
mutate:@Task{i}
  t1: status: done
  t2: status: open
  owner: ann
delete:@Task{i}:old
query:
  @Task(s) where status = open from snap:weekly
  sort: due
  limit: 10
  include: owner, tags
? $crm.@Contact(s) where region = north
flow:
  new, open --> review --approved--> done
  review --{qa}--> blocked
  blocked +--> review --timeout:|1h|--> new
states:
  open --> closed
  closed --wait:|2d|--> archived
validate schema{i}:
  id: V{i}
  targets: a, b
  [ ] Check fields {i}
check: lint{i}
  id: C{i}
  requires: build
  command: make lint
form: signup{i}
  schema_version: 2
  ui_layout: wizard
  ui_page: one
  storage_entity: User
  projection_duckdb: users
  email: ""
  age: 0
mod:$deploy{i}
  kind: workflow
  description: "Ship it"
  trigger: push/tag
  retries: 3
$billing.charge(order{i})
mod:run job{i}
use $analytics
  endpoint: internal
use @Order from $shop as @ord
project: atlas{i}
  brief: Project {i}
  status: active
  fitness: 0.8
  commands:
    /deploy
      description: Deploy it
      params: env
      prompt: go
  serve: web | npm start
    port: 3000
serve: api | cargo run
  port: 8080
commands:
  /release{i}
    description: Cut a release
    params: version
sync: orders{i}
  class: canon
  source: warehouse
  mode: full
git:commit -m wip{i}
  message: fix typo
snap: "weekly{i}"
diff: main from snap:weekly{i}
history: Task limit: 5
status: open / closed / blocked
routine: daily | x + {i} |
**Important {i}**
webhook: on:|push| url: "https://example.invalid/{i}" payload: "{i}"
remember: "fact {i}"
recall: "fact"
^tag{i}
files:
  @src/
  docs/
policy:
  @src/api: {review} {owner ann}
gate:release{i}
  [ ] Sign off {i}
escalate: lead
%atlas{i}
  Prose in scope {i}
  [ ] Scoped task {i}
---
issue: Fix login {i} {review}
  id: "#{i}"
  status: :open
  priority: high
  labels: [:api, :ux]
  estimate: 2.5
  description: |
    First line
    Second line
  comment: looks good
    author: ann
    body: Thanks
comment: Reply {i}
  author: bob
  body: Thanks {i}
  reactions: :+1:, :tada:
## Entity: Customer{i}
  namespace: crm
  fields:
  - name: string
## Metric: revenue{i}
  source: sales
  grain: day
  dimensions: [region, product]
  formula: sum(amount)
# Sync
  ## ledger{i}
    class: ops
    target: lake
## Schema
  name: id
  type: int
lattice_schema:
    name: id
    type: uuid
    required: true
lattice_frontier:
    expected_schema: alpha
    missing_field: a
    strategy: bfs
lattice_validates:
    - artifact: report
    schema: s1
lattice_constraint: unique
    rule: one per key
    applies_to: orders, items
pressure_effect:
    dynamic: decay
    target: queue
unit_cell:
    [ ] Cell task {i}
symmetry:
    Mirror line {i}

)";

// Appends sections to `out` until it holds at least `min_bytes` bytes.
inline void generate_document(std::string& out, std::size_t min_bytes) {
    // The loop stops after the first section that reaches min_bytes, so the result can overshoot
    // by one expanded section; twice kSection's size leaves room for it, even when numbers longer
    // than three digits make a section larger than kSection, since each such number replaces a
    // three-character placeholder.
    out.reserve(min_bytes + 2 * kSection.size());
    // Sections are numbered from 1, and the size is checked before each one, so every section is
    // appended whole; text already in out counts toward min_bytes, and when out already reaches
    // it, as with min_bytes 0 on an empty string, nothing is appended.
    for (std::size_t i = 1; out.size() < min_bytes; ++i) {
        // The decimal text of i fills every placeholder of this section, so names differ from one
        // section to the next.
        const std::string n = std::to_string(i);
        std::size_t start = 0;
        // Scans left to right for each "{i}", copying the text before it and then the number;
        // other braced words such as "{review}" or "{check tests pass}" do not match and stay
        // literal.
        for (std::size_t hole; (hole = kSection.find("{i}", start)) != std::string_view::npos;) {
            out.append(kSection.substr(start, hole - start));
            out.append(n);
            // Skips the three characters of the placeholder; for example, with i = 12, "a{i}b"
            // gives hole 1, appends "a" and "12", moves start to 4, finds no more holes and leaves
            // "b" for the tail.
            start = hole + 3;
        }
        // Appends the rest of the section after the last placeholder; if a section ended on a
        // placeholder, start would equal its size and substr would yield an empty view.
        out.append(kSection.substr(start));
    }
}

// Returns a fresh string built by the overload above, so the result starts empty and holds at
// least min_bytes bytes made only of whole sections; inputs.hpp calls it with 10 MiB.
inline std::string generate_document(std::size_t min_bytes) {
    std::string out;
    generate_document(out, min_bytes);
    return out;
}

}  // namespace qev_bench
