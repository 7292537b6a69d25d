#!/usr/bin/env python3
"""Checks that the library's includes point one way.

The parts of src/qev and the module are listed below from the ground up.
A file may include files of its own part and of the parts below it, never
one of a part above; and no header is part of an include cycle. Run from
anywhere: python3 scripts/check_layers.py [checkout]. Exits 1 and names each
include that breaks the order.
"""
import fnmatch
import os
import re
import sys

# From the ground floor up. A part is a list of path patterns relative to
# src/ (module/ for the CPython boundary); a file belongs to the first part
# whose pattern matches it.
PARTS = [
    # Leaves: the workspace is the per-thread budget and its spare mappings;
    # the holders of kept memory report to it.
    ("result", ["qev/result.hpp"]),
    ("unicode", ["qev/unicode/*"]),
    ("workspace", ["qev/workspace.*"]),
    # Memory: mappings, the own stack, the arena, the output buffer.
    ("mapping", ["qev/mapping.*"]),
    ("stack", ["qev/stack.*"]),
    ("arena", ["qev/arena.*"]),
    ("out_buffer", ["qev/out_buffer.*"]),
    ("transcode", ["qev/transcode.*"]),
    # The tree and its descriptions.
    ("containers", ["qev/containers.hpp"]),
    ("records", ["qev/records.hpp"]),
    ("kinds", ["qev/kinds.hpp"]),
    ("types", ["qev/types.hpp", "qev/node_sink.hpp"]),
    ("describe", ["qev/describe.hpp"]),
    ("ownership", ["qev/ownership.*"]),
    ("children", ["qev/children.hpp"]),
    # Text helpers, and the parser's text rules that the formatter shares.
    ("text", ["qev/text/*"]),
    ("parse rules", ["qev/parse/scan.hpp", "qev/parse/text_rules.hpp"]),
    ("json", ["qev/json/*"]),
    # The parser, then the two writers of .qev text, which read what they
    # write back through it where a value holds the marks of its own line.
    ("parse", ["qev/parse/*"]),
    ("render", ["qev/render/*"]),
    ("format", ["qev/format/*"]),
    # What the readers and writers serve.
    ("convert", ["qev/convert/*"]),
    ("index", ["qev/index/*"]),
    ("library root", ["qev/lib.*"]),
    ("module", ["module/*"]),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def part_of(path):
    for level, (name, patterns) in enumerate(PARTS):
        if any(fnmatch.fnmatch(path, p) for p in patterns):
            return level, name
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files = {}
    for top, rel_to in (("src/qev", "src"), ("module", ".")):
        for d, _, names in os.walk(os.path.join(root, top)):
            for n in names:
                if n.endswith((".hpp", ".cpp", ".inc")):
                    full = os.path.join(d, n)
                    files[os.path.relpath(full, os.path.join(root, rel_to))] = full

    problems = []
    graph = {}
    for path, full in sorted(files.items()):
        with open(full, encoding="utf-8") as f:
            text = f.read()
        mine = part_of(path)
        if mine is None:
            problems.append(f"{path}: in no part (add it to PARTS)")
            continue
        graph[path] = []
        for inc in INCLUDE.findall(text):
            if inc not in files:
                # Relative to the including file (generated tables).
                near = os.path.normpath(os.path.join(os.path.dirname(path), inc))
                if near in files:
                    inc = near
                else:
                    problems.append(f"{path}: includes {inc}, which is not in the tree")
                    continue
            graph[path].append(inc)
            theirs = part_of(inc)
            if theirs is not None and theirs[0] > mine[0]:
                problems.append(f"{path} ({mine[1]}) includes {inc} ({theirs[1]}), a part above it")

    # Include cycles among headers (a .cpp file is never included).
    state = {}

    def visit(node, stack):
        state[node] = 1
        stack.append(node)
        for nxt in graph.get(node, []):
            if state.get(nxt) == 1:
                problems.append("include cycle: " + " -> ".join(stack[stack.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, stack)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node, [])

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
