"""The module boundary: module shape, argument binding and conversion, error
mapping, re-import and sub-interpreters."""

import importlib
import inspect
import os
import subprocess
import sys
import textwrap
import unittest

import subinterp
import support  # noqa: F401  (checks which build of qev_lang is under test)
import qev_lang

# Name, parameter and docstring text of each function, in registration order.
FUNCTIONS = [
    ("parse", "source", "Parse .qev source text, return JSON AST string."),
    ("fmt", "source", "Format .qev source text with consistent indentation."),
    ("render", "doc_json", "Render a JSON AST back to .qev text."),
    ("from_json", "json", "Convert JSON to .qev text."),
    ("from_markdown", "md", "Convert Markdown to .qev text."),
    ("to_json", "source", "Convert .qev source to JSON string."),
    ("build_index", "source", "Build document index as JSON string."),
]


class Outer:
    class Inner:
        pass


class SourceText(str):
    pass


class ModuleShape(unittest.TestCase):
    def test_all_lists_the_seven_functions_in_registration_order(self):
        self.assertEqual(qev_lang.__all__, [name for name, _, _ in FUNCTIONS])

    def test_module_has_empty_docstring_and_nothing_public_but_the_functions(self):
        self.assertEqual(qev_lang.__doc__, "")
        public = {name for name in dir(qev_lang) if not name.startswith("_")}
        self.assertEqual(public, set(qev_lang.__all__))
        self.assertFalse(hasattr(qev_lang, "PanicException"))

    def test_functions_carry_text_signature_and_docstring(self):
        for name, param, doc in FUNCTIONS:
            with self.subTest(name):
                fn = getattr(qev_lang, name)
                self.assertIsInstance(fn, type(len))
                self.assertEqual(fn.__name__, name)
                self.assertEqual(fn.__module__, "qev_lang")
                self.assertIs(fn.__self__, qev_lang)
                self.assertEqual(fn.__text_signature__, f"({param})")
                self.assertEqual(fn.__doc__, doc)
                params = list(inspect.signature(fn).parameters.values())
                self.assertEqual([(p.name, p.kind) for p in params],
                                 [(param, inspect.Parameter.POSITIONAL_OR_KEYWORD)])

    def test_reimport_and_reload_give_the_same_module(self):
        saved = sys.modules.pop("qev_lang")
        try:
            again = importlib.import_module("qev_lang")
            self.assertIs(again, saved)
        finally:
            sys.modules["qev_lang"] = saved
        self.assertIs(importlib.reload(qev_lang), saved)
        self.assertEqual(len(qev_lang.__all__), len(FUNCTIONS))


class ArgumentBinding(unittest.TestCase):
    def assert_type_error(self, call, message):
        with self.assertRaises(TypeError) as caught:
            call()
        self.assertEqual(str(caught.exception), message)

    def test_binding_errors_of_every_function(self):
        for name, param, _ in FUNCTIONS:
            fn = getattr(qev_lang, name)
            cases = [
                (lambda: fn(), f"{name}() missing 1 required positional argument: '{param}'"),
                (lambda: fn("a", "b"),
                 f"{name}() takes 1 positional arguments but 2 were given"),
                (lambda: fn("a", "b", "c"),
                 f"{name}() takes 1 positional arguments but 3 were given"),
                (lambda: fn(src="x"), f"{name}() got an unexpected keyword argument 'src'"),
                (lambda: fn("x", **{param: "y"}),
                 f"{name}() got multiple values for argument '{param}'"),
                (lambda: fn(**{param: "x", "extra": 1}),
                 f"{name}() got an unexpected keyword argument 'extra'"),
                (lambda: fn(**{"é": "x"}), f"{name}() got an unexpected keyword argument 'é'"),
            ]
            for call, message in cases:
                with self.subTest(name=name, message=message):
                    self.assert_type_error(call, message)

    def test_non_str_argument_names_the_type_qualified(self):
        values = [(b"x", "bytes"), (1, "int"), (None, "NoneType"), (["x"], "list"),
                  (bytearray(b"x"), "bytearray"), (Outer.Inner(), "Outer.Inner")]
        for name, param, _ in FUNCTIONS:
            fn = getattr(qev_lang, name)
            for value, type_name in values:
                with self.subTest(name=name, type=type_name):
                    self.assert_type_error(
                        lambda: fn(value),
                        f"argument '{param}': '{type_name}' object cannot be converted to "
                        f"'PyString'")

    def test_keyword_argument_equals_positional(self):
        source = "# Title\n  [ ] task\n"
        self.assertEqual(qev_lang.parse(source=source), qev_lang.parse(source))

    def test_str_subclass_is_accepted(self):
        self.assertEqual(qev_lang.parse(SourceText("# T\n")), qev_lang.parse("# T\n"))

    def test_surrogates_raise_the_error_of_the_utf8_encoder(self):
        # Same arguments (the caller's str, the run of consecutive surrogates)
        # and message as str.encode("utf-8"), in every width of str.
        texts = ["a\ud800b", "\udfff", "a\ud800\udc00b", "\xe9\ud800", "ab\U0001f600\ud83d\ude00\ud800x\udc00",
                 "x" * 100 + "\udc00"]
        for name, _, _ in FUNCTIONS:
            for text in texts:
                with self.subTest(name=name, text=text):
                    with self.assertRaises(UnicodeEncodeError) as expected:
                        text.encode("utf-8")
                    with self.assertRaises(UnicodeEncodeError) as caught:
                        getattr(qev_lang, name)(text)
                    self.assertEqual(caught.exception.args, expected.exception.args)
                    self.assertIs(caught.exception.object, text)
                    self.assertEqual(str(caught.exception), str(expected.exception))

    def test_nothing_is_left_on_the_callers_str(self):
        # A UTF-8 copy cached on the str would show in its size.
        texts = ["# caf\xe9\n  [ ] t\xe9\n", "# \u20ac\n" * 50, "# \U0001f600\n", SourceText("# \xe9\n")]
        for name, _, _ in FUNCTIONS:
            for text in texts:
                with self.subTest(name=name, text=text[:10]):
                    before = sys.getsizeof(text)
                    try:
                        getattr(qev_lang, name)(text)
                    except ValueError:
                        pass
                    self.assertEqual(sys.getsizeof(text), before)


class ParseResults(unittest.TestCase):
    def test_empty_text_gives_empty_node_list(self):
        self.assertEqual(qev_lang.parse(""), '{\n  "nodes": []\n}')

    def test_non_ascii_and_control_characters_survive(self):
        text = "Ünï 😀 \x00\x1b \u2028 \"q\" \\"
        result = qev_lang.parse(text)
        self.assertIsInstance(result, str)
        self.assertIn("😀", result)
        self.assertIn("\\u0000", result)
        self.assertIn("\\u001b", result)

    def test_result_str_has_the_narrowest_width_of_its_characters(self):
        # A str of a wider layout than its characters need compares unequal to
        # the same text decoded by CPython; each case also checks the text.
        long_ascii = "# t\n" + "  [ ] task\n" * 100_000
        cases = [
            # ASCII argument, wider result: JSON escapes.
            (qev_lang.from_json, '{"a": "\\u00e9"}', "a: \xe9"),
            (qev_lang.from_json, '{"a": "\\u20ac\\ud83d\\ude00"}', "a: \u20ac\U0001f600"),
            (qev_lang.render, '{"nodes": [{"kind": "Prose", "text": "\\u00ff", "inline": []}]}', "\xff"),
            # The same past the 1 MiB steps: the result str that the
            # writer filled holds UTF-8 and is decoded.
            (qev_lang.from_json, '{"a": "' + "x" * (2 << 20) + '\\u00e9"}', "x\xe9"),
            (qev_lang.render, '{"nodes": [{"kind": "Prose", "text": "' + "x" * (2 << 20) +
             '\\ud83d\\ude00", "inline": []}]}', "x\U0001f600"),
            # A wide argument whose widest characters do not reach the result.
            (qev_lang.build_index, "prose \U0001f600\n# \xe9\n  [ ] task \xe9\n", "task \xe9"),
            # Results of several MiB with the only wide character far from the
            # start, and a wide argument with an ASCII result.
            (qev_lang.fmt, long_ascii + "# \U0001f600\n", "# \U0001f600"),
            (qev_lang.fmt, long_ascii + "# \u0100\n", "# \u0100"),
            (qev_lang.parse, long_ascii + "# \xe9\n", "\xe9"),
            (qev_lang.parse, "\U0001f600" * 3, "\U0001f600" * 3),
            (qev_lang.from_markdown, "# Caf\xe9 \u20ac\n\ntext\n", "Caf\xe9 \u20ac"),
        ]
        for fn, arg, part in cases:
            with self.subTest(fn=fn.__name__, arg=arg[-20:]):
                result = fn(arg)
                self.assertIn(part, result)
                canonical = result.encode("utf-8").decode("utf-8")
                self.assertEqual(result, canonical)
                self.assertEqual(sys.getsizeof(result), sys.getsizeof(canonical))
        self.assertTrue(qev_lang.fmt(long_ascii + "# \U0001f600\n").startswith(qev_lang.fmt(long_ascii)))

    def test_every_function_gives_the_width_of_its_characters(self):
        # Each function on arguments of each width, short and past the 1 MiB
        # steps of the result: the result equals CPython's decoding of its
        # UTF-8 in text and in layout.
        def qev(c):
            return "# head " + c + "\n  [ ] task " + c + " @dan #t\nprose " + c + "\n"
        for c in ("a", "\xe9", "\u20ac", "\U0001f600"):
            for repeat in (1, 30_000):
                source = qev(c) * repeat
                arguments = [
                    (qev_lang.parse, source), (qev_lang.fmt, source),
                    (qev_lang.to_json, source), (qev_lang.build_index, source),
                    (qev_lang.from_markdown, ("# " + c + "\n\ntext " + c + "\n") * repeat),
                    (qev_lang.render, qev_lang.parse(source)),
                    (qev_lang.from_json, qev_lang.to_json(source)),
                ]
                for fn, arg in arguments:
                    with self.subTest(fn=fn.__name__, char=hex(ord(c)), repeat=repeat):
                        result = fn(arg)
                        if c != "a":
                            self.assertIn(c, result)
                        canonical = result.encode("utf-8").decode("utf-8")
                        self.assertEqual(result, canonical)
                        self.assertEqual(sys.getsizeof(result), sys.getsizeof(canonical))

    def test_parse_of_a_wide_argument_is_the_text_of_an_ascii_one(self):
        # Parse's JSON for a non-ASCII argument is decoded while it is
        # written, a piece at a time, and a wider character may come only
        # after MiBs of it: the text is that of the same document with ASCII
        # words in place of the characters. A parse error after MiBs of text
        # raises as for a short one.
        body = "# t\n" + "  [ ] task @dan #t\n  prose line\n" * 40_000
        marks = {"Qxa": "\xe9", "Qxb": "\u20ac", "Qxc": "\U0001f600"}
        for order in (["Qxa", "Qxb", "Qxc"], ["Qxb"], ["Qxc", "Qxa"], ["Qxb", "Qxa"]):
            with self.subTest(order=order):
                ascii_doc = "".join("prose " + m + "\n" + body for m in order)
                wide_doc, expected = ascii_doc, qev_lang.parse(ascii_doc)
                for m in order:
                    wide_doc = wide_doc.replace(m, marks[m])
                    expected = expected.replace(m, marks[m])
                result = qev_lang.parse(wide_doc)
                self.assertEqual(result, expected)
                self.assertEqual(sys.getsizeof(result), sys.getsizeof(result.encode("utf-8").decode("utf-8")))
        with self.assertRaises(ValueError):
            qev_lang.parse("prose \u20ac\n" + body + "sync:\n")
        self.assertEqual(qev_lang.parse("# \u20ac"), qev_lang.parse("# Qxb").replace("Qxb", "\u20ac"))

    def test_ascii_result_of_a_wide_argument_equals_that_of_an_ascii_one(self):
        # The index leaves prose out: a wide character there gives the same
        # index, of several MiB, as an ASCII one.
        tasks = "# t\n" + "  [ ] task @dan #t\n" * 60_000
        wide = qev_lang.build_index("prose \U0001f600\n" + tasks)
        self.assertGreater(len(wide), 4 << 20)
        self.assertTrue(wide.isascii())
        self.assertEqual(wide, qev_lang.build_index("prose a\n" + tasks))

    @unittest.skipUnless(os.path.exists("/proc/self/smaps"), "needs /proc/self/smaps")
    def test_huge_page_advice_only_on_a_result_str_alone_in_its_mapping(self):
        # Advice on pages of a heap that other blocks share would stay there
        # after the str is freed and the heap reuses them; a str that glibc
        # mapped alone takes its advice with it when it is unmapped.
        def mappings():
            with open("/proc/self/smaps") as f:
                lo = hi = 0
                for line in f:
                    head = line.split()[0]
                    if "-" in head and not head.endswith(":"):
                        lo, hi = (int(x, 16) for x in head.split("-"))
                    elif head == "VmFlags:":
                        yield lo, hi, "hg" in line.split()[1:]

        def flagged(start, end):
            return any(huge for lo, hi, huge in mappings() if lo < end and start < hi)

        def alone(start, end):
            page = os.sysconf("SC_PAGE_SIZE")
            first, last = start & ~(page - 1), (end + page - 1) & ~(page - 1)
            return any(lo == first and hi == last for lo, hi, _ in mappings())

        # Freeing a large block raises glibc's threshold for blocks mapped on
        # their own, so the first results come from the heap.
        block = bytes(30 << 20)
        del block
        for source in ("x\n" * 3_000_000, "x\n" * 20_000_000):
            for fn in (qev_lang.fmt, qev_lang.parse):
                with self.subTest(fn=fn.__name__, size=len(source)):
                    result = fn(source)
                    start = id(result)
                    end = start + sys.getsizeof(result)
                    if flagged(start, end):
                        self.assertTrue(alone(start, end))
                    del result
                    self.assertFalse(flagged(start, end))

    def test_parse_error_becomes_value_error(self):
        source = "# A\n  text\nsync:\n  class: canon\n"
        with self.assertRaises(ValueError) as caught:
            qev_lang.parse(source)
        self.assertEqual(caught.exception.args,
                         ("parse_error: sync: declaration on line 3 has no name",))

    def test_module_stays_usable_after_errors(self):
        for call in (lambda: qev_lang.parse(1), lambda: qev_lang.parse("\udfff"),
                     lambda: qev_lang.parse("sync:"), lambda: qev_lang.fmt()):
            with self.assertRaises(Exception):
                call()
        self.assertEqual(qev_lang.parse(""), '{\n  "nodes": []\n}')


class ThreadLocalStorage(unittest.TestCase):
    def test_import_works_with_a_small_static_tls_reserve(self):
        # An extension loaded late into a process that has used up glibc's
        # static TLS reserve must still import: TLS in the dynamic model only.
        env = dict(os.environ, GLIBC_TUNABLES="glibc.rtld.optional_static_tls=128")
        module_dir = os.path.dirname(qev_lang.__file__)
        script = f"import sys; sys.path.insert(0, {module_dir!r}); import qev_lang; print(qev_lang.parse(''))"
        done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), '{\n  "nodes": []\n}')


class SubInterpreters(unittest.TestCase):
    def test_import_in_a_sub_interpreter_raises_import_error(self):
        api = subinterp.api()
        if api is None:
            self.skipTest("no sub-interpreter module in this Python")
        create_isolated, create_legacy, run, destroy = api
        module_dir = str(support.pathlib.Path(qev_lang.__file__).parent)
        code = textwrap.dedent(f"""
            import sys
            sys.path.insert(0, {module_dir!r})
            import qev_lang
        """)
        for label, create in (("isolated", create_isolated), ("legacy", create_legacy)):
            with self.subTest(label):
                interp_id = create()
                try:
                    error = run(interp_id, code)
                finally:
                    destroy(interp_id)
                self.assertIsNotNone(error, "the import succeeded")
                self.assertEqual(error[0], "ImportError", error)
        # The main interpreter's module is unaffected.
        self.assertEqual(qev_lang.parse(""), '{\n  "nodes": []\n}')

    def test_refused_import_leaves_no_trace_in_either_order(self):
        # Fresh processes: which interpreter imports first is process-wide.
        if subinterp.api() is None:
            self.skipTest("no sub-interpreter module in this Python")
        script = textwrap.dedent("""
            import sys, subinterp
            create_isolated, _, run, destroy = subinterp.api()
            def in_sub():
                i = create_isolated()
                try:
                    return run(i, "import qev_lang")
                finally:
                    destroy(i)
            if sys.argv[1] == "main-first":
                import qev_lang
                error = in_sub()
            else:
                error = in_sub()
                import qev_lang
            assert error is not None and error[0] == "ImportError", error
            assert qev_lang.parse("") == '{\\n  "nodes": []\\n}'
            print("ok")
        """)
        for order in ("main-first", "sub-first"):
            with self.subTest(order):
                done = subprocess.run([sys.executable, "-c", script, order],
                                      cwd=os.path.dirname(__file__), capture_output=True,
                                      text=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.strip(), "ok")


class FaultBarrier(unittest.TestCase):
    """A test build of the module (QEV_LANG_FAULT_DIR) has one more function,
    _fault(what), that raises inside the library."""

    def test_faults_reach_python_as_exceptions_and_the_process_lives_on(self):
        fault_dir = os.environ.get("QEV_LANG_FAULT_DIR")
        if not fault_dir:
            self.skipTest("QEV_LANG_FAULT_DIR not set (run through ctest)")
        script = textwrap.dedent("""
            import threading, qev_lang
            def check(what, on_small_stack=False):
                caught = {}
                def work():
                    try:
                        qev_lang._fault(what)
                    except BaseException as exc:
                        caught["exc"] = exc
                if on_small_stack:
                    threading.stack_size(64 * 1024)
                    t = threading.Thread(target=work); t.start(); t.join()
                    threading.stack_size(0)
                else:
                    work()
                return caught["exc"]
            for on_small_stack in (False, True):
                exc = check("std", on_small_stack)
                panic = type(exc)
                assert panic.__name__ == "PanicException", panic
                assert panic.__bases__ == (BaseException,), panic.__bases__
                assert not isinstance(exc, Exception)
                assert str(exc) == "test fault", str(exc)
                exc = check("other", on_small_stack)
                assert type(exc) is panic and str(exc) == "internal fault in qev_lang", exc
                assert isinstance(check("bad_alloc", on_small_stack), MemoryError)
            assert not hasattr(qev_lang, "PanicException")
            assert qev_lang.parse("") == '{\\n  "nodes": []\\n}'
            print("ok")
        """)
        done = self.run_fault_script(fault_dir, script)
        # The fault's message also goes to standard error.
        self.assertIn("qev_lang: internal fault: test fault", done.stderr)

    def run_fault_script(self, fault_dir, script):
        # Runs `script` in a child interpreter that imports the test build of
        # the module (with _fault); it must print "ok" and exit cleanly.
        env = dict(os.environ, PYTHONPATH=fault_dir)
        env.pop("QEV_LANG_DIR", None)
        done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), "ok")
        return done

    def test_result_wider_than_its_argument(self):
        # The test function returns 3 MiB of ASCII, then wider characters (or
        # a byte that is not UTF-8), for an ASCII argument and for arguments
        # of each width narrower than the result (where it claims a result no
        # wider than its argument): the result str is still exact, and
        # malformed output raises what the UTF-8 decoder does.
        fault_dir = os.environ.get("QEV_LANG_FAULT_DIR")
        if not fault_dir:
            self.skipTest("QEV_LANG_FAULT_DIR not set (run through ctest)")
        script = textwrap.dedent("""
            import sys, qev_lang
            expected = "a" * (3 << 20) + "\\xe9\\u20ac\\U0001f600z"
            bad = b"a" * (3 << 20) + b"\\xc3\\xa9\\xff"
            try:
                bad.decode("utf-8")
            except UnicodeDecodeError as e:
                want = e
            for tail in ("", "\\xe9", "\\u20ac"):
                wide = qev_lang._fault("wide" + tail)
                assert wide == expected and sys.getsizeof(wide) == sys.getsizeof(expected), tail
                try:
                    qev_lang._fault("malformed" + tail)
                except UnicodeDecodeError as e:
                    assert e.args == want.args, (tail, e.args[2:], want.args[2:])
                else:
                    raise AssertionError("no error")
            print("ok")
        """)
        done = self.run_fault_script(fault_dir, script)


if __name__ == "__main__":
    unittest.main()
