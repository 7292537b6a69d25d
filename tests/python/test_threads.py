"""Every function on the deepest input each nesting construct allows, called
from a thread with a 64 KiB stack: a result or a clean ValueError, never a
crash. The library measures the stack left to its caller and runs the call on
a stack of its own when it is short, so the caller's stack size must not
matter."""

import json
import threading
import unittest

import support  # noqa: F401
import qev_lang

# Far beyond the parser's nesting bound (256 open blocks) and the JSON
# reader's (127 levels); each line is indented one column more than the last.
DEPTH = 1000
SMALL_STACK = 64 * 1024


def staircase(line, depth=DEPTH, step=1):
    return "".join(" " * (i * step) + line + "\n" for i in range(depth))


SOURCES = {
    "headings": staircase("# h"),
    "gate definitions": staircase("gate:g"),
    "project scopes": staircase("%p"),
    "conditionals": staircase("if |x|:"),
    "tasks": staircase("[ ] t"),
    "issue comments": staircase("comment: c"),
    "lattice schemas": staircase("lattice_schema:", step=4),
    "symmetry": staircase("symmetry:"),
    "mixed": "".join(" " * i + ("# h", "gate:g", "%p", "symmetry:")[i % 4] + "\n"
                     for i in range(DEPTH)),
}

NESTED_JSON = {
    "arrays 126": "[" * 126 + "]" * 126,
    "arrays 128": "[" * 128 + "]" * 128,
    "objects 200": '{"a":' * 200 + "1" + "}" * 200,
    "arrays 1e6 unclosed": "[" * 1_000_000,
    "skipped member 1e6": '{"nodes": [], "x": ' + "[" * 1_000_000 + "]" * 1_000_000 + "}",
    "nodes 1e5": '{"nodes": ' + '[{"kind": "Group", "children": ' * 100_000 + "]",
}

MARKDOWN = {
    "nested lists": "".join("  " * i + "- item\n" for i in range(DEPTH)),
    "nested quotes": "".join("> " * i + "q\n" for i in range(DEPTH)),
    "fences": "```\n" * DEPTH,
}


def cases():
    """(function name, label, text) for every function."""
    for label, source in SOURCES.items():
        for name in ("parse", "fmt", "to_json", "build_index"):
            yield name, label, source
        yield "render", label, qev_lang.parse(source)
    for label, text in NESTED_JSON.items():
        yield "render", label, text
        yield "from_json", label, text
    for label, text in MARKDOWN.items():
        yield "from_markdown", label, text


def call_on_thread(func, text, stack=SMALL_STACK):
    """Runs func(text) on a fresh thread with the given stack; returns
    (result, exception)."""
    outcome = {}

    def work():
        try:
            outcome["result"] = func(text)
        except BaseException as exc:  # noqa: B902  (report whatever escaped)
            outcome["error"] = exc

    previous = threading.stack_size(stack)
    try:
        thread = threading.Thread(target=work, name="qev-call")
        thread.start()
    finally:
        threading.stack_size(previous)
    thread.join(timeout=300)
    if thread.is_alive():
        raise AssertionError("the call did not return within 300 s")
    return outcome.get("result"), outcome.get("error")


class SmallThreadStacks(unittest.TestCase):
    def test_every_function_on_the_deepest_inputs(self):
        for name, label, text in cases():
            with self.subTest(function=name, input=label):
                func = getattr(qev_lang, name)
                result, error = call_on_thread(func, text)
                if error is not None:
                    self.assertIsInstance(error, ValueError)
                    continue
                self.assertIsInstance(result, str)
                # The same call on the main thread gives the same text.
                self.assertEqual(result, func(text))

    def test_parse_output_nesting_stays_bounded(self):
        # Deep enough nesting in the tree and json.loads would hit Python's
        # recursion limit.
        for label, source in SOURCES.items():
            with self.subTest(label):
                result, error = call_on_thread(qev_lang.parse, source)
                self.assertIsNone(error)
                self.assertIn("nodes", json.loads(result))

    def test_parallel_threads_give_identical_results(self):
        source = staircase("# h", depth=400) + staircase("gate:g", depth=400)
        expected = qev_lang.parse(source)
        results = [None] * 4

        def work(slot):
            results[slot] = qev_lang.parse(source)

        previous = threading.stack_size(SMALL_STACK)
        try:
            threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
            for thread in threads:
                thread.start()
        finally:
            threading.stack_size(previous)
        for thread in threads:
            thread.join(timeout=300)
        self.assertEqual(results, [expected] * 4)


if __name__ == "__main__":
    unittest.main()
