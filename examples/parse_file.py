"""Prints the JSON syntax tree of a .qev file: python parse_file.py FILE.

Needs the module installed (scripts/example.sh installs it into .venv) or
on the path (scripts/py runs it with the build tree's module).
"""

import sys

import qev_lang


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        source = f.read()
    try:
        print(qev_lang.parse(source))
    except ValueError as exc:
        print(f"{argv[1]}: {exc}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
