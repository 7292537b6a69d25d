"""parse() on whole documents: the example, a document mixing every construct,
and real-world text from the shared corpora. Construct-level results are tested
in C++; here the point is that whole texts come back as well-formed JSON
syntax trees, and that line endings and tabs do not change the tree."""

import json
import unittest

import support
import qev_lang

MIXED = """\
// Mixed document
# Plan {review} :phase:1 on:lead
  Prose with **bold**, #chan, @Task(s), |a + 1|, ||live||, $mod.fn and %atlas.
  [ ] Open task {gate body}
  [x] Done task git:closes #12
  [2!] Required step
      status: blocked
      depends: a
      [ ] Child
      on_pass:
      [ ] Announce
      on fail:
      [ ] Roll back
      match:
      ok:
      [ ] Close
  ## Sub heading due:friday
    ### Third level
      Text.
  ```sh
  echo "code //  kept"
  ```
  x = 5
  y = |x * 2|
  if |x > 1|:
    [ ] Conditional task
---
+
++
define:@Task :tracked from @archive
  title: "T"
  count: 3
  state: :open/:closed
mutate:@Task:42 {approve}
  status: done
delete:@Task:7
query:
  @Task(s) where done from snap:weekly
  sort: due
  limit: 5
? @Task(s) where open
flow:
  new --> review --ok--> done
states:
  open --> closed
validate schema:
  id: V1
  [ ] Check
check: lint
  id: C1
form: signup
  ui_page: one
  email: ""
mod:$deploy
  kind: workflow
$billing.charge(order)
mod:run job
use $analytics
  endpoint: internal
project: atlas
  brief: The project
  serve: web | npm start
    port: 3000
commands:
  /deploy
    description: Deploy
serve: api | cargo run
sync: orders
  class: canon
git:commit -m wip
snap: weekly
diff: main from snap:weekly
history: Task limit: 5
status: open / closed
routine: daily | x + 1 |
**Bold line**
webhook: on:|push| url: "https://example.invalid/hook"
remember: "fact"
recall: "fact"
^tag
files:
  src/
policy:
  @src/api: {review}
gate:release
  [ ] Sign off
escalate: lead
%atlas
  [ ] Scoped
---
issue: Fix login {review}
  status: open
  labels: [:api]
  comment: nice
    author: ann
comment: Reply
  body: Thanks
## Entity: Customer
  fields:
  - name: string
## Metric: revenue
  formula: sum(x)
# Sync
  ## ledger
    class: ops
## Schema
  name: id
lattice_schema:
    name: id
lattice_frontier:
    strategy: bfs
lattice_validates:
    - artifact: report
lattice_constraint: unique
    rule: one
pressure_effect:
    dynamic: decay
unit_cell:
    [ ] Cell
symmetry:
    Mirror
"""


class WholeDocuments(unittest.TestCase):
    def assert_well_formed(self, source):
        doc = support.parse_json(source)
        self.assertEqual([key for key, _ in doc], ["nodes"])
        for obj in support.iter_objects(doc):
            keys = [key for key, _ in obj]
            if "kind" in keys:
                self.assertEqual(keys[0], "kind", obj)
        return doc

    def test_example_document(self):
        source = (support.REPO / "examples" / "hello.qev").read_text(encoding="utf-8")
        doc = self.assert_well_formed(source)
        kinds = [dict(node)["kind"] for node in dict(doc)["nodes"]]
        self.assertEqual(kinds[0], "Comment")
        self.assertIn("Group", kinds)

    def test_mixed_document_is_well_formed_and_stable(self):
        doc = self.assert_well_formed(MIXED)
        self.assertGreater(len(dict(doc)["nodes"]), 40)
        self.assertEqual(qev_lang.parse(MIXED), qev_lang.parse(MIXED))

    def test_crlf_line_ends_and_tabs_do_not_change_the_tree(self):
        # A CR before LF goes with the line break; a tab is four spaces.
        expected = qev_lang.parse(MIXED)
        self.assertEqual(qev_lang.parse(MIXED.replace("\n", "\r\n")), expected)
        self.assertEqual(qev_lang.parse(MIXED.replace("    ", "\t")), expected)

    def test_corpus_texts(self):
        markdown = support.corpus(self, "markdown")
        files = sorted(markdown.glob("*.md"))
        files += [markdown / "commonmark-spec.txt",
                  support.corpus(self, "naughty-strings/blns.txt")]
        for path in files:
            if not path.is_file():
                continue
            with self.subTest(path.name):
                self.assert_well_formed(path.read_text(encoding="utf-8"))

    def test_naughty_strings_one_by_one(self):
        path = support.corpus(self, "naughty-strings/blns.json")
        for text in json.loads(path.read_text(encoding="utf-8")):
            try:
                text.encode("utf-8")
            except UnicodeEncodeError:
                continue  # a lone surrogate: refused before parsing
            for source in (text, "# " + text, "[ ] " + text, "x = " + text):
                with self.subTest(source=source):
                    try:
                        json.loads(qev_lang.parse(source))
                    except ValueError as exc:
                        # Only a parse error may surface, never a JSON defect.
                        self.assertNotIsInstance(exc, json.JSONDecodeError)
                        self.assertTrue(str(exc).startswith("parse_error: "), str(exc))


if __name__ == "__main__":
    unittest.main()
