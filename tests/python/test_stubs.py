"""The type stubs (qev_lang.pyi) against the module they describe: the same
functions in __all__ order, the same parameter names, str -> str, and a
docstring naming what each function raises. Installed (QEV_LANG_INSTALLED=1),
the stubs must sit beside the module and in the stub-only package."""

import ast
import inspect
import os
import pathlib
import unittest

import support
import qev_lang


def stub_files():
    if os.environ.get("QEV_LANG_INSTALLED", "0") not in ("", "0"):
        site = pathlib.Path(qev_lang.__file__).resolve().parent
        return [site / "qev_lang.pyi", site / "qev_lang-stubs" / "__init__.pyi"]
    return [support.REPO / "module" / "qev_lang.pyi"]


class Stubs(unittest.TestCase):
    def test_stubs_describe_every_function(self):
        for path in stub_files():
            with self.subTest(stubs=str(path)):
                self.assertTrue(path.is_file(), f"no stubs at {path}")
                tree = ast.parse(path.read_text(encoding="utf-8"))
                functions = [n for n in tree.body if isinstance(n, ast.FunctionDef)]
                self.assertEqual([f.name for f in functions], list(qev_lang.__all__))
                stub_all = next(n for n in tree.body if isinstance(n, ast.Assign)
                                and n.targets[0].id == "__all__")
                self.assertEqual(ast.literal_eval(stub_all.value), list(qev_lang.__all__))
                for function in functions:
                    runtime = inspect.signature(getattr(qev_lang, function.name))
                    args = function.args
                    self.assertEqual([a.arg for a in args.args], list(runtime.parameters))
                    self.assertFalse(args.vararg or args.kwarg or args.kwonlyargs)
                    self.assertEqual([ast.unparse(a.annotation) for a in args.args], ["str"])
                    self.assertEqual(ast.unparse(function.returns), "str")
                    doc = ast.get_docstring(function) or ""
                    for error in ("ValueError", "TypeError", "MemoryError"):
                        self.assertIn(error, doc, function.name)


if __name__ == "__main__":
    unittest.main()
