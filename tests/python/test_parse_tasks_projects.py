"""parse() of tasks, issues and thread comments, projects with their commands
and serve blocks, project scopes and git operations, through whole documents.

Expected nodes are built as ordered (key, value) pairs, so member order and the
omission of absent or empty members are compared along with the values."""

import unittest

import support


def obj(**members):
    """A JSON object as parse_json decodes it: its members, in order."""
    return list(members.items())


def text(value):
    return obj(kind="Text", value=value)


def prose(line, inline=None):
    if inline is None:
        inline = [text(line)] if line else []
    return obj(kind="Prose", text=line, inline=inline)


def gate(name, body=None):
    return obj(name=name, body=body)


# Members of a task that are left out when absent, in their written order.
TASK_OPTIONAL = ("on_pass", "on_fail", "match_arms", "closes", "depends", "validate", "status")


def task(line_text, kind="Open", priority="None", prefix="None", seq=None, label=None,
         inline=None, gates=(), children=(), **optional):
    if inline is None:
        inline = [text(line_text)] if line_text else []
    members = obj(kind="Task",
                  marker=obj(kind=kind, priority=priority, prefix=prefix, seq=seq),
                  label=label, text=line_text, inline=inline, gates=list(gates),
                  children=list(children))
    assert set(optional) <= set(TASK_OPTIONAL), optional
    members += [(key, optional[key]) for key in TASK_OPTIONAL if key in optional]
    return members


def arm(pattern, children):
    return obj(pattern=pattern, children=children)


ISSUE_OPTIONAL = ("id", "on", "status", "priority", "assignee", "labels", "estimate",
                  "milestone", "due_date", "description")


def issue(title, gates=(), children=(), **optional):
    assert set(optional) <= set(ISSUE_OPTIONAL), optional
    members = [("kind", "Issue"), ("title", title)]
    members += [(key, optional[key]) for key in ISSUE_OPTIONAL if key in optional]
    return members + [("gates", list(gates)), ("children", list(children))]


def comment(body="", gates=(), children=(), on=None, author=None, reactions=(),
            created_at=None):
    members = [("kind", "ThreadComment")]
    if on is not None:
        members.append(("on", on))
    if author is not None:
        members.append(("author", author))
    members.append(("body", body))
    if reactions:
        members.append(("reactions", list(reactions)))
    if created_at is not None:
        members.append(("created_at", created_at))
    return members + [("gates", list(gates)), ("children", list(children))]


PROJECT_OPTIONAL = ("heartbeat", "framework", "status", "commands", "serve", "fitness",
                    "pressure", "phase", "inhibited_until", "completion", "kpi", "routine")


def project(name, brief="", **optional):
    assert set(optional) <= set(PROJECT_OPTIONAL), optional
    members = [("kind", "Project"), ("name", name), ("brief", brief)]
    return members + [(key, optional[key]) for key in PROJECT_OPTIONAL if key in optional]


def serve(target, command="", port=None, open=None, node=True):
    members = [("kind", "Serve")] if node else []
    members += [("target", target), ("command", command)]
    if port is not None:
        members.append(("port", port))
    if open is not None:
        members.append(("open", open))
    return members


def entry(name, description="", params=(), prompt=""):
    return obj(name=name, description=description, params=list(params), prompt=prompt)


def commands(*entries, node=True):
    members = [("kind", "Commands")] if node else []
    return members + [("commands", list(entries))]


def scope(name, children=()):
    return obj(kind="ProjectScope", name=name, children=list(children))


def git(verb, args="", body=()):
    return obj(kind="Git", verb=verb, args=args, body=[list(pair) for pair in body])


def nodes(source):
    return dict(support.parse_json(source))["nodes"]


class TableCase(unittest.TestCase):
    def check_table(self, table):
        for source, expected in table:
            with self.subTest(source=source):
                self.assertEqual(nodes(source), expected)


class Tasks(TableCase):
    def test_marker_prefix_and_label(self):
        self.check_table([
            ("[ ] Write docs", [task("Write docs")]),
            ("[]a", [task("a")]),
            ("[x]Done", [task("Done", kind="Completed")]),
            ("[ x ] Done", [task("Done", kind="Completed")]),
            ("[\u00a0x\u3000] Done", [task("Done", kind="Completed")]),
            ("[X] Done", [task("Done", label="X")]),
            ("[!] Ship", [task("Ship", kind="Required", priority="Required")]),
            ("[o] Maybe", [task("Maybe", kind="Optional", priority="Optional")]),
            ("[?] Pick", [task("Pick", priority="Decision", label="")]),
            ("[3] Step", [task("Step", seq=3)]),
            ("[+3] Step", [task("Step", seq=3)]),
            ("[4294967295] Step", [task("Step", seq=4294967295)]),
            ("[4294967296] Step", [task("Step", label="4294967296")]),
            ("[2!] Step", [task("Step", kind="Required", priority="Required", seq=2)]),
            ("[2o] Step", [task("Step", kind="Optional", priority="Optional", seq=2)]),
            ("[2?] Step", [task("Step", priority="Decision", label="2")]),
            ("[2a] Step", [task("Step", label="2a")]),
            ("[lead!] Approve", [task("Approve", kind="Required", priority="Required",
                                      label="lead")]),
            ("[who?] Pick", [task("Pick", priority="Decision", label="who")]),
            ("[memo] Sweep", [task("Sweep", kind="Optional", priority="Optional",
                                   label="mem")]),
            ("[99999999999o] a", [task("a", label="99999999999o")]),
            ("[-5!] Step", [task("Step", kind="Required", priority="Required", label="-5")]),
            ("[\u00e9!] a", [task("a", kind="Required", priority="Required", label="\u00e9")]),
            ("[a]b] c", [task("b] c", label="a")]),
            ("+[ ] a", [task("a", prefix="Parallel")]),
            ("++[ ] a", [task("a", prefix="ParallelSubtask")]),
            ("---[ ] a", [task("a", prefix=obj(Subtask=3))]),
            ("-" * 256 + "[ ] a", [task("a", prefix=obj(Subtask=0))]),
            # Prefixes that pass the task-line test but fit no row: no node.
            ("+-[ ] a\nnext", [prose("next")]),
            ("+++[ ] a", []),
            ("- [ ] a", [prose("- [ ] a")]),
        ])

    def test_text_gates_and_closes(self):
        hash_text = [text("Fix git:closes "), obj(kind="Channel", name="abc")]
        self.check_table([
            ("[ ] Deploy {ok} git:closes #12 now",
             [task("Deploy   now", gates=[gate("ok")], closes=12)]),
            ("[ ] Fix git:closes #abc", [task("Fix git:closes #abc", inline=hash_text)]),
            ("[ ] git:closes #0 a git:closes #5",
             [task("a git:closes #5", closes=0,
                   inline=[text("a git:closes "), obj(kind="Channel", name="5")])]),
            ("[ ] a git:closes #4294967296",
             [task("a git:closes #4294967296",
                   inline=[text("a git:closes "), obj(kind="Channel", name="4294967296")])]),
            ("[ ] {check tests pass} {sign-off}",
             [task("", gates=[gate("check", "tests pass"), gate("sign-off")])]),
            ("[ ] A // note {g}", [task("A")]),
        ])

    def test_body_keys_sections_and_arms(self):
        release = (
            "[ ] Release\n"
            "    status: blocked\n"
            "    [ ] Tag\n"
            "    on_pass:\n"
            "    [ ] Announce\n"
            "    on fail:\n"
            "    [ ] Roll back\n"
            "    match:\n"
            "    ok:\n"
            "    [ ] Close\n"
            "    err:\n"
            "        [ ] Retry\n"
            "    depends: build\n"
            "next")
        keys = (
            "[ ] T\n"
            "  status: done // later\n"
            "  status: open/closed\n"
            "  Status: x\n"
            "  depends:\n"
            "  validate: first\n"
            "  validate: second\n"
            "  on_pass: notify\n"
            "  on_pass: // c\n")
        arms = (
            "[ ] T\n"
            "  match:\n"
            "  early\n"
            "  on_pass:\n"
            "  passed\n"
            "  match:\n"
            "  not ok:\n"
            "  a:b::\n"
            "  late\n"
            "  :\n")
        dropped = "[ ] T\n  match:\n  orphan\n  on_fail:\n  failed\n"
        self.check_table([
            (release,
             [task("Release", children=[task("Tag")], on_pass=[task("Announce")],
                   on_fail=[task("Roll back")],
                   match_arms=[arm("ok", [task("Close")]), arm("err", [task("Retry")])],
                   depends="build", status="blocked"),
              prose("next")]),
            (keys,
             [task("T", children=[obj(kind="StatusDef", options=["open", "closed"]),
                                  prose("Status: x"), prose("depends:"),
                                  prose("on_pass: notify"),
                                  prose("on_pass: // c", [text("on_pass:")])],
                   validate="second", status="done // later")]),
            # Nodes met before the first arm header join the next arm, also
            # across a pass section; ":" opens an arm with an empty pattern.
            (arms,
             [task("T", on_pass=[prose("passed")],
                   match_arms=[arm("a:b", [prose("early"), prose("not ok:"), prose("late")]),
                               arm("", [])])]),
            (dropped, [task("T", on_fail=[prose("failed")])]),
        ])

    def test_body_ends_at_a_line_not_indented_past_the_task(self):
        self.check_table([
            ("  [ ] a\n    b\n\n      c\n  d\n", [task("a", children=[prose("b"), prose("c")]),
                                                 prose("d")]),
            ("[ ] a\n  [ ] b\n    c\n  d", [task("a", children=[task("b", children=[prose("c")]),
                                                               prose("d")])]),
        ])

    def test_depth_limit_turns_deeper_tasks_into_siblings(self):
        source = "".join(" " * i + f"[ ] t{i}\n" for i in range(140))
        level = nodes(source)
        for _ in range(127):
            self.assertEqual(len(level), 1)
            level = dict(level[0])["children"]
        # The task at depth 127 gets no body; every deeper line is its sibling.
        self.assertEqual([dict(n)["text"] for n in level], [f"t{i}" for i in range(127, 140)])
        self.assertEqual([dict(n)["children"] for n in level], [[]] * 13)


class IssuesAndComments(TableCase):
    def test_issue_header_and_keys(self):
        body = (
            "issue: X\n"
            "    id: :\"|#12|\"\n"
            "    on: :event\n"
            "    status: :open\n"
            "    status: closed\n"
            "    priority: ::high\n"
            "    assignee: :ann\n"
            "    labels: [:api, : ux, ,]\n"
            "    estimate: 2.5e1\n"
            "    milestone: \"v1\"\n"
            "    due_date: |2024-05-01|\n"
            "    description: \"One line\"\n"
            "    Id: ignored\n"
            "    no colon here\n")
        self.check_table([
            ("issue: Fix login {review}", [issue("Fix login {review}", [gate("review")])]),
            ("issue: Login fails // {later}", [issue("Login fails", [gate("later")])]),
            ("issue:issue: X", [issue("X")]),
            (body, [issue("X", id="#12", on=":event", status="open", priority="high",
                          assignee=":ann", labels=["api", " ux"], estimate=25.0,
                          milestone="v1", due_date="2024-05-01", description="One line")]),
            ("issue: X\n    labels: api", [issue("X", labels=["api"])]),
            ("issue: X\n    labels: []", [issue("X")]),
        ])

    def test_estimate_number_forms(self):
        table = [("2.5", 2.5), (".5", 0.5), ("-3.", -3.0), ("+1E2", 100.0), ("1e", None),
                 ("3h", None), (".", None), ("1.2.3", None), ("", None),
                 ("nan", "null"), ("-Infinity", "null")]
        for value, expected in table:
            with self.subTest(value=value):
                doc = nodes(f"issue: X\n  estimate: {value}")
                if expected is None:
                    self.assertEqual(doc, [issue("X")])
                else:
                    # Non-finite doubles are written as null.
                    self.assertEqual(doc, [issue("X", estimate=None if expected == "null"
                                                 else expected)])

    def test_description_block(self):
        self.check_table([
            ("issue: X\n"
             "    description: |\n"
             "        First line // kept\n"
             "\n"
             "          comment: not nested\n"
             "\n"
             "    status: open\n",
             [issue("X", status="open",
                    description="First line // kept\n\ncomment: not nested")]),
            # The block wins over a plain pair once it has gathered a line,
            # even an empty one.
            ("issue: X\n  description: plain\n  description: |\n    block",
             [issue("X", description="block")]),
            ("issue: X\n  description: |\n\n  status: a",
             [issue("X", status="a", description="")]),
            ("issue: X\n  description: |\n  description: \"plain\"",
             [issue("X", description="plain")]),
            # Only the block key of the construct opens a block.
            ("issue: X\n  body: |\n    line", [issue("X")]),
        ])

    def test_nested_blocks(self):
        self.check_table([
            ("issue: X\n"
             "    status: open\n"
             "    comment: fine\n"
             "        author: ann\n"
             "    priority: high\n",
             [issue("X", status="open",
                    children=[comment(author="ann"), prose("priority: high")])]),
            ("issue: X\n    comment: a\n  priority: high",
             [issue("X", priority="high", children=[comment()])]),
            ("issue: A\n  issue: B\n    id: 2\n  comment: c\n    body: hi",
             [issue("A", children=[issue("B", id="2"), comment("hi")])]),
            ("comment: top\n  comment: {g} reply\n    author: bo\n  issue: Y",
             [comment(children=[comment(gates=[gate("g")], author="bo"),
                                issue("Y")])]),
            ("comment:\n    issue: Y", [comment()]),
        ])

    def test_comment_fields(self):
        self.check_table([
            ("comment: Looks good", [comment()]),
            ("comment: {a} {b c} // {d}\n"
             "    on: :t\n"
             "    author: ann\n"
             "    author: bo\n"
             "    body: Thanks\n"
             "    reactions: :+1:, :tada:\n"
             "    created_at: ||2024||\n",
             [comment("Thanks", gates=[gate("a"), gate("b", "c"), gate("d")], on=":t",
                      author="ann", reactions=["+1:", "tada:"], created_at="2024")]),
            ("comment:\n  body: \"plain\"\n  body: |\n     one\n     two\n\n",
             [comment("one\ntwo")]),
            ("comment:\n  reactions: [,]", [comment()]),
        ])

    def test_depth_limit_ends_a_comment_at_its_nested_line(self):
        source = "".join(" " * (2 * i) + f"comment: c{i}\n" + " " * (2 * i + 1) +
                         f"author: a{i}\n" for i in range(135))
        level = nodes(source)
        for _ in range(127):
            self.assertEqual(len(level), 1)
            level = dict(level[0])["children"]
        self.assertEqual([dict(n)["author"] for n in level], [f"a{i}" for i in range(127, 135)])


class Projects(TableCase):
    def test_project_block(self):
        full = (
            "project: Atlas // main\n"
            "  brief: Mapping tool\n"
            "  heartbeat: daily\n"
            "  framework:\n"
            "  status: :active\n"
            "  fitness: 0.8\n"
            "  pressure: 0.8\n"
            "  pressure: high\n"
            "  phase: beta\n"
            "  inhibited_until: 2025\n"
            "  completion: 40%\n"
            "  kpi: users // count\n"
            "  routine: weekly\n"
            "  Brief: ignored\n"
            "  no colon\n"
            "\n"
            "\n"
            "  serve: old\n"
            "  serve: web | npm start\n"
            "    port: 8080\n"
            "  commands:\n"
            "    /build\n"
            "      description: Build it\n")
        self.check_table([
            ("project: Atlas", [project("Atlas")]),
            ("project:project: Atlas\n  brief: a\n  brief: b", [project("Atlas", "b")]),
            ("project: Atlas\n  fitness: 0.8\n  fitness: high", [project("Atlas")]),
            ("project: Atlas\n  fitness: INF", [project("Atlas", fitness=None)]),
            (full,
             [project("Atlas", "Mapping tool", heartbeat="daily", framework="",
                      status=":active",
                      commands=commands(entry("build", "Build it"), node=False),
                      serve=serve("web", "npm start", port="8080", node=False),
                      fitness=0.8, phase="beta", inhibited_until="2025", completion="40%",
                      kpi="users", routine="weekly")]),
            # A blank line followed by a line not indented past the header ends it.
            ("project: A\n  brief: b\n\nstatus: x", [project("A", "b"), prose("status: x")]),
            # A line that is no entry ends the nested commands block and is a
            # key line of the project again.
            ("project: A\n  commands:\n    /a\n    brief: b",
             [project("A", "b", commands=commands(entry("a"), node=False))]),
        ])

    def test_commands_block(self):
        self.check_table([
            ("commands:\n  /deploy\n    description: Ship\n    params: env, , region",
             [commands(entry("deploy", "Ship", ["env", "region"]))]),
            ("commands: ignored\n\n  //a\n    params: x\n    params: y, z\n  /b",
             [commands(entry("a", params=["y", "z"]), entry("b"))]),
            ("commands:\n  /a\n\n  /b", [commands(entry("a")), prose("/b")]),
            ("commands:\n  /a\n  note: x", [commands(entry("a")), prose("note: x")]),
            ("commands:\nnext", [commands(), prose("next")]),
            ("commands:\n  /deploy // main", [commands(entry("deploy // main"))]),
            ("commands:\n  // spare", [commands(entry("spare"))]),
            ("commands:\n"
             "  /a\n"
             "    prompt: |\n"
             "      Line one // kept\n"
             "        Line two\n"
             "    description: d // cut\n",
             [commands(entry("a", "d", prompt="Line one // kept\nLine two"))]),
            ("commands:\n  /a\n    prompt: |\n\n    description: d",
             [commands(entry("a")), prose("description: d")]),
        ])

    def test_serve_block(self):
        self.check_table([
            ("serve: api", [serve("api")]),
            ("serve: api | run | extra", [serve("api", "run")]),
            ("serve:serve: api | run", [serve("api", "run")]),
            ("serve: | run", [serve("", "run")]),
            ("serve: api // note", [serve("api")]),
            ("serve: api\n  port: 1\n\n  port: 2\n  open: true\n  host: h\nnext",
             [serve("api", port="2", open="true"), prose("next")]),
        ])


class ScopesAndGit(TableCase):
    def test_project_scope(self):
        self.check_table([
            ("%atlas\n  Prose line\n  [ ] task", [scope("atlas", [prose("Prose line"),
                                                               task("task")])]),
            ("%atlas\n  a\n---", [scope("atlas", [prose("a")])]),
            ("%atlas\n  a\n\n---", [scope("atlas", [prose("a")]), obj(kind="Divider")]),
            ("%atlas\n  a\n    -----\n  b", [scope("atlas", [prose("a")]), prose("b")]),
            ("%atlas\n  a\n  --- // x", [scope("atlas", [prose("a"), obj(kind="Divider")])]),
            ("%atlas // main project", [scope("atlas // main project")]),
            ("%atlas\n  a\nb", [scope("atlas", [prose("a")]), prose("b")]),
            ("%a\n  %b\n    c\n  d", [scope("a", [scope("b", [prose("c")]), prose("d")])]),
            ("%\u00e9t\u00e9\n\n\n  x", [scope("\u00e9t\u00e9", [prose("x")])]),
            ("%", [prose("%")]),
        ])

    def test_scopes_nest_one_level_per_line(self):
        source = "".join(" " * i + f"%s{i}\n" for i in range(128))
        level = nodes(source)
        for i in range(128):
            self.assertEqual([dict(n)["name"] for n in level], [f"s{i}"])
            level = dict(level[0])["children"]
        self.assertEqual(level, [])

    def test_git_operation(self):
        self.check_table([
            ("git:commit -m wip", [git("commit", "-m wip")]),
            ("git:push", [git("push")]),
            ("git:", [git("")]),
            ("git:git:tag release", [git("tag", "release")]),
            ("git: merge  feature", [git("merge", " feature")]),
            ("git:merge\tx", [git("merge", "   x")]),
            ("git:merge\u00a0x // note", [git("merge", "x")]),
            ("git:commit\n  message: fix: typo\n\n  author\n  message: again // c\nnext",
             [git("commit", body=[("message", "fix: typo"), ("message", "again")]),
              prose("next")]),
        ])


if __name__ == "__main__":
    unittest.main()
