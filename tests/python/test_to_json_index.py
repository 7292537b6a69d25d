"""to_json and build_index through the module: their JSON reads back, parse
errors reach the caller, the index's variables come in the same order in
every call and process, and every seed document gives valid JSON."""

import json
import os
import subprocess
import sys
import unittest

import support
import qev_lang

INDEX_KEYS = ["groups", "tasks", "refs", "mods", "flows", "validators", "forms", "variables",
              "remembers", "recalls", "embed_markers", "file_scopes", "policies", "escalations"]

NAMELESS_SYNC = "# Doc\nsync:\n  class: canon\n"
NAMELESS_SYNC_ERROR = "parse_error: sync: declaration on line 2 has no name"

VARIABLES_SOURCE = (
    "zeta = 1\n"
    "# B\n"
    "  alpha = |a + 1|\n"
    "  ## A\n"
    "    mid = @team:ann\n"
    "Zulu = ||now||\n"
    "alpha = \"last\"\n"
)


class ToJson(unittest.TestCase):
    def test_data_object_reads_back(self):
        source = "# Plan\n  [ ] write\n  [x] ship\n  Some words\n```sh\nmake\n```\n"
        self.assertEqual(json.loads(qev_lang.to_json(source)), {
            "Plan": {
                "prose": ["Some words"],
                "tasks": [{"status": "open", "text": "write"},
                          {"status": "completed", "text": "ship"}],
            },
            "code_blocks": [{"content": "make", "lang": "sh"}],
        })
        self.assertEqual(qev_lang.to_json(source=""), "{}")

    def test_parse_error_is_raised_with_its_display_text(self):
        for fn in (qev_lang.to_json, qev_lang.build_index):
            with self.subTest(fn.__name__):
                with self.assertRaises(ValueError) as caught:
                    fn(NAMELESS_SYNC)
                self.assertEqual(str(caught.exception), NAMELESS_SYNC_ERROR)
                with self.assertRaises(TypeError):
                    fn(b"# x")


class BuildIndex(unittest.TestCase):
    def test_empty_document_gives_every_key_empty(self):
        text = qev_lang.build_index("")
        index = json.loads(text, object_pairs_hook=list)
        self.assertEqual([key for key, _ in index], INDEX_KEYS)
        self.assertEqual(json.loads(text)["variables"], {})
        self.assertTrue(all(value == [] for key, value in index if key != "variables"))

    def test_entries_read_back(self):
        index = json.loads(qev_lang.build_index(
            "# Team :@lead\n  [ ] plan it {review}\n  See @Docs:intro\n"))
        self.assertEqual(index["groups"], [
            {"name": "Team", "depth": 1, "path": ["Team"], "atoms": ["@lead"], "assignee": "@lead"}])
        self.assertEqual(index["tasks"], [
            {"text": "plan it", "label": None, "kind": "Open", "group_path": ["Team"],
             "assignee": "@lead", "gates": ["review"]}])
        self.assertEqual(index["refs"], [{"path": ["Docs", "intro"], "context": "See @Docs:intro"}])

    def test_variables_in_byte_order_of_keys_in_every_call_and_process(self):
        text = qev_lang.build_index(VARIABLES_SOURCE)
        variables = json.loads(text, object_pairs_hook=list)[INDEX_KEYS.index("variables")][1]
        self.assertEqual(variables, [
            ("B:A:mid", "@team:ann"), ("B:alpha", "|a + 1|"), ("Zulu", "||now||"),
            ("alpha", '"last"'), ("mid", "@team:ann"), ("zeta", "1"),
        ])
        self.assertEqual(qev_lang.build_index(VARIABLES_SOURCE), text)
        # Other processes, with other hash seeds, write the same bytes.
        script = "import sys, qev_lang; sys.stdout.write(qev_lang.build_index(sys.stdin.read()))"
        for seed in ("1", "2"):
            env = dict(os.environ, PYTHONHASHSEED=seed)
            out = subprocess.run([sys.executable, "-c", script], input=VARIABLES_SOURCE,
                                 capture_output=True, text=True, env=env, check=True).stdout
            self.assertEqual(out, text)


class SeedDocuments(unittest.TestCase):
    def test_every_seed_document_gives_valid_json(self):
        seeds = sorted((support.REPO / "fuzz" / "corpus").iterdir())
        self.assertTrue(seeds)
        for path in seeds:
            source = path.read_bytes().decode("utf-8", errors="replace")
            with self.subTest(path.name):
                try:
                    data = qev_lang.to_json(source)
                    index = qev_lang.build_index(source)
                except ValueError as error:
                    self.assertTrue(str(error).startswith("parse_error: "), str(error))
                    continue
                self.assertIsInstance(json.loads(data), dict)
                self.assertEqual(list(json.loads(index)), INDEX_KEYS)


if __name__ == "__main__":
    unittest.main()
