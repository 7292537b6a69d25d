"""Import throughput through the Python module, in MB/s of input (best of N).

    python3.12 bench/bench_imports.py [--build-dir build-default] [--repeat R]
                                      [--before OTHER_BUILD_DIR]

from_json on canada.json, citm_catalog.json and twitter.json of the shared
json-bench corpus, beside CPython's json.loads on the same text (which builds
Python objects and writes no text: a yardstick, not the same work), and
from_markdown on the Markdown corpus repeated to about 10 MB.

--before loads the module of another build as well (say, of the commit before
a change) and times both in this one process, taking turns: the columns
"before MB/s" and "speed-up" compare them, and every output is checked to be
the same text.
"""

import argparse
import json
import lzma
import os
import pathlib
import sys
import sysconfig
import time

REPO = pathlib.Path(__file__).resolve().parents[1]


def module_dir(build_dir):
    key = "%d.%d%s" % (sys.version_info[0], sys.version_info[1],
                       "t" if sysconfig.get_config_var("Py_GIL_DISABLED") else "")
    folder = build_dir / "py" / key
    if not folder.is_dir():
        sys.exit(f"no module built for Python {key} in {folder}")
    return folder


def load_module(build_dir):
    sys.path.insert(0, str(module_dir(build_dir)))
    import qev_lang
    return qev_lang


def load_other_module(build_dir):
    """The module of another build, as a second module in this process (its
    init function is found from the name's last part)."""
    import importlib.machinery
    import importlib.util
    suffix = importlib.machinery.EXTENSION_SUFFIXES[0]
    path = module_dir(build_dir) / ("qev_lang" + suffix)
    if not path.is_file():
        sys.exit(f"no module {path}")
    loader = importlib.machinery.ExtensionFileLoader("before.qev_lang", str(path))
    spec = importlib.util.spec_from_file_location("before.qev_lang", str(path), loader=loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def corpora_dir():
    """$QEV_CORPORA_DIR, else ../shared/corpora beside the checkout; None when absent."""
    env = os.environ.get("QEV_CORPORA_DIR")
    path = pathlib.Path(env) if env else REPO.parent / "shared" / "corpora"
    return path if path.is_dir() else None


def best_seconds(fn, text, repeat):
    return best_seconds_side_by_side([fn], text, repeat)[0]


def best_seconds_side_by_side(fns, text, repeat):
    """Best time of each function, the calls taking turns so that a busy
    moment of a shared machine falls on both sides alike."""
    for fn in fns:
        fn(text)  # warm-up
    best = [float("inf")] * len(fns)
    for _ in range(repeat):
        for k, fn in enumerate(fns):
            start = time.perf_counter()
            fn(text)
            best[k] = min(best[k], time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=str(REPO / "build-default"))
    parser.add_argument("--repeat", type=int, default=10)
    parser.add_argument("--markdown-bytes", type=int, default=10 << 20)
    parser.add_argument("--before", help="another build directory whose module to time beside")
    args = parser.parse_args()
    qev_lang = load_module(pathlib.Path(args.build_dir).resolve())
    before = load_other_module(pathlib.Path(args.before).resolve()) if args.before else None
    print(f"Python {sys.version.split()[0]}, module {qev_lang.__file__}, best of {args.repeat}")
    if before:
        print(f"before: {before.__file__}")
    corpora = corpora_dir()
    if corpora is None:
        sys.exit("shared corpora not found")

    head = f"{'input':<22} {'MB':>6} {'from_json MB/s':>15} {'json.loads MB/s':>16} {'ratio':>7}"
    if before:
        head += f" {'before MB/s':>12} {'speed-up':>9}"
    print(head)
    for name in ("canada", "citm_catalog", "twitter"):
        text = lzma.decompress((corpora / "json-bench" / f"{name}.json.xz").read_bytes()).decode()
        mb = len(text.encode("utf-8")) / 1e6
        fns = [qev_lang.from_json, json.loads]
        if before:
            if before.from_json(text) != qev_lang.from_json(text):
                sys.exit(f"{name}.json: the two modules' texts differ")
            fns.append(before.from_json)
        seconds = best_seconds_side_by_side(fns, text, args.repeat)
        ours, theirs = mb / seconds[0], mb / seconds[1]
        line = f"{name + '.json':<22} {mb:6.2f} {ours:15.1f} {theirs:16.1f} {ours / theirs:6.2f}x"
        if before:
            then = mb / seconds[2]
            line += f" {then:12.1f} {ours / then:8.2f}x"
        print(line)

    folder = corpora / "markdown"
    once = "".join(p.read_text(encoding="utf-8") + "\n" for p in sorted(folder.iterdir())
                   if p.name != "SOURCES.txt")
    md = once * max(1, args.markdown_bytes // len(once.encode("utf-8")) + 1)
    mb = len(md.encode("utf-8")) / 1e6
    rate = mb / best_seconds(qev_lang.from_markdown, md, args.repeat)
    print(f"{'markdown corpus':<22} {mb:6.2f} {'from_markdown':>15} {rate:10.1f} MB/s")


if __name__ == "__main__":
    main()
