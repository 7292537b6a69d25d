"""render: the JSON syntax tree written back as .qev text, and the reader's
errors as ValueError."""

import json
import unittest

import support  # noqa: F401
import qev_lang

SOURCE = """# Launch :web {approved}
  [ ] Write the copy
  [x] Pick a host
flow:
  draft --> review
define:@Page
  title: "Untitled"
  views: 0
"""


class Render(unittest.TestCase):
    def test_renders_the_syntax_tree_of_parse(self):
        self.assertEqual(
            qev_lang.render(qev_lang.parse(SOURCE)),
            "# Launch :web {approved}\n\n    [ ] Write the copy\n    [x] Pick a host\n"
            "flow:\n    draft --> review\n\ndefine:@Page\n    title: \"Untitled\"\n    views: 0")

    def test_compact_json_and_keyword_argument(self):
        compact = json.dumps(json.loads(qev_lang.parse(SOURCE)), separators=(",", ":"))
        self.assertEqual(qev_lang.render(doc_json=compact), qev_lang.render(qev_lang.parse(SOURCE)))
        self.assertEqual(qev_lang.render('{"nodes": []}'), "")

    def test_reads_every_tree_that_parse_writes(self):
        # A module's own "kind" follows the node's tag; the text reads back.
        source = "[ ] t\n  mod:$deploy\n    kind: workflow\n"
        text = qev_lang.render(qev_lang.parse(source))
        self.assertEqual(qev_lang.parse(text), qev_lang.parse(source))
        # A value that JSON has no number for is refused, not dropped.
        with self.assertRaisesRegex(ValueError, "invalid type: null, expected f64"):
            qev_lang.render(qev_lang.parse("issue: t\n  estimate: inf\n"))

    def test_reader_errors_carry_line_and_column(self):
        cases = [
            ("", "EOF while parsing a value at line 1 column 0"),
            ("{", "EOF while parsing an object at line 1 column 1"),
            ('{"nodes":[]} x', "trailing characters at line 1 column 14"),
            ('{"nodes": [{"kind": "Task"}]}', "missing field `marker` at line 1 column 28"),
            ('{"nodes":[{"kind":"Prose","text":"a","inline":' + "[" * 130,
             "recursion limit exceeded at line 1 column 171"),
            # Members of the document other than "nodes" are skipped, at any depth.
            ('{"x":' + "[" * 100000 + "]" * 100000 + ',"nodes":[]}', None),
        ]
        for text, message in cases:
            with self.subTest(text=text[:20]):
                if message is None:
                    self.assertEqual(qev_lang.render(text), "")
                    continue
                with self.assertRaises(ValueError) as ctx:
                    qev_lang.render(text)
                self.assertEqual(str(ctx.exception), message)


if __name__ == "__main__":
    unittest.main()
