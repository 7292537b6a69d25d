"""The examples of the README and docs/language.md run as written: every
`>>>` example of their ```python blocks prints exactly what the text shows
(stdlib doctest), and the README's recipe for many documents runs on a folder
and reports each failing document."""

import doctest
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

import support

PYTHON_BLOCK = re.compile(r"^```python\n(.*?)^```$", re.S | re.M)


def python_blocks(path):
    """(line number, text) of each ```python block of a Markdown file."""
    text = path.read_text(encoding="utf-8")
    for m in PYTHON_BLOCK.finditer(text):
        yield text.count("\n", 0, m.start(1)) + 1, m.group(1)


class Examples(unittest.TestCase):
    def run_examples(self, name):
        path = support.REPO / name
        parser = doctest.DocTestParser()
        runner = doctest.DocTestRunner(optionflags=doctest.REPORT_NDIFF)
        globs = {}  # shared by the blocks of one file, as a reader runs them in turn
        found = 0
        for line, block in python_blocks(path):
            if ">>>" not in block:
                continue
            test = parser.get_doctest(block, globs, f"{name}:{line}", str(path), line - 1)
            found += len(test.examples)
            out = []
            result = runner.run(test, out=out.append, clear_globs=False)
            globs = test.globs
            self.assertEqual(result.failed, 0, "".join(out))
        self.assertGreater(found, 0, f"no >>> examples in {name}")

    def test_readme(self):
        self.run_examples("README.md")

    def test_language(self):
        self.run_examples("docs/language.md")


class ManyDocuments(unittest.TestCase):
    def test_recipe_reports_each_failure(self):
        recipe = [b for _, b in python_blocks(support.REPO / "README.md")
                  if "ProcessPoolExecutor" in b]
        self.assertEqual(len(recipe), 1)
        with tempfile.TemporaryDirectory() as tmp:
            tmp = pathlib.Path(tmp)
            (tmp / "parse_all.py").write_text(recipe[0], encoding="utf-8")
            docs = tmp / "docs"
            (docs / "sub").mkdir(parents=True)
            (docs / "a.qev").write_text("sync:\n", encoding="utf-8")
            (docs / "b.qev").write_text("# Plan\n  [ ] Draft\n", encoding="utf-8")
            (docs / "sub" / "c.qev").write_text("sync: \n", encoding="utf-8")
            (docs / "sub" / "d.qev").write_text("[x] Done\n", encoding="utf-8")
            run = subprocess.run([sys.executable, str(tmp / "parse_all.py"), str(docs)],
                                 capture_output=True, text=True, timeout=120)
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertEqual(run.stdout, "2 parsed, 2 failed\n")
            message = "ValueError: parse_error: sync: declaration on line 1 has no name"
            self.assertEqual(run.stderr.splitlines(),
                             [f"{docs / 'a.qev'}: {message}", f"{docs / 'sub' / 'c.qev'}: {message}"])
            self.assertTrue((docs / "b.json").is_file())
            self.assertTrue((docs / "sub" / "d.json").is_file())
            self.assertFalse((docs / "a.json").exists())


if __name__ == "__main__":
    unittest.main()
