"""Runs the Python suite (every test_*.py here) and prints one summary line,
"python <version>: N passed, N failed, N skipped", counting each test method;
with QEV_TEST_SUMMARY set, the counts also go to that file as
"passed failed skipped", for the closing summary of scripts/test.sh."""

import os
import pathlib
import sys
import unittest


def main():
    here = pathlib.Path(__file__).resolve().parent
    suite = unittest.defaultTestLoader.discover(str(here), pattern="test_*.py",
                                                top_level_dir=str(here))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    version = ".".join(map(str, sys.version_info[:2]))
    print(f"python {version}: {passed} passed, {failed} failed, {skipped} skipped")
    summary = os.environ.get("QEV_TEST_SUMMARY")
    if summary:
        pathlib.Path(summary).write_text(f"{passed} {failed} {skipped}\n")
    return 0 if failed == 0 and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
