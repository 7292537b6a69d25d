"""parse() of flow and states blocks, checks, validations, gate definitions,
policies, file scopes, webhooks, module definitions, module invocations and use
blocks, through whole documents.

Expected nodes are built as ordered (key, value) pairs, so member order and the
omission of absent or empty members are compared along with the values."""

import unittest

import support


def obj(*members, **named):
    """A JSON object as parse_json decodes it: its members, in order. Members
    may be given as pairs (for keys such as "from" or a repeated "kind")."""
    return list(members) + list(named.items())


def nodes(source):
    doc = support.parse_json(source)
    return dict(doc)["nodes"]


def text(value):
    return obj(kind="Text", value=value)


def prose(line, inline=None):
    return obj(kind="Prose", text=line, inline=[text(line)] if inline is None else inline)


def task(line_text):
    return obj(kind="Task", marker=obj(kind="Open", priority="None", prefix="None", seq=None),
               label=None, text=line_text, inline=[text(line_text)], gates=[], children=[])


def group(name, depth=1, children=()):
    return obj(kind="Group", depth=depth, name=name, atoms=[], gates=[], children=list(children))


def edge(frm, to, label=None, parallel=False, gate=None, wait=None, timeout=None):
    return obj(("from", list(frm)), ("to", list(to)), ("label", label), ("parallel", parallel),
               ("gate", gate), ("wait", wait), ("timeout", timeout))


def flow(*edges):
    return obj(kind="Flow", name=None, edges=list(edges))


def meta(**fields):
    """An attachment meta object: only the fields given, in their written order."""
    order = ("id", "targets", "requires", "blocks", "depends_on")
    assert set(fields) <= set(order), fields
    return [(key, fields[key]) for key in order if key in fields]


def gate(name, body=None):
    return obj(name=name, body=body)


def mod_def(name, kind=None, description=None, trigger=None, body=(), versioned=False):
    return obj(("kind", "ModDef"), ("name", name), ("kind", kind), ("description", description),
               ("trigger", trigger), ("body", [list(pair) for pair in body]),
               ("versioned", versioned))


def mod_invoke(name, method=None, args=None):
    return obj(kind="ModInvoke", name=name, method=method, args=args)


def use_block(mod_name, config=(), **optional):
    order = ("entity", "from_mod", "from_workspace", "alias")
    assert set(optional) <= set(order), optional
    members = obj(kind="UseBlock", mod_name=mod_name, config=[list(pair) for pair in config])
    return members + [(key, optional[key]) for key in order if key in optional]


class FlowsAndStates(unittest.TestCase):
    # One body line of a flow block and the edges it gives.
    EDGE_LINES = [
        ("new, open --> done", [edge(["new", "open"], ["done"])]),
        ("new +--> done", [edge(["new"], ["done"], parallel=True)]),
        ("a +---> b", [edge(["a"], ["b"], parallel=True)]),
        ("new --approved--> done", [edge(["new"], ["done"], label="approved")]),
        ("new --wait:|2d|--> done", [edge(["new"], ["done"], wait="2d")]),
        ("new --timeout:|1h|--> done", [edge(["new"], ["done"], timeout="1h")]),
        ("new --{review}--> done", [edge(["new"], ["done"], gate="{review}")]),
        ("new ---> done", [edge(["new"], ["done"])]),
        ("new ----> done", [edge(["new"], ["done"])]),
        ("new --x--y--> done", [edge(["new"], ["done"], label="x")]),
        # Only the text between the last two "--" is the label; the rest stays in the name.
        ("new --a--b--c--> done", [edge(["new --a"], ["done"], label="b")]),
        ("new -- label --> done", [edge(["new"], ["done"], label="label")]),
        ("new -- x -- --> done", [edge(["new"], ["done"], label=" x ")]),
        # Untrimmed text between two "--" does not begin with '{', so it is a label.
        ("a -- {g} -- --> b", [edge(["a"], ["b"], label=" {g} ")]),
        ("new --timeout: 5m--> done", [edge(["new"], ["done"], timeout=" 5m")]),
        ("new --timeout:--> done", [edge(["new"], ["done"], timeout="")]),
        ("a --wait:x|y|z--> b", [edge(["a"], ["b"], wait="y")]),
        ("new --label+--> done", [edge(["new"], ["done"], label="label+", parallel=True)]),
        ("--new --> done", [edge(["--new"], ["done"])]),
        ("--> done", [edge([], ["done"])]),
        ("new -->", [edge(["new"], [])]),
        ("-->", []),
        ("a --> --> b", [edge(["a"], []), edge([], ["b"])]),
        ("new, , open --> done ,", [edge(["new", "open"], ["done"])]),
        ("new --> open --> done", [edge(["new"], ["open"]), edge(["open"], ["done"])]),
        ("new --> open --note--> done",
         [edge(["new"], ["open"]), edge(["open"], ["done"], label="note")]),
        ("a --> b --x", [edge(["a"], ["b --x"])]),
        ("[ ] t --> x", [edge(["[ ] t"], ["x"])]),
        ("# h --> x", [edge(["# h"], ["x"])]),
        ("é, ü --> ß", [edge(["é", "ü"], ["ß"])]),
        ("new -> done", []),
        ("a ||> b", []),
        ("new --> done // note", [edge(["new"], ["done"])]),
        ("a --|x // y|--> b", [edge(["a"], ["b"], label="|x // y|")]),
        ('a --"x // y"--> b', [edge(["a"], ["b"], label='"x // y"')]),
    ]

    def test_edges_of_one_line(self):
        for line, edges in self.EDGE_LINES:
            with self.subTest(line=line):
                self.assertEqual(nodes("flow:\n  " + line), [flow(*edges)])

    def test_blocks_read_their_indented_lines_only(self):
        source = (
            "# Plan\n"
            "  flow: // the release\n"
            "    draft --> review\n"
            "\n"
            "    // only a comment\n"
            "    [ ] not a task\n"
            "\n"
            "      review --> done\n"
            "  after\n"
            "states:\n"
            "  open --> closed --reopen--> open\n"
            "flow:\n"
            "  states:\n"
            "flow: x\n")
        self.assertEqual(nodes(source), [
            group("Plan", children=[
                flow(edge(["draft"], ["review"]), edge(["review"], ["done"])),
                prose("after"),
            ]),
            obj(kind="States", transitions=[
                edge(["open"], ["closed"]), edge(["closed"], ["open"], label="reopen")]),
            flow(),
            prose("flow: x"),
        ])


class RuleBlocks(unittest.TestCase):
    def test_check(self):
        source = (
            "check:check: lint // c\n"
            "  id: C1\n"
            "  targets: a, , b\n"
            "  owner: ann\n"
            "  ID: x\n"
            "  no colon\n"
            "  id: C2\n"
            "  requires: r\n"
            "  blocks: b1, b2\n"
            "  depends_on: d\n"
            "  time: 10:30 // note\n"
            "check:\n"
            "check:@x\n")
        self.assertEqual(nodes(source), [
            obj(kind="Check", name="lint",
                meta=meta(id="C2", targets=["a", "b"], requires=["r"], blocks=["b1", "b2"],
                          depends_on=["d"]),
                body=[["owner", "ann"], ["ID", "x"], ["time", "10:30"]]),
            obj(kind="Check", name="", meta=meta(), body=[]),
            prose("check:@x", [text("check:"), obj(kind="Ref", path=["x"], plural=False)]),
        ])

    def test_validate(self):
        source = (
            "validate schema::\n"
            "  id: V1 // kept\n"
            "  targets: a, b\n"
            "  [ ] id: task\n"
            "  # id: heading\n"
            "  note: kept\n"
            "  depends_on: x\n"
            "  depends_on: y, z\n"
            "validate x: // c\n"
            "  p\n"
            "validate x: y\n")
        self.assertEqual(nodes(source), [
            obj(kind="Validate", name="schema",
                meta=meta(id="V1 // kept", targets=["a", "b"], depends_on=["y", "z"]),
                children=[task("id: task"), group("id: heading"), prose("note: kept")]),
            # The keyword line is not comment-stripped: the comment stays in the name.
            obj(kind="Validate", name="x: // c", meta=meta(), children=[prose("p")]),
            prose("validate x: y"),
        ])

    def test_gate_definition(self):
        source = (
            "gate:gate: review // c\n"
            "  [ ] Sign off\n"
            "  notes\n"
            "gate:nam\n"
            "gate:name\n")
        self.assertEqual(nodes(source), [
            obj(kind="GateDef", name="review // c", children=[task("Sign off"), prose("notes")]),
            obj(kind="GateDef", name="nam", children=[]),
            prose("gate:name"),
        ])

    def test_policy(self):
        source = (
            "policy: ignored {x}\n"
            "  @src/api: {review} {owner ann} loose text\n"
            "  @docs\n"
            "  docs/x: {g}\n"
            "  // only a comment\n"
            "  @ lib : \n"
            "  @a/b: {open {b} // {cut}\n")
        self.assertEqual(nodes(source), [obj(kind="PolicyDef", rules=[
            obj(path="src/api", gates=[gate("review"), gate("owner", "ann")]),
            obj(path="docs", gates=[]),
            obj(path="lib", gates=[]),
            obj(path="a/b", gates=[]),
        ])])

    def test_file_scope(self):
        source = (
            "files: ignored\n"
            "  @src/\n"
            "  src/\n"
            "  @ docs \n"
            "  // only a comment\n"
            "  a/b // c\n"
            '  "x // y"\n')
        self.assertEqual(nodes(source), [
            obj(kind="FilesDef", paths=["src/", "src/", "docs", "", "a/b", '"x // y"'])])

    WEBHOOKS = [
        ("webhook: on:|push| url: x payload: y", "push", "x", "y"),
        ('webhook: on:|push| url: "https://h.example/p" payload: "a b"',
         "push", "https://h.example/p", "a b"),
        ("webhook: url: x", "", "x", None),
        ("webhook: on:deploy url: x", "deploy url: x", "x", None),
        ("webhook: url: x version:1", "1", "x", None),  # the on: inside version:
        ("webhook: url: https://h.example/p", "", "https:", None),  # comment cut first
        ("webhook: payload: url: z", "", "z", "url: z"),
        ("webhook:webhook: payload:  a  b  ", "", "", "a  b"),
        ("webhook: url:\u00a0x\u00a0y", "", "x", None),
        ("webhook:", "", "", None),
    ]

    def test_webhook(self):
        for line, trigger, url, payload in self.WEBHOOKS:
            with self.subTest(line=line):
                expected = obj(kind="Webhook", trigger=trigger, url=url, payload=payload)
                # The indented line below is not read by the webhook.
                self.assertEqual(nodes(line + "\n  more\n"), [expected, prose("more")])


class Modules(unittest.TestCase):
    def test_module_definitions(self):
        cases = [
            ('mod:$deploy\n'
             '  kind: workflow\n'
             '  description: "Ship it"\n'
             '  trigger: push/tag\n'
             '  retries: 3\n',
             [mod_def("deploy", kind="workflow", description="Ship it", trigger=["push", "tag"],
                      body=[("kind", "workflow"), ("description", '"Ship it"'),
                            ("trigger", "push/tag"), ("retries", "3")])]),
            ('mod:$m:v // c\n'
             '  notes\n'
             '  kind: a\n'
             '  kind: b\n'
             '  // c\n'
             '  trigger: "push//tag"\n'
             '  trigger: later\n',
             [mod_def("m", kind="a", trigger=["push", "", "tag"], versioned=True,
                      body=[("_", "notes"), ("kind", "a"), ("kind", "b"), ("_", ""),
                            ("trigger", '"push//tag"'), ("trigger", "later")])]),
            ("mod:$m\n  trigger: push, tag\n  description:\n",
             [mod_def("m", description="", trigger=["push, tag"],
                      body=[("trigger", "push, tag"), ("description", "")])]),
            ("mod:$deploy :v", [mod_def("deploy", versioned=True)]),
            ("mod:$dev:vault", [mod_def("devault", versioned=True)]),
            ("mod:$", [mod_def("")]),
            # A multi-line value takes lines whatever their indentation, trimmed and
            # with their comments; blank lines before the first line vanish.
            ('  mod:$m\n'
             '    description: """\n'
             '\n'
             'First line\n'
             '      Second // not a comment\n'
             '\n'
             '  """\n'
             '    retries: 2\n'
             '  next\n',
             [mod_def("m", description="First line\nSecond // not a comment\n",
                      body=[("description", "First line\nSecond // not a comment\n"),
                            ("retries", "2")]),
              prose("next")]),
            ('mod:$u\n  kind: """\na\n  mod:$other\n',
             [mod_def("u", kind="a\nmod:$other", body=[("kind", "a\nmod:$other")])]),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(nodes(source), expected)

    INVOCATIONS = [
        ("$billing.charge(order)", mod_invoke("billing", "charge", "order")),
        ("$billing", mod_invoke("billing")),
        ("$$billing.ping()", mod_invoke("billing", "ping", "")),
        ("$m.run( a, b )", mod_invoke("m", "run", " a, b ")),
        ("$jobs.queue.push", mod_invoke("jobs", "queue.push")),
        ("$m(a.b)", mod_invoke("m", None, "a.b")),
        ("$m((x)))", mod_invoke("m", None, "x")),
        ("$ ping", mod_invoke(" ping")),
        ("$", mod_invoke("")),
        ("$x = 5 // c", mod_invoke("x = 5")),
        ("mod:a b c", mod_invoke("b c", "a", "b c")),
        ("mod:x", mod_invoke("", "x")),
        ("mod: x", mod_invoke("x", "", "x")),
        ("mod:", mod_invoke("", "")),
    ]

    def test_module_invocations(self):
        for line, expected in self.INVOCATIONS:
            with self.subTest(line=line):
                self.assertEqual(nodes(line + "\n  next\n"), [expected, prose("next")])

    USE_HEADERS = [
        ("use $analytics", use_block("$analytics")),
        ("use $billing beta // c", use_block("$billing")),
        ("use @Order from $shop as @ord",
         use_block("$shop", entity="Order", from_mod="shop", alias="ord")),
        ("use @Order from $$shop", use_block("$$shop", entity="Order", from_mod="shop")),
        ("use @Order from @workspace:acme",
         use_block("@workspace:acme", entity="Order", from_workspace="acme")),
        ("use @Order", use_block("@Order", entity="Order")),
        ("use @Order as @o", use_block("@Order as @o", entity="Order as @o")),
        ("use @Order from shop", use_block("shop", entity="Order")),
        ("use @@ A  from   $m  as @ x ", use_block("$m", entity=" A", from_mod="m", alias="x")),
    ]

    def test_use_block_headers(self):
        for line, expected in self.USE_HEADERS:
            with self.subTest(line=line):
                self.assertEqual(nodes(line), [expected])

    def test_use_block_config(self):
        source = (
            "use $analytics\n"
            "  endpoint: internal\n"
            "  plain line\n"
            "\n"
            "  retries: 2 // twice\n"
            "  retries:3\n"
            "next\n")
        self.assertEqual(nodes(source), [
            use_block("$analytics",
                      config=[("endpoint", "internal"), ("retries", "2"), ("retries", "3")]),
            prose("next"),
        ])


if __name__ == "__main__":
    unittest.main()
