"""parse() on sync declarations and lattice blocks, in their keyword and
heading forms, and the errors of sync declarations: whole documents in, the
JSON syntax tree's nodes out, compared member by member and in order."""

import unittest

import support
import qev_lang

I4 = "    "


def pairs(value):
    """An expected value in the form parse_json returns: every dict becomes a
    list of (key, value) pairs in its insertion order."""
    if isinstance(value, dict):
        return [(key, pairs(item)) for key, item in value.items()]
    if isinstance(value, list):
        return [pairs(item) for item in value]
    return value


def prose(text):
    """A Prose line without inline markup or comment."""
    return {"kind": "Prose", "text": text, "inline": [{"kind": "Text", "value": text}]}


def task(text):
    return {"kind": "Task",
            "marker": {"kind": "Open", "priority": "None", "prefix": "None", "seq": None},
            "label": None, "text": text, "inline": [{"kind": "Text", "value": text}],
            "gates": [], "children": []}


def group(name, children=(), depth=1):
    return {"kind": "Group", "depth": depth, "name": name, "atoms": [], "gates": [],
            "children": list(children)}


def sync(name, cls="", source="", identity="", mode="", target="", schedule="", scope=""):
    return {"kind": "SyncDef", "name": name, "class": cls, "source": source,
            "identity": identity, "mode": mode, "target": target, "schedule": schedule,
            "scope": scope}


def schema(fields=(), children=()):
    return {"kind": "LatticeSchema",
            "fields": [{"name": n, "field_type": t, "required": r} for n, t, r in fields],
            "children": list(children)}


def frontier(expected=None, missing=(), strategy=(), children=()):
    return {"kind": "LatticeFrontier", "expected_schema": expected,
            "missing_fields": list(missing), "exploration_strategy": list(strategy),
            "children": list(children)}


def validates(artifacts=(), children=()):
    return {"kind": "LatticeValidates",
            "artifacts": [{"artifact": a, "schema": s, "checks": []} for a, s in artifacts],
            "children": list(children)}


def constraint(ctype=None, rule="", applies_to=(), children=()):
    return {"kind": "LatticeConstraint", "constraint_type": ctype, "rule": rule,
            "applies_to": list(applies_to), "children": list(children)}


def pressure(dynamic="", target=None):
    return {"kind": "PressureEffect", "dynamic": dynamic, "target": target}


def body(*lines, indent=I4):
    return "".join(indent + line + "\n" for line in lines)


class Case(unittest.TestCase):
    def assert_nodes(self, cases):
        for source, expected in cases:
            with self.subTest(source=source):
                doc = support.parse_json(source)
                self.assertEqual(doc, [("nodes", pairs(expected))])

    def assert_errors(self, cases):
        for source, message in cases:
            with self.subTest(source=source):
                with self.assertRaises(ValueError) as caught:
                    qev_lang.parse(source)
                self.assertEqual(str(caught.exception), message)


class SyncKeywordForm(Case):
    def test_key_lines(self):
        self.assert_nodes([
            ("sync: orders\n" + body("class: canon", "source: warehouse", "mode: full",
                                     indent="  "),
             [sync("orders", cls="canon", source="warehouse", mode="full")]),
            # Any class is stored; the first value of a key wins; comments are
            # cut from header and key lines; other keys and colon-less lines
            # are dropped; keys are compared exactly.
            ("sync: nightly orders // main\n"
             + body("class: hourly // every hour", "class: ops", "Class: data", "no colon",
                    "", "other: x", "target:", "scope: a:b", "identity :  id  ", indent="  ")
             + "after",
             [sync("nightly orders", cls="hourly", identity="id", scope="a:b"),
              prose("after")]),
            ("sync:sync: x\n", [sync("x")]),
            # The body ends at the first line indented no more than the header.
            ("  sync: x\n    class: a\n  y\n", [sync("x", cls="a"), prose("y")]),
            ("sync: x\n\tschedule: daily\n", [sync("x", schedule="daily")]),
        ])


class SyncHeadingForm(Case):
    def test_sub_headings_become_sync_defs(self):
        self.assert_nodes([
            ("# Sync\n  ## orders\n    class: ops\n    target: lake\n",
             [group("Sync", [sync("orders", cls="ops", target="lake")])]),
            # Unindented, the lines are siblings and nothing is rewritten.
            ("# Sync\n## orders\nclass: ops\n",
             [group("Sync"), group("orders", depth=2), prose("class: ops")]),
            # The last value of a key wins; only prose lines count, their
            # comments kept; a loose line under "Sync" stays; an empty or
            # missing class is accepted, and "Class" is no class key.
            ("### Sync\n"
             "  loose: line\n"
             "  ## a {g} on:x\n"
             "    class: data\n"
             "    source : wh // kept\n"
             "    [ ] t\n"
             "    ### target: nested\n"
             "      target: deeper\n"
             "    class: ops\n"
             "  ## b\n"
             "    class:\n"
             "  #### c\n"
             "    Class: canon\n",
             [group("Sync", [prose("loose: line"),
                             sync("a", cls="ops", source="wh // kept"),
                             sync("b"), sync("c")], depth=3)]),
            # A lattice heading under "Sync" is rewritten first and stays.
            ("# Sync\n  ## Schema\n    name: id\n  ## o\n",
             [group("Sync", [schema([("id", "", False)]), sync("o")])]),
            # Only the name "Sync" counts, exactly.
            ("# sync\n  ## o\n", [group("sync", [group("o", depth=2)])]),
        ])


class SyncErrors(Case):
    def test_error_texts(self):
        missing = "parse_error: sync: declaration on line {} has no name"
        bad = ("parse_error: Invalid sync class '{}' in sync declaration '{}'; "
               "expected canon, ops, or data")
        self.assert_errors([
            ("sync:", missing.format(1)),
            ("sync:sync:\n", missing.format(1)),
            ("sync: // note\n  class: canon\n", missing.format(1)),
            # Every line counts, blank, comment and code-block lines included;
            # a CR only ends a line before a LF. The first nameless line wins.
            ("a\rb\n// c\n```\nsync:\n```\r\n\r\nsync:\nsync:\n", missing.format(7)),
            ("# Sync\n  ## orders\n    class: hourly\n", bad.format("hourly", "orders")),
            ("# Sync\n  ## o\n    class: CANON\n", bad.format("CANON", "o")),
            ("# Sync\n  ## o\n    class: canon // primary\n",
             bad.format("canon // primary", "o")),
            ("# Sync\n  ## o\n    class: x\n    class: data\n  ## p\n    class: data\n"
             "    class: y\n", bad.format("y", "p")),
            # A recorded error beats the pass, wherever the nameless line stands.
            ("# Sync\n  ## o\n    class: hourly\nsync:\n", missing.format(4)),
            ("sync:\n# Sync\n  ## o\n    class: hourly\n", missing.format(1)),
            # The pass visits descendants before their ancestor's rewrite and
            # top-level nodes in order.
            ("# Sync\n  ## a\n    class: x\n  ## b\n    # Sync\n      ## deep\n"
             "        class: z\n", bad.format("z", "deep")),
            ("# Sync\n  ## a\n    class: x\n# Sync\n  ## b\n    class: y\n",
             bad.format("x", "a")),
        ])

    def test_keyword_form_accepts_any_class(self):
        self.assert_nodes([("sync: x\n  class: canon // primary\n", [sync("x", cls="canon")])])


class LatticeKeywordBlocks(Case):
    def test_schema(self):
        self.assert_nodes([
            ("lattice_schema:\n" + body("name: id", "type: uuid", "required: true",
                                        "name: label"),
             [schema([("id", "uuid", True), ("label", "", False)])]),
            # Two columns deeper is no body: the lines are siblings.
            ("lattice_schema:\n" + body("name: id", "type: uuid", indent="  "),
             [schema(), prose("name: id"), prose("type: uuid")]),
            # Flags other than exactly "true" are false, the last flag wins, a
            # type before the first name applies to it, the comment stays in
            # the value, and non-key lines are children.
            ("lattice_schema: ignored\n"
             + body("type: t", "required: yes", "name: a // c", "required: true",
                    "required: false", "note: see docs", "[ ] review", "name : b",
                    "name:", "required: TRUE", "required: True"),
             [schema([("a // c", "t", False), ("", "", False)],
                     [prose("note: see docs"), task("review"), prose("name : b")])]),
            ("lattice_schema:\n" + body("type: t", "required: true"), [schema()]),
            # Indentation counts bytes: a tab is four, two no-break spaces four.
            ("lattice_schema:\n\tname: a\n\u00a0\u00a0name: b\n",
             [schema([("a", "", False), ("b", "", False)])]),
        ])

    def test_frontier_validates_constraint(self):
        self.assert_nodes([
            ("lattice_frontier: x\n"
             + body("expected_schema: alpha", "expected_schema: beta", "missing_field: a, b",
                    "strategy: bfs", "other: y", "strategy: dfs"),
             [frontier("beta", ["a, b"], ["bfs", "dfs"], [prose("other: y")])]),
            ("lattice_frontier:\n", [frontier()]),
            ("lattice_validates:\n"
             + body("schema: s0", "- artifact: report", "schema: s1", "artifact: log",
                    "-artifact: no"),
             [validates([("report", "s1"), ("log", None)],
                        [prose("schema: s0"), prose("-artifact: no")])]),
            ("lattice_constraint: unique\n"
             + body("rule: first", "applies_to: x", "rule: one per key",
                    "applies_to: orders, , items ", "rule : stays"),
             [constraint("unique", "one per key", ["orders", "items"], [prose("rule : stays")])]),
            ("lattice_constraint:\n", [constraint()]),
            ("lattice_constraint:lattice_constraint: unique // main\n",
             [constraint("unique // main")]),
        ])

    def test_pressure_effect_and_containers(self):
        self.assert_nodes([
            ("pressure_effect: x\n"
             + body("dynamic: growth", "dynamic: decay", "target: queue", "[ ] t", "other"),
             [pressure("decay", "queue")]),
            ("pressure_effect:\nnext\n", [pressure(), prose("next")]),
            ("unit_cell: ignored text\n" + body("name: a", "[ ] b") + "  c\n",
             [{"kind": "UnitCell", "children": [prose("name: a"), task("b")]}, prose("c")]),
            ("symmetry: x\n    # h\n      y\n",
             [{"kind": "Symmetry", "children": [group("h", [prose("y")])]}]),
            # The variable reader comes before the lattice keywords.
            ("lattice_schema:a=1\n",
             [{"kind": "Variable", "name": "lattice_schema:a", "value": {"Literal": "1"}}]),
        ])


class LatticeHeadings(Case):
    def test_level_two_headings_are_rewritten(self):
        self.assert_nodes([
            ("## Schema {g} on:x\n  name: id\n  type: int\n  required: true\n",
             [schema([("id", "int", True)])]),
            # Only level 2 and the exact name; blanks inside the name collapse.
            ("# Schema\n### Schema\n## schema\n## Unit  Cell\n  x\n",
             [group("Schema"), group("Schema", depth=3), group("schema", depth=2),
              {"kind": "UnitCell", "children": [prose("x")]}]),
            # A level-2 heading after a level-1 one at the same column is its
            # sibling, rewritten all the same.
            ("# Data\n## Frontier\n  expected_schema: a // b\n  strategy: bfs\n  x: y\n",
             [group("Data"), frontier("a // b", [], ["bfs"], [prose("x: y")])]),
            ("## Validates\n  schema: s0\n  - artifact: r\n  schema: s1\n",
             [validates([("r", "s1")], [prose("schema: s0")])]),
        ])

    def test_constraint_and_pressure_effect_use_the_field_map(self):
        self.assert_nodes([
            ("## Constraint\n  rule: unique ids\n  applies_to: orders, items\n"
             "  severity: high\n",
             [constraint(None, "unique ids", ["orders", "items"], [prose("severity: high")])]),
            # Values from the last line of a key (key trimmed); children
            # filtered by exact prefix, so "rule :" stays as a child.
            ("## Constraint\n  rule: first\n  rule : last\n  applies_to:a,,b\n",
             [constraint(None, "last", ["a", "b"], [prose("rule : last")])]),
            ("## Constraint\n", [constraint()]),
            ("## Pressure Effect\n  dynamic: decay // slow\n  target : queue\n  [ ] t\n",
             [pressure("decay // slow", "queue")]),
            ("## Pressure Effect\n", [pressure()]),
        ])

    def test_rewrites_reach_every_child_list(self):
        self.assert_nodes([
            ("## Symmetry\n  ## Schema\n    name: a\n",
             [{"kind": "Symmetry", "children": [schema([("a", "", False)])]}]),
            ("[ ] t\n  ## Schema\n    name: id\n"
             "symmetry:\n    ## Validates\n      artifact: x\n",
             [dict(task("t"), children=[schema([("id", "", False)])]),
              {"kind": "Symmetry", "children": [validates([("x", None)])]}]),
        ])


if __name__ == "__main__":
    unittest.main()
