"""parse() of the core constructs, whole document in, whole nodes out: line
preparation and blocks, the line classifier with its one-line constructs,
headings, variables, conditionals, inline markup, gates and atoms.

Expected nodes are written as Python dicts in member order and compared with
the parsed objects as ordered pair lists, so member order and the omission of
absent members are checked along with the values."""

import unittest

import support
import qev_lang


def ordered(value):
    """A dict/list value as parse_json decodes JSON: objects as pair lists."""
    if isinstance(value, dict):
        return [(key, ordered(item)) for key, item in value.items()]
    if isinstance(value, list):
        return [ordered(item) for item in value]
    return value


def nodes(source):
    doc = support.parse_json(source)
    assert [key for key, _ in doc] == ["nodes"], doc
    return doc[0][1]


# ---- builders of expected objects

def text(value):
    return {"kind": "Text", "value": value}


def prose(line, *inline):
    return {"kind": "Prose", "text": line, "inline": list(inline)}


def plain(line):
    """A prose line whose inline content is one text run of the whole line."""
    return prose(line, text(line))


def ref(*path, plural=False, mod=None, ws=None):
    r = {"path": list(path), "plural": plural}
    if mod is not None:
        r["mod_scope"] = mod
    if ws is not None:
        r["workspace_scope"] = ws
    return r


def iref(*path, **kw):
    return {"kind": "Ref", **ref(*path, **kw)}


def compute(expr, live=False):
    return {"expr": expr, "live": live}


def icompute(expr, live=False):
    return {"kind": "Compute", **compute(expr, live)}


def group(depth, name, atoms=(), gates=(), children=()):
    return {"kind": "Group", "depth": depth, "name": name, "atoms": list(atoms),
            "gates": list(gates), "children": list(children)}


def atom(name, value=None):
    return {"name": name, "value": value}


def gate(name, body=None):
    return {"name": name, "body": body}


def variable(name, kind, value):
    return {"kind": "Variable", "name": name, "value": {kind: value}}


def cond(expr, live=False, children=()):
    return {"kind": "Conditional", "condition": compute(expr, live), "children": list(children)}


def code(lang, content):
    return {"kind": "CodeBlock", "lang": lang, "content": content}


class Case(unittest.TestCase):
    def check_table(self, table):
        for source, expected in table:
            with self.subTest(source=source):
                self.assertEqual(nodes(source), ordered(expected))

    def kind_of(self, line):
        parsed = nodes(line)
        self.assertEqual(len(parsed), 1, line)
        return parsed[0][0][1]  # the first "kind" member is the node's


class Lines(Case):
    """Source preparation, blocks and the comment rule."""

    def test_line_splitting_tabs_and_white_space(self):
        self.check_table([
            ("", []),
            ("\n  \n\t\n\u3000\n", []),
            ("a\r\nb", [plain("a"), plain("b")]),
            ("a\rb", [plain("a\rb")]),
            ("a\n", [plain("a")]),
            ("b\r", [plain("b")]),
            ("x\ty", [plain("x    y")]),
            ("```\n\tz\t\n```", [code(None, "    z    ")]),
            # A no-break space indents by two bytes, deeper than one blank.
            (" # H\n\u00a0c", [group(1, "H", children=[plain("c")])]),
            # A byte-order mark is no white space: the heading is prose.
            ("\ufeff# H\n x", [plain("\ufeff# H"), plain("x")]),
            # Blank lines never end a body; a line indented no deeper does.
            ("# A\n\n  b\n\n c\nd", [group(1, "A", children=[plain("b"), plain("c")]),
                                     plain("d")]),
        ])

    def test_comment_is_cut_outside_quotes_and_pipes(self):
        # A variable's literal value shows the comment-stripped code exactly.
        table = [
            ("x = a // b", "a"),
            ('x = "x // y" // z', '"x // y"'),
            ('x = "a\\" // b" c', '"a\\" // b" c'),
            ("x = |a // b| c", "|a // b| c"),
            ("x = path: a//b", "path: a"),
            ("x = a\\ // b", "a\\"),
            ("x = a //", "a"),
        ]
        self.check_table([(src, [variable("x", "Literal", value)]) for src, value in table])

    def test_deep_headings_nest_until_depth_127(self):
        source = "".join(" " * k + f"# h{k}\n" for k in range(200))
        node = dict(nodes(source)[0])
        for k in range(126):
            self.assertEqual(node["name"], f"h{k}")
            self.assertEqual(len(node["children"]), 1, k)
            node = dict(node["children"][0])
        self.assertEqual(node["name"], "h126")
        # h127 is parsed at depth 127: no children; deeper lines are its siblings.
        siblings = [dict(n) for n in node["children"]]
        self.assertEqual([n["name"] for n in siblings], [f"h{k}" for k in range(127, 200)])
        self.assertTrue(all(n["children"] == [] for n in siblings))

    def test_depth_restarting_constructs_stay_bounded(self):
        # Each of these nests one level per line without carrying the depth
        # on; parsing must still return, keeping every line somewhere.
        for head in ("gate:g", "%p", "lattice_schema:", "[ ] t", "if x:"):
            step = 4 if head == "lattice_schema:" else 1
            source = "".join(" " * (step * k) + head + "\n" for k in range(3000))
            with self.subTest(head=head):
                out = qev_lang.parse(source)
                self.assertTrue(out.startswith("{"))

    def test_first_recorded_error_wins_over_the_canonical_pass(self):
        bad_class = "# Sync\n  ## orders\n    class: hourly\n"
        table = [
            (bad_class, "parse_error: Invalid sync class 'hourly' in sync declaration "
                        "'orders'; expected canon, ops, or data"),
            ("a\n\nsync:\n" + bad_class, "parse_error: sync: declaration on line 3 has no name"),
        ]
        for source, message in table:
            with self.subTest(source=source):
                with self.assertRaises(ValueError) as caught:
                    qev_lang.parse(source)
                self.assertEqual(str(caught.exception), message)


class Classifier(Case):
    def test_first_matching_test_decides(self):
        table = [
            ("--", "Prose"), ("---", "Divider"), ("----------", "Divider"), ("--- // c", "Divider"),
            ("--- x", "Prose"), ("---[ ] x", "Task"), ("- [ ] x", "Prose"),
            ("+++", "Prose"), ("+ x", "Prose"),
            ("## Entity: X", "EntityDef"), ("## Entity : X", "EntityDef"),
            ("## entity: X", "Group"), ("##Entity: X", "Group"), ("## Entity  : X", "Group"),
            ("## Metric: M", "MetricDef"), ("#(x)", "Prose"), ("#x", "Group"), ("#", "Group"),
            ("define: @X", "Prose"), ("delete:X", "Prose"), ("mutate:X", "Prose"),
            ("?", "Prose"), ("?@X", "Prose"), ("? @X", "Query"),
            ("states: x", "Prose"), ("states:", "States"), ("states: // c", "States"),
            ("validate x:", "Validate"), ("validate x: y", "Prose"), ("validate:", "Prose"),
            ("if :", "Conditional"), ("if:", "Prose"), ("if x", "Prose"),
            ("status: a", "Prose"), ("status: //x", "Prose"),
            ("**a**b", "Prose"), ("**a", "Prose"), ("****", "Prose"), ("*****", "Bold"),
            ("gate:nam", "GateDef"), ("gate:name", "Prose"), ("gate:names", "Prose"),
            ("gate:name x", "Prose"), ("form:instal", "Form"), ("form:installer", "Prose"),
            ("check:@x", "Prose"), ("mod:$", "ModDef"), ("mod:", "ModInvoke"),
            ("$", "ModInvoke"), ("%", "Prose"), ("%p", "ProjectScope"),
            ("^", "Prose"), ("^^", "EmbedMarker"),
            ("x // y = 5", "Prose"), ("routine:x=1", "Routine"),
            ("lattice_schema:a=1", "Variable"), ("symmetry:a=1", "Variable"),
            ("unit_cell:a=1", "Variable"), ("project:x=1", "Project"),
        ]
        for line, kind in table:
            with self.subTest(line=line):
                self.assertEqual(self.kind_of(line), kind)

    def test_prose_keeps_the_comment_in_its_text_only(self):
        self.check_table([
            ("x // y = 5", [prose("x // y = 5", text("x"))]),
            ("  plain words  ", [plain("plain words")]),
        ])

    def test_comments_dividers_spawns(self):
        self.check_table([
            ("// a // b", [{"kind": "Comment", "text": "a // b"}]),
            ("  ////  x ", [{"kind": "Comment", "text": "x"}]),
            ("//", [{"kind": "Comment", "text": ""}]),
            ("---\n+\n++", [{"kind": "Divider"}, {"kind": "Spawn", "Parallel": None},
                            {"kind": "Spawn", "Sequential": None}]),
        ])

    def test_code_blocks(self):
        self.check_table([
            ("```", [code(None, "")]),
            ("``` js\na\n```", [code(" js", "a")]),
            ("```py // x\n  ``\n```", [code("py // x", "  ``")]),
            # Four backquotes and more text close the block too.
            ("```\na\n```` x\nb", [code(None, "a"), plain("b")]),
            # Never closed: every remaining line, blank ones included.
            ("```\nx\n\n  y\n", [code(None, "x\n\n  y")]),
            ("```\na\n\n", [code(None, "a\n")]),
            # The fence closes at any indentation; content lines stay raw
            # even when they are indented less than the block around them.
            ("# H\n  ```\nraw // kept\n      ```x\n  y",
             [group(1, "H", children=[code(None, "raw // kept"), plain("y")])]),
        ])

    def test_entity_definitions(self):
        def entity(name, source="", namespace="", identity="", fields=()):
            return {"kind": "EntityDef", "name": name, "source": source, "namespace": namespace,
                    "identity": identity,
                    "fields": [{"name": n, "field_type": t} for n, t in fields]}

        self.check_table([
            ("## Entity: Customer", [entity("Customer")]),
            ("## Entity :  E  // c", [entity("E")]),
            ("## Entity: E\n"
             "  namespace: a // comment\n"
             "  source: s\n"
             "  source: t\n"
             "  identity: id\n"
             "  other: x\n"
             "  no colon\n"
             "\n"
             "  fields:\n"
             "  - name: string\n"
             "  -x:\n"
             "  namespace: z\n"
             "  fields:\n"
             "  --- y : int\n"
             "  noval\n"
             "after",
             [entity("E", source="t", namespace="a", identity="id",
                     fields=[("name", "string"), ("x", ""), ("namespace", "z"), ("y", "int")]),
              plain("after")]),
        ])

    def test_deletes(self):
        def delete(entity, id_, mod=None, ws=None):
            d = {"kind": "Delete", "entity": entity, "id": id_}
            if mod is not None:
                d["mod_scope"] = mod
            if ws is not None:
                d["workspace_scope"] = ws
            return d

        self.check_table([
            ("delete:@Task:7", [delete("Task", "7")]),
            ("delete:@ X : 3", [delete(" X ", " 3")]),
            ("delete:@a:b:c", [delete("a", "b:c")]),
            ("delete:@Task", [delete("Task", "")]),
            ("delete:$m.@E:1", [delete("E", "1", mod="m")]),
            ("delete:$.@E", [delete("E", "", mod="")]),
            ("delete:@workspace:w.@E:2", [delete("E", "2", ws="w")]),
            ("delete:$m:1", [delete("$m", "1")]),
        ])

    def test_mod_invocation_lines(self):
        def invoke(name, method, args):
            return {"kind": "ModInvoke", "name": name, "method": method, "args": args}

        self.check_table([
            ("mod:a b c", [invoke("b c", "a", "b c")]),
            ("mod:x", [invoke("", "x", None)]),
            ("mod: x", [invoke("x", "", "x")]),
            ("mod:", [invoke("", "", None)]),
            ("mod:run  job  // c", [invoke("job", "run", "job")]),
        ])

    def test_snap_diff_history(self):
        def diff(target, source=None):
            d = {"kind": "Diff", "target": target}
            if source is not None:
                d["from_snapshot"] = source
            return d

        def history(target, limit):
            return {"kind": "History", "target": target, "limit": limit}

        self.check_table([
            ('snap:snap: "weekly"', [{"kind": "Snap", "name": "weekly"}]),
            ('snap: ""a"" // c', [{"kind": "Snap", "name": "a"}]),
            ("diff: main from snap:weekly", [diff("main", "weekly")]),
            ("diff: a from snap:b from snap: c", [diff("a", "b from snap: c")]),
            ("diff: a FROM SNAP: b", [diff("a FROM SNAP: b")]),
            ("diff: a from snap:", [diff("a", "")]),
            ("diff:diff:", [diff("")]),
            ("history: t limit: 007", [history("t", 7)]),
            ("history: t limit: 5 x", [history("t", None)]),
            ("history: limit: 3", [history("", 3)]),
            ("history: t limit:+4294967295", [history("t", 4294967295)]),
            ("history: t limit:4294967296", [history("t", None)]),
            ("history: t limit:-1", [history("t", None)]),
            ("history: t limit:", [history("t", None)]),
            ("history:history: Task", [history("Task", None)]),
        ])

    def test_one_line_keywords(self):
        def routine(trigger, expr):
            return {"kind": "Routine", "trigger": trigger, "expr": expr}

        self.check_table([
            ("status: a / b /", [{"kind": "StatusDef", "options": ["a", "b", ""]}]),
            ("status:/", [{"kind": "StatusDef", "options": ["", ""]}]),
            ('status: "open"/ " x " /"', [{"kind": "StatusDef", "options": ["open", " x ", ""]}]),
            ("routine: daily | x + 1 |", [routine("daily", " x + 1 ")]),
            ("routine: daily: | a", [routine("daily:", "| a")]),
            ("routine: daily::| a |", [routine("daily", " a ")]),
            ("routine: a ||b||", [routine("a", "")]),
            ("routine: weekly", [routine("weekly", "")]),
            ("routine:x=1", [routine("x=1", "")]),
            ("**  a**", [{"kind": "Bold", "text": "  a"}]),
            ("*****", [{"kind": "Bold", "text": "*"}]),
            ("**a** // c", [{"kind": "Bold", "text": "a"}]),
            ('remember:remember: ""fact""', [{"kind": "Remember", "content": "fact"}]),
            ('recall: "a b" // c', [{"kind": "Recall", "query": "a b"}]),
            ("^^", [{"kind": "EmbedMarker", "tag": "^"}]),
            ("^  tag  ", [{"kind": "EmbedMarker", "tag": "tag"}]),
            ("escalate: lead // c", [{"kind": "Escalate", "target": "lead"}]),
            ("escalate:escalate:", [{"kind": "Escalate", "target": ""}]),
        ])

    def test_one_line_constructs_take_only_their_line(self):
        self.check_table([
            ("snap: s\n  child", [{"kind": "Snap", "name": "s"}, plain("child")]),
            ("^t\n  child", [{"kind": "EmbedMarker", "tag": "t"}, plain("child")]),
        ])


class Headings(Case):
    def test_groups(self):
        self.check_table([
            ("#", [group(1, "")]),
            ("### // c", [group(3, "")]),
            ("   #  Name  // c", [group(1, "Name")]),
            ("# #x", [group(1, "#x")]),
            ("## Two words {g} on:x", [group(2, "Two words", [atom("on", "x")], [gate("g")])]),
            ("# A\n## B", [group(1, "A"), group(2, "B")]),
            ("# A\n  ### B\n    c\n  d\ne",
             [group(1, "A", children=[group(3, "B", children=[plain("c")]), plain("d")]),
              plain("e")]),
            ("#" * 255 + " x", [group(255, "x")]),
            # The level counts modulo 256 and removes that many '#'.
            ("#" * 257 + " x", [group(1, "#" * 256 + " x")]),
        ])

    def test_variables(self):
        self.check_table([
            ("x = 5", [variable("x", "Literal", "5")]),
            ("x=5", [variable("x", "Literal", "5")]),
            ("x\u00a0= 5", [variable("x", "Literal", "5")]),
            ("x =", [variable("x", "Literal", "")]),
            ("x =5 = 6", [variable("x", "Literal", "5 = 6")]),
            ("a.b-c:d = 1", [variable("a.b-c:d", "Literal", "1")]),
            ("x\u3000y = 1", [variable("x\u3000y", "Literal", "1")]),
            ('x = "q" // c', [variable("x", "Literal", '"q"')]),
            ("x = |a|", [variable("x", "Compute", compute("a"))]),
            ("x = | a |", [variable("x", "Compute", compute(" a "))]),
            ("x = ||a||", [variable("x", "Compute", compute("a", True))]),
            ("x = ||a|", [variable("x", "Compute", compute("|a"))]),
            ("x = ||||", [variable("x", "Compute", compute("", True))]),
            ("x = ||", [variable("x", "Compute", compute(""))]),
            ("x = |||", [variable("x", "Compute", compute("|"))]),
            ("x = |", [variable("x", "Literal", "|")]),
            ("x = |a", [variable("x", "Literal", "|a")]),
            ("x = ||a", [variable("x", "Literal", "||a")]),
            ("x = @r(s)", [variable("x", "Ref", ref("r", plural=True))]),
            ("x = @a b", [variable("x", "Ref", ref("a"))]),
            ("x = @workspace:w.@E", [variable("x", "Ref", ref("E", ws="w"))]),
            ("lattice_schema:a=1", [variable("lattice_schema:a", "Literal", "1")]),
        ])

    def test_lines_that_are_not_variables(self):
        for line in ["a b = c", "=5", "-x = 5", "+x = 5", "[x = 5", "x == 5", "x != 5",
                     "x <= 5", "x >= 5", "x ~= 5", "validated = 1", "if x = 1", "use x = 1",
                     "? x = 1", "files:x=1"]:
            with self.subTest(line=line):
                self.assertNotEqual(self.kind_of(line), "Variable")

    def test_conditionals(self):
        self.check_table([
            ("if x::: ", [cond("x")]),
            ("if if x:", [cond("x")]),
            ("if  if x:", [cond("if x")]),
            ("if x: :", [cond("x:")]),
            ("if |a|:", [cond("a")]),
            ("if ||a||:", [cond("a", True)]),
            ("if :", [cond("")]),
            ("if |:", [cond("|")]),
            ("if ||:", [cond("")]),
            ("if |||:", [cond("|")]),
            ("if |a // b|: // c", [cond("a // b")]),
            ("if x:\ny", [cond("x"), plain("y")]),
            ("if x:\n  z = 1\n  if y:\n    w\nv",
             [cond("x", children=[variable("z", "Literal", "1"),
                                  cond("y", children=[plain("w")])]),
              plain("v")]),
        ])


class InlineMarkup(Case):
    def check_inline(self, table):
        self.check_table([(line, [prose(line, *pieces)]) for line, pieces in table])

    def test_channels_bold_compute(self):
        self.check_inline([
            ("a #chan b", [text("a "), {"kind": "Channel", "name": "chan"}, text(" b")]),
            ("z #_x", [text("z #_x")]),
            ("z # x", [text("z # x")]),
            ("z #", [text("z #")]),
            ("a#b", [text("a"), {"kind": "Channel", "name": "b"}]),
            ("z #chan:sub/x", [text("z "), {"kind": "Channel", "name": "chan:sub"},
                               text("/x")]),
            ("z **bold** t", [text("z "), {"kind": "Bold", "value": "bold"}, text(" t")]),
            ("z **", [text("z "), {"kind": "Bold", "value": ""}]),
            ("z ****", [text("z "), {"kind": "Bold", "value": ""}]),
            ("z ***x**", [text("z "), {"kind": "Bold", "value": "*x"}]),
            ("unclosed **b", [text("unclosed "), {"kind": "Bold", "value": "b"}]),
            ("||live|| |calc|", [icompute("live", True), text(" "), icompute("calc")]),
            ("a|", [text("a"), icompute("")]),
            ("|a||b|", [icompute("a|"), text("b"), icompute("")]),
            ("|||x||", [icompute("|x", True)]),
            ("z ||open", [text("z "), icompute("open", True)]),
        ])

    def test_references(self):
        self.check_inline([
            ("@ref:a:b(s) end", [iref("ref", "a", "b", plural=True), text(" end")]),
            ("x@y", [text("x@y")]),
            ("z [@r]", [text("z [@r]")]),
            ("(@r)", [text("("), iref("r"), text(")")]),
            ("a:@r", [text("a:"), iref("r")]),
            ("@a-b.c/d~e_f!g", [iref("a-b.c/d~e_f"), text("!g")]),
            ("@\u00e9:\u00fc", [iref("\u00e9", "\u00fc")]),
            ("@", [iref("")]),
            ("@(s)", [iref("", plural=True)]),
            ("@a(s)(s):b", [iref("a", "b", plural=True)]),
            ("@a(x)", [iref("a"), text("(x)")]),
            ("@a:::b", [iref("a", "b")]),
            ("@workspace:ws.@Ent", [iref("Ent", ws="ws")]),
            ("@workspace:w\u00e9.@Task rest", [iref("Task", ws="w\u00e9"), text(" rest")]),
            ("@workspace:.@E", [iref("E", ws="")]),
            ("@workspace:w", [iref("workspace", "w")]),
            ("z\u00a0@r", [text("z\u00a0"), iref("r")]),
            ("\u00e9@r", [text("\u00e9@r")]),
        ])

    def test_dollar_and_project_markers(self):
        def modcall(name):
            return {"kind": "ModCall", "name": name, "args": None}

        def project(name):
            return {"kind": "ProjectRef", "name": name}

        self.check_inline([
            ("z $billing.@Invoice x", [text("z "), iref("Invoice", mod="billing"), text(" x")]),
            ("z $m..@r", [text("z "), iref("r", mod="m")]),
            ("z $.@r", [text("z "), iref("r", mod="")]),
            ("z $mod.fn(a)", [text("z "), modcall("mod.fn"), text("(a)")]),
            ("z $", [text("z "), modcall("")]),
            ("z $a.b. x", [text("z "), modcall("a.b"), text(" x")]),
            ("z %proj z", [text("z "), project("proj z")]),
            ("a%p", [text("a%p")]),
            ("x:%p", [text("x:%p")]),
            ("(%p)", [text("("), project("p)")]),
            ("z %p\u00e9#c", [text("z "), project("p\u00e9"), {"kind": "Channel", "name": "c"}]),
            ("z %core team #ops", [text("z "), project("core team"), text(" "),
                                   {"kind": "Channel", "name": "ops"}]),
            ("z\u00a0%p", [text("z\u00a0"), project("p")]),
            ("z %a  |b|", [text("z "), project("a"), text("  "), icompute("b")]),
        ])


class GatesAndAtoms(Case):
    def test_gates(self):
        table = [
            ("Review {approved}", "Review", [gate("approved")]),
            ("Ship {check tests pass} {sign-off}", "Ship",
             [gate("check", "tests pass"), gate("sign-off")]),
            ("X {outer {inner} tail}", "X", [gate("outer", "{inner} tail")]),
            ("X {a }", "X", [gate("a", "")]),
            ("X {  a  b }", "X", [gate("a", "b")]),
            ("X {a\u00a0b}", "X", [gate("a", "b")]),
            ("X {}", "X", [gate("")]),
            ("X {   }", "X", [gate("   ")]),
            ("X {open {b}", "X {open {b}", []),
            ("X } {a}", "X }", [gate("a")]),
            ("Build {g1} now {g2}", "Build now", [gate("g1"), gate("g2")]),
            ("X {a //b}", "X {a", []),
        ]
        self.check_table([("# " + src, [group(1, name, gates=gates)])
                          for src, name, gates in table])

    def test_name_and_atoms(self):
        table = [
            ("Build the   site :web on:lead due:friday", "Build the site",
             [atom("web"), atom("on", "lead"), atom("due", "friday")]),
            ("Plan :phase:2:b", "Plan", [atom("phase", "2:b")]),
            (":", "", [atom("")]),
            ("Sprint :a:", "Sprint", [atom("a", "")]),
            ("Launch deadline:", "Launch", [atom("deadline", "")]),
            ("Launch Deadline:x", "Launch Deadline:x", []),
            ("online onboarding", "online onboarding", []),
            ("a routine:r timebox:1 available:x blackout:y zz", "a zz",
             [atom("routine", "r"), atom("timebox", "1"), atom("available", "x"),
              atom("blackout", "y")]),
            ("X {g} :b e\u3000\u00a0f", "X e f", [atom("b")]),
        ]
        self.check_table([("# " + src, [group(1, name, atoms,
                                              [gate("g")] if "{g}" in src else [])])
                          for src, name, atoms in table])


if __name__ == "__main__":
    unittest.main()
