"""Shared helpers of the Python tests (not a test module itself).

The tests run against the extension module of the running interpreter: the one
in the build tree (ctest puts its directory on PYTHONPATH), or the one installed
from the wheel (scripts/test.sh runs the suite with the python of a fresh venv,
and sets QEV_LANG_INSTALLED=1). Either way QEV_LANG_DIR names the directory the
module must come from, so that a stale copy elsewhere on the path is never
tested by mistake.
"""

import json
import os
import pathlib

import qev_lang

REPO = pathlib.Path(__file__).resolve().parents[2]

_expected_dir = os.environ.get("QEV_LANG_DIR")
if _expected_dir:
    _loaded = pathlib.Path(qev_lang.__file__).resolve().parent
    if _loaded != pathlib.Path(_expected_dir).resolve():
        raise ImportError(f"qev_lang was loaded from {_loaded}, expected {_expected_dir}")


def corpora_dir():
    """The shared test corpora: $QEV_CORPORA_DIR when set, else ../shared/corpora
    beside the checkout (it may not exist)."""
    env = os.environ.get("QEV_CORPORA_DIR")
    return pathlib.Path(env) if env else REPO.parent / "shared" / "corpora"


def corpus(test, name):
    """The path of corpus entry `name`. When it is missing the test is skipped,
    or fails when QEV_REQUIRE_CORPORA is set (as CI sets it)."""
    path = corpora_dir() / name
    if not path.exists():
        if os.environ.get("QEV_REQUIRE_CORPORA", "0") not in ("", "0"):
            test.fail(f"corpus missing: {path}")
        test.skipTest(f"corpus missing: {path}")
    return path


def parse_json(source):
    """qev_lang.parse(source) decoded, keeping every member of every object
    (the syntax tree has objects with two "kind" members) as a list of pairs."""
    return json.loads(qev_lang.parse(source), object_pairs_hook=list)


def is_object(value):
    """True for a JSON object decoded by parse_json (a list of key/value tuples)."""
    return isinstance(value, list) and all(isinstance(item, tuple) for item in value)


def iter_objects(value):
    """Yields every JSON object inside a value decoded by parse_json."""
    stack = [value]
    while stack:
        current = stack.pop()
        if isinstance(current, list):
            if current and is_object(current):
                yield current
                stack.extend(v for _, v in current)
            else:
                stack.extend(current)
