"""fmt(source) through the module: a before/after example, parse errors as
ValueError, and the layout's properties on the whole-document fixtures and
the naughty strings. The writers themselves are tested in C++."""

import json
import unittest

import support
import qev_lang
from test_parse_documents import MIXED

# The Unicode White_Space characters (str.isspace also counts \x1c-\x1f).
WHITE_SPACE = set("\t\n\v\f\r \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000") | {
    chr(c) for c in range(0x2000, 0x200B)}


class Fmt(unittest.TestCase):
    def assert_layout(self, source):
        """fmt's output: every line without trailing white space, exactly one
        final line break, and text that parses again."""
        out = qev_lang.fmt(source)
        self.assertTrue(out.endswith("\n"))
        self.assertTrue(out == "\n" or not out.endswith("\n\n"))
        for number, line in enumerate(out[:-1].split("\n"), 1):
            self.assertFalse(line and line[-1] in WHITE_SPACE, (number, line))
        qev_lang.parse(out)
        return out

    def test_before_and_after(self):
        before = (
            "# Release   {sign-off}\n"
            "      [!] Tag the build\n"
            "\n\n"
            "         depends: ci\n"
            "define:@Build\n"
            "    version: 1.0\n"
            "flow:\n"
            "        build --> test --> ship\n"
        )
        after = (
            "# Release {sign-off}\n"
            "  [!] Tag the build\n"
            "    depends: ci\n"
            "\n"
            "define:@Build\n"
            "  version: 1.0\n"
            "\n"
            "flow:\n"
            "  build --> test\n"
            "  test --> ship\n"
        )
        self.assertEqual(qev_lang.fmt(before), after)
        self.assertEqual(qev_lang.fmt(source=before), after)
        # The formatted text reads back into the same tree.
        self.assertEqual(qev_lang.parse(after), qev_lang.parse(before))

    def test_empty_source_gives_one_line_break(self):
        self.assertEqual(qev_lang.fmt(""), "\n")

    def test_parse_error_is_raised_as_value_error_with_its_text(self):
        source = "# A\n  text\nsync:\n  class: canon\n"
        with self.assertRaises(ValueError) as caught:
            qev_lang.fmt(source)
        self.assertEqual(caught.exception.args,
                         ("parse_error: sync: declaration on line 3 has no name",))
        with self.assertRaises(ValueError) as parse_caught:
            qev_lang.parse(source)
        self.assertEqual(caught.exception.args, parse_caught.exception.args)

    def test_line_ends_and_tabs_do_not_change_the_output(self):
        expected = self.assert_layout(MIXED)
        self.assertEqual(qev_lang.fmt(MIXED.replace("\n", "\r\n")), expected)
        self.assertEqual(qev_lang.fmt(MIXED.replace("    ", "\t")), expected)

    def test_layout_of_the_fixtures(self):
        example = (support.REPO / "examples" / "hello.qev").read_text(encoding="utf-8")
        self.assert_layout(example)
        path = support.corpus(self, "naughty-strings/blns.json")
        for text in json.loads(path.read_text(encoding="utf-8")):
            try:
                text.encode("utf-8")
            except UnicodeEncodeError:
                continue  # a lone surrogate: refused before parsing
            for source in (text, "# " + text, "[ ] " + text, "x = " + text,
                           "issue: " + text + "\n  description: " + text):
                with self.subTest(source=source):
                    try:
                        qev_lang.parse(source)
                    except ValueError as exc:
                        with self.assertRaises(ValueError) as caught:
                            qev_lang.fmt(source)
                        self.assertEqual(caught.exception.args, exc.args)
                        continue
                    self.assert_layout(source)


if __name__ == "__main__":
    unittest.main()
