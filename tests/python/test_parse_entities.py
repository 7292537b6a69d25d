"""parse() of the entity family end to end: define and mutate blocks, field
declarations, forms, queries and metrics, and the number rules their values
follow. Each case compares whole node objects (every member, in order, with
omitted members really absent), since member order and omission are part of
the syntax tree's contract."""

import json
import unittest

import support


def obj(text):
    """Expected JSON text decoded the way parse_json decodes the tree."""
    return json.loads(text, object_pairs_hook=list)


def nodes(source):
    return dict(support.parse_json(source))["nodes"]


class TableTest(unittest.TestCase):
    def check_nodes(self, cases):
        """cases: (source, [expected node JSON, ...])."""
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(nodes(source), [obj(e) for e in expected])


class Define(TableTest):
    def test_header(self):
        self.check_nodes([
            ("define:@Task :urgent from @archive",
             ['{"kind": "Define", "entity": "Task", "atoms": [{"name": "urgent", "value": null}],'
              ' "fields": [], "from_scope": "@archive"}']),
            # Atoms after " from @" stay in the scope text.
            ("define:@Task from @archive :urgent",
             ['{"kind": "Define", "entity": "Task", "atoms": [], "fields": [],'
              ' "from_scope": "@archive :urgent"}']),
            # A " from " without '@' sets no scope; the atom after it is lost.
            ("define:@Task from archive :urgent",
             ['{"kind": "Define", "entity": "Task from archive", "atoms": [], "fields": []}']),
            ("define:$crm.@Contact",
             ['{"kind": "Define", "entity": "Contact", "atoms": [], "fields": [],'
              ' "mod_scope": "crm"}']),
            ("define:@workspace:sales.@Lead :hot",
             ['{"kind": "Define", "entity": "Lead", "atoms": [{"name": "hot", "value": null}],'
              ' "fields": [], "workspace_scope": "sales"}']),
            ("define:@Big \u00a0 Task :p:1:2 due:fri // note",
             ['{"kind": "Define", "entity": "Big Task", "atoms": [{"name": "p", "value": "1:2"},'
              ' {"name": "due", "value": "fri"}], "fields": []}']),
            # Not define lines: prose.
            ("define: @X", ['{"kind": "Prose", "text": "define: @X",'
                            ' "inline": [{"kind": "Text", "value": "define: "},'
                            ' {"kind": "Ref", "path": ["X"], "plural": false}]}']),
        ])

    def test_body_lines_are_fields_and_never_nodes(self):
        source = ("# Model\n"
                  "  define:@Task\n"
                  "    title: \"Weekly // plan\"\n"
                  "    no colon\n"
                  "\n"
                  "    // only a comment\n"
                  "        note: a//b\n"
                  "    tag(s): []\n"
                  "  after\n")
        group = dict(nodes(source)[0])
        self.assertEqual(group["children"], [
            obj('{"kind": "Define", "entity": "Task", "atoms": [], "fields": ['
                '{"name": "title", "plural": false, "default": {"Str": "Weekly // plan"}},'
                '{"name": "note", "plural": false, "default": {"Str": "a"}},'
                '{"name": "tag", "plural": true, "default": "List"}]}'),
            obj('{"kind": "Prose", "text": "after", "inline": [{"kind": "Text", "value": "after"}]}'),
        ])


class Mutate(TableTest):
    def test_header(self):
        self.check_nodes([
            ("mutate:@Task:42",
             ['{"kind": "Mutate", "entity": "Task", "id": "42", "gate": null, "fields": []}']),
            ("mutate:@Task:",
             ['{"kind": "Mutate", "entity": "Task", "id": null, "gate": null, "fields": []}']),
            # The text before the ':' is not trimmed: the blank before the gate stays.
            ("mutate:@Task {approve}:42",
             ['{"kind": "Mutate", "entity": "Task ", "id": "42",'
              ' "gate": {"name": "approve", "body": null}, "fields": []}']),
            ("mutate:@Task:42 {approve} {later}",
             ['{"kind": "Mutate", "entity": "Task", "id": "42",'
              ' "gate": {"name": "approve", "body": null}, "fields": []}']),
            ("mutate:$crm.@Contact:a:b // c",
             ['{"kind": "Mutate", "entity": "Contact", "id": "a:b", "gate": null, "fields": [],'
              ' "mod_scope": "crm"}']),
            ("mutate:@workspace:w.@Lead {check ci green}:9",
             ['{"kind": "Mutate", "entity": "Lead ", "id": "9",'
              ' "gate": {"name": "check", "body": "ci green"}, "fields": [],'
              ' "workspace_scope": "w"}']),
        ])

    def test_body(self):
        self.check_nodes([
            # With an id the body is plain pairs, even with two ':'.
            ("mutate:@Task:42\n  t1: status: done\n  no colon\n  owner :  ann // who\n",
             ['{"kind": "Mutate", "entity": "Task", "id": "42", "gate": null,'
              ' "fields": [["t1", "status: done"], ["owner", "ann"]]}']),
            # Batch: records in first-seen order, one-colon lines continue the
            # latest record, a one-colon line before any record is dropped.
            ("mutate:@Task\n  orphan: dropped\n  t1: status: done\n  t2: status: open\n"
             "  owner: ann\n  t1: note: a:b\n  url: x:y\n",
             ['{"kind": "Mutate", "entity": "Task", "id": null, "gate": null, "fields": [],'
              ' "batch": [{"id": "t1", "fields": [["status", "done"], ["note", "a:b"]]},'
              ' {"id": "t2", "fields": [["status", "open"], ["owner", "ann"]]},'
              ' {"id": "url", "fields": [["x", "y"]]}]}']),
            # No three-part line with an id-shaped first part: plain pairs.
            ("mutate:@Task\n  \"t1\": status: done\n  two words: a: b\n",
             ['{"kind": "Mutate", "entity": "Task", "id": null, "gate": null,'
              ' "fields": [["\\"t1\\"", "status: done"], ["two words", "a: b"]]}']),
            # Once one id-shaped line turns batch mode on, any three-part line makes a record.
            ("mutate:@T\n  a b: c: d\n  \u00e9t\u00e9-1_x: k: v\n",
             ['{"kind": "Mutate", "entity": "T", "id": null, "gate": null, "fields": [],'
              ' "batch": [{"id": "a b", "fields": [["c", "d"]]},'
              ' {"id": "\u00e9t\u00e9-1_x", "fields": [["k", "v"]]}]}']),
            ("mutate:@T\n\n  // only a comment\n",
             ['{"kind": "Mutate", "entity": "T", "id": null, "gate": null, "fields": []}']),
        ])


class FieldDeclarations(unittest.TestCase):
    CASES = [
        # (body line, name, plural, default)
        ('title: "Weekly plan"', "title", False, {"Str": "Weekly plan"}),
        ("tag(s): []", "tag", True, "List"),
        ("tags (s): x", "tags ", True, {"Str": "x"}),
        ("a(s)b(s): x", "ab", True, {"Str": "x"}),
        ("count: 42", "count", False, {"Int": 42}),
        ("offset: -7", "offset", False, {"Int": -7}),
        ("ratio: 0.5", "ratio", False, {"Float": 0.5}),
        ("limit: 1e3", "limit", False, {"Float": 1000.0}),
        ("flag: true", "flag", False, {"Bool": True}),
        ("flag: false", "flag", False, {"Bool": False}),
        ("state: :open", "state", False, {"Atom": "open"}),
        ("state: ::x", "state", False, {"Atom": ":x"}),
        ("state: :open/:closed", "state", False, {"Enum": ["open", "closed"]}),
        ("state: :a/", "state", False, {"Enum": ["a", ""]}),
        ("state: :a/: b", "state", False, {"Enum": ["a", " b"]}),
        ('state: ::a/ "q" /', "state", False, {"Enum": ["a", '"q"', ""]}),
        ("owner: @User", "owner", False, {"Ref": "User"}),
        ("owner: @", "owner", False, {"Ref": ""}),
        ("due: |now|", "due", False, {"Timestamp": "now"}),
        ("note: nil", "note", False, "Nil"),
        ("note:", "note", False, {"Str": ""}),
        ('mark: "', "mark", False, {"Str": '"'}),
        ('q: ""', "q", False, {"Str": ""}),
        ('q: " a \\" b "', "q", False, {"Str": ' a \\" b '}),
        ("pipe: |", "pipe", False, {"Str": "|"}),
        ("pipe: |x", "pipe", False, {"Str": "|x"}),
        ("path: a/b", "path", False, {"Str": "a/b"}),
        ("half: 1/2", "half", False, {"Str": "1/2"}),
        ("time: 10:30", "time", False, {"Str": "10:30"}),
        (": 5", "", False, {"Int": 5}),
        ("t: True", "t", False, {"Str": "True"}),
        ("t: NIL", "t", False, {"Str": "NIL"}),
        ("t: [ ]", "t", False, {"Str": "[ ]"}),
        ("note: a//b", "note", False, {"Str": "a"}),
        ('note: "a//b"', "note", False, {"Str": "a//b"}),
    ]

    def test_defaults(self):
        source = "define:@F\n" + "".join("  " + line + "\n" for line, *_ in self.CASES)
        fields = dict(nodes(source)[0])["fields"]
        self.assertEqual(len(fields), len(self.CASES))
        for field, (line, name, plural, default) in zip(fields, self.CASES):
            with self.subTest(line=line):
                self.assertEqual(field, [("name", name), ("plural", plural),
                                         ("default", obj(json.dumps(default)))])

    def test_number_rules(self):
        # (value text, default): signed 8-byte integers, then decimal floats,
        # then text. Non-finite floats are written as null.
        cases = [
            ("+5", {"Int": 5}),
            ("007", {"Int": 7}),
            ("9223372036854775807", {"Int": 9223372036854775807}),
            ("-9223372036854775808", {"Int": -9223372036854775808}),
            ("9223372036854775808", {"Float": 9223372036854775808.0}),
            ("99999999999999999999", {"Float": 1e20}),
            ("+", {"Str": "+"}),
            ("-", {"Str": "-"}),
            ("+-5", {"Str": "+-5"}),
            ("1_000", {"Str": "1_000"}),
            ("0x10", {"Str": "0x10"}),
            ("1,5", {"Str": "1,5"}),
            (".5", {"Float": 0.5}),
            ("-5.", {"Float": -5.0}),
            ("1.e5", {"Float": 100000.0}),
            ("+2.5E+1", {"Float": 25.0}),
            (".", {"Str": "."}),
            ("-.", {"Str": "-."}),
            ("1.2.3", {"Str": "1.2.3"}),
            ("1e", {"Str": "1e"}),
            ("1e5.5", {"Str": "1e5.5"}),
            ("e5", {"Str": "e5"}),
            ("nan", {"Float": None}),
            ("-INFINITY", {"Float": None}),
            ("Inf", {"Float": None}),
            ("infinit", {"Str": "infinit"}),
            ("nan(1)", {"Str": "nan(1)"}),
            ("1e400", {"Float": None}),
            ("1.7976931348623158e308", {"Float": 1.7976931348623157e308}),
            ("1e-400", {"Float": 0.0}),
            ("2.4e-324", {"Float": 0.0}),
            ("2.5e-324", {"Float": 5e-324}),
            ("1e-310", {"Float": 1e-310}),
            ("\uff11", {"Str": "\uff11"}),  # a fullwidth digit is no ASCII digit
        ]
        source = "define:@F\n" + "".join(f"  x: {value}\n" for value, _ in cases)
        fields = dict(nodes(source)[0])["fields"]
        self.assertEqual(len(fields), len(cases))
        for field, (value, default) in zip(fields, cases):
            with self.subTest(value=value):
                self.assertEqual(dict(field)["default"], obj(json.dumps(default)))


class Form(TableTest):
    def test_settings_and_fields(self):
        self.check_nodes([
            ("form:form: signup // c\n"
             "  schema_version: \"3\"\n"
             "  ui_layout: grid\n"
             "  ui_page: one\n"
             "  title: \"T\"\n"
             "  ui_layout: \"stack\"\n"
             "  ui_page: two\n"
             "  ui_pages: x\n"
             "  storage_canonical: a\n"
             "  storage_entity: \"@Lead\"\n"
             "  storage_duckdb: db.x\n"
             "  storage_duckdb: db.y\n"
             "  projection_entity: map1\n"
             "  projection_duckdb: \"map2\"\n"
             "  no colon\n"
             "  Schema_version: 9\n",
             ['{"kind": "Form", "name": "signup", "schema_version": 3, "ui_layout": "stack",'
              ' "ui_pages": ["one", "two"],'
              ' "storage": {"canonical": "a", "entity": "@Lead", "duckdb": "db.y"},'
              ' "projections": [{"target": "entity", "mapping": "map1"},'
              ' {"target": "duckdb", "mapping": "map2"}],'
              ' "fields": [{"name": "title", "plural": false, "default": {"Str": "T"}},'
              ' {"name": "ui_pages", "plural": false, "default": {"Str": "x"}},'
              ' {"name": "Schema_version", "plural": false, "default": {"Int": 9}}]}']),
            # Nothing set: no optional members, an empty storage object.
            ("form:\nform:instal\n  storage_entity: \"\"\n",
             ['{"kind": "Form", "name": "", "storage": {}, "fields": []}',
              '{"kind": "Form", "name": "instal", "storage": {"entity": ""}, "fields": []}']),
            ("form:install x",
             ['{"kind": "Prose", "text": "form:install x",'
              ' "inline": [{"kind": "Text", "value": "form:install x"}]}']),
        ])

    def test_schema_version(self):
        cases = [
            ("7", 7), ("+7", 7), ('"3"', 3), ("4294967295", 4294967295),
            ("4294967296", None), ("-1", None), ("1.0", None), ("", None), ('" 3"', None),
        ]
        for value, expected in cases:
            with self.subTest(value=value):
                form = dict(nodes(f"form: F\n  schema_version: {value}\n")[0])
                self.assertEqual(form.get("schema_version"), expected)
        # Each line replaces the one before: an invalid last line leaves none.
        form = dict(nodes("form: F\n  schema_version: 5\n  schema_version: five\n")[0])
        self.assertNotIn("schema_version", form)


class Query(TableTest):
    @staticmethod
    def query(entity, plural, filter=None, sort=None, limit=None, include=None, **scopes):
        members = [("kind", "Query"), ("entity", entity), ("plural", plural),
                   ("filter", filter), ("sort", sort), ("limit", limit), ("include", include)]
        for key in ("mod_scope", "workspace_scope", "from_snapshot"):
            if key in scopes:
                members.append((key, scopes[key]))
        return members

    def test_heads(self):
        q = self.query
        cases = [
            ("@Task(s)", q("Task", True)),
            ("@Task where status = open", q("Task", False, "status = open")),
            ("@Task(s) from snap:weekly where done", q("Task", True, "done", from_snapshot="weekly")),
            ("@Task(s) where done from snap:weekly", q("Task", True, "done", from_snapshot="weekly")),
            ("@Task where a from snap:s1 where b", q("Task", False, "a where b", from_snapshot="s1")),
            ("@Task from snap:", q("Task", False, from_snapshot="")),
            ("$crm.@Contact(s)", q("Contact", True, mod_scope="crm")),
            ("@workspace:sales.@Lead", q("Lead", False, workspace_scope="sales")),
            ("@workspace:w.@T(s) where x from snap:s",
             q("T", True, "x", workspace_scope="w", from_snapshot="s")),
            ("Task", q("Task", False)),
            # The filter is not trimmed at its start; "(s)" only counts before " where ".
            ("@Ta(s)sk(s)   where  x(s) = 1 // c", q("Task", True, " x(s) = 1")),
            ("? @Task FROM SNAP:s", q("Task FROM SNAP:s", False)),
        ]
        for head, expected in cases:
            with self.subTest(head=head):
                self.assertEqual(nodes("? " + head), [expected])

    def test_block_settings(self):
        q = self.query
        cases = [
            ("query:\n  @Task(s)\n  sort: due desc\n  limit: 10\n  include: owner, tags\n",
             [q("Task", True, sort="due desc", limit=10, include=["owner", "tags"])]),
            # The text after "query:" is never read; the first body line is the head.
            ("query: @Ignored\n  sort: due\n  limit: 3\n  Sort: x\n  @Other\n",
             [q("sort: due", False, limit=3)]),
            ("query:\n  X\n  sort: a\n  sort:\n  include: a\n  include: a,,b\n",
             [q("X", False, sort="", include=["a", "", "b"])]),
            ("query:\n  X\n  include:\n", [q("X", False, include=[""])]),
            # No body: no node, and the keyword line is consumed.
            ("query:@Task(s)\nquery:\n\nnext\n",
             [obj('{"kind": "Prose", "text": "next", "inline": [{"kind": "Text", "value": "next"}]}')]),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(nodes(source), expected)

    def test_limit(self):
        cases = [("10", 10), ("+5", 5), ("007", 7), ("4294967295", 4294967295),
                 ("4294967296", None), ("-1", None), ("ten", None), ("", None), ("1 0", None)]
        for value, expected in cases:
            with self.subTest(value=value):
                query = dict(nodes(f"query:\n  X\n  limit: {value}\n")[0])
                self.assertEqual(query["limit"], expected)
        query = dict(nodes("query:\n  X\n  limit: 5\n  limit: x\n")[0])
        self.assertIsNone(query["limit"])

    def test_inline_query_takes_only_its_own_line(self):
        self.assertEqual(
            [dict(n)["kind"] for n in nodes("? @Task(s)\n  sort: due\n  limit: 3\n")],
            ["Query", "Prose", "Prose"])
        self.assertEqual([dict(n)["kind"] for n in nodes("?\n?@X\n? @X\n")],
                         ["Prose", "Prose", "Query"])


class Metric(TableTest):
    def test_blocks(self):
        self.check_nodes([
            ("## Metric: Revenue\n"
             "  source: billing // c\n"
             "  grain: day\n"
             "  grain: week\n"
             "  dimensions: [region, , product]\n"
             "  no colon\n"
             "  unknown: z\n"
             "  cross_source: true\n"
             "  formula: a + b\n",
             ['{"kind": "MetricDef", "name": "Revenue", "source": "billing", "grain": "week",'
              ' "dimensions": ["region", "product"], "formula": "a + b", "cross_source": true}']),
            # Formula mode: lines kept trimmed with their comments, blank lines as
            # line breaks, key lines no longer recognised; the whole trimmed.
            ("## Metric : Other\n"
             "  formula: x\n"
             "  formula: |\n"
             "\n"
             "    a // kept\n"
             "\n"
             "    + b\n"
             "    grain: month\n"
             "\n"
             "next\n",
             ['{"kind": "MetricDef", "name": "Other", "source": null, "grain": null,'
              ' "dimensions": [], "formula": "x\\n\\na // kept\\n\\n+ b\\ngrain: month",'
              ' "cross_source": false}',
              '{"kind": "Prose", "text": "next", "inline": [{"kind": "Text", "value": "next"}]}']),
            ("## Metric:\n  dimensions: region, product\n  dimensions: []\n  cross_source: TRUE\n"
             "  formula:\n    y\n",
             ['{"kind": "MetricDef", "name": "", "source": null, "grain": null,'
              ' "dimensions": [], "formula": "y", "cross_source": false}']),
            ("## Metric: M\n  cross_source: true\n  cross_source: yes\n",
             ['{"kind": "MetricDef", "name": "M", "source": null, "grain": null,'
              ' "dimensions": [], "formula": "", "cross_source": false}']),
        ])

    def test_block_ends_at_a_line_indented_no_more(self):
        doc = nodes("  ## Metric: M\n  formula: |\n    x\n")
        self.assertEqual([dict(n)["kind"] for n in doc], ["MetricDef", "Prose", "Prose"])
        self.assertEqual(dict(doc[0])["formula"], "")


if __name__ == "__main__":
    unittest.main()
