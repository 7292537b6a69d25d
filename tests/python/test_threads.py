"""Deeply nested input parsed on a non-main thread, whose stack is smaller
than the main thread's: the parser's recursion must stay bounded whatever the
nesting, including the constructs that restart or bypass the depth count."""

import json
import threading
import unittest

import support  # noqa: F401
import qev_lang

# Every line is indented one column more than the line before, so the text
# grows with the square of the depth; 6,000 levels is 18 MB per staircase,
# far beyond any nesting the parser accepts.
DEPTH = 6000
# Small enough that unbounded recursion over DEPTH levels overflows it, large
# enough for the deepest nesting the parser does accept.
THREAD_STACK = 4 << 20


def staircase(line, depth=DEPTH, step=1):
    return "".join(" " * (i * step) + line + "\n" for i in range(depth))


def parse_on_thread(source):
    """Runs qev_lang.parse(source) on a fresh thread; returns (result, error)."""
    outcome = {}

    def work():
        try:
            outcome["result"] = qev_lang.parse(source)
        except BaseException as exc:  # noqa: B902  (report whatever escaped)
            outcome["error"] = exc

    previous = threading.stack_size(THREAD_STACK)
    try:
        thread = threading.Thread(target=work, name="qev-parse")
        thread.start()
    finally:
        threading.stack_size(previous)
    thread.join(timeout=300)
    if thread.is_alive():
        raise AssertionError("parse did not return within 300 s")
    return outcome.get("result"), outcome.get("error")


class DeepNestingOnThread(unittest.TestCase):
    def test_staircases_parse_without_crashing(self):
        cases = {
            "headings": staircase("# h"),
            "gate definitions": staircase("gate:g"),
            "project scopes": staircase("%p"),
            "conditionals": staircase("if |x|:"),
            "tasks": staircase("[ ] t"),
            "issue comments": staircase("comment: c"),
            "lattice schemas": staircase("lattice_schema:", depth=DEPTH // 2, step=4),
            "mixed": "".join(" " * i + ("# h", "gate:g", "%p", "symmetry:")[i % 4] + "\n"
                             for i in range(DEPTH)),
        }
        for label, source in cases.items():
            with self.subTest(label):
                result, error = parse_on_thread(source)
                self.assertIsNone(error)
                self.assertIsInstance(result, str)
                # The tree's own nesting stays bounded too: deep enough and
                # json.loads would hit Python's recursion limit.
                self.assertIn("nodes", json.loads(result))

    def test_parallel_threads_give_identical_results(self):
        source = staircase("# h", depth=400) + staircase("gate:g", depth=400)
        expected = qev_lang.parse(source)
        results = [None] * 4

        def work(slot):
            results[slot] = qev_lang.parse(source)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=300)
        self.assertEqual(results, [expected] * 4)


if __name__ == "__main__":
    unittest.main()
