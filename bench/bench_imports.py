"""Import throughput through the Python module, in MB/s of input (best of N).

    python3.12 bench/bench_imports.py [--build-dir build-default] [--repeat R]

from_json on canada.json, citm_catalog.json and twitter.json of the shared
json-bench corpus, beside CPython's json.loads on the same text (which builds
Python objects and writes no text: a yardstick, not the same work), and
from_markdown on the Markdown corpus repeated to about 10 MB.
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


def load_module(build_dir):
    key = "%d.%d%s" % (sys.version_info[0], sys.version_info[1],
                       "t" if sysconfig.get_config_var("Py_GIL_DISABLED") else "")
    module_dir = build_dir / "py" / key
    if not module_dir.is_dir():
        sys.exit(f"no module built for Python {key} in {module_dir}")
    sys.path.insert(0, str(module_dir))
    import qev_lang
    return qev_lang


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
    args = parser.parse_args()
    qev_lang = load_module(pathlib.Path(args.build_dir).resolve())
    print(f"Python {sys.version.split()[0]}, module {qev_lang.__file__}, best of {args.repeat}")
    corpora = corpora_dir()
    if corpora is None:
        sys.exit("shared corpora not found")

    print(f"{'input':<22} {'MB':>6} {'from_json MB/s':>15} {'json.loads MB/s':>16} {'ratio':>7}")
    for name in ("canada", "citm_catalog", "twitter"):
        text = lzma.decompress((corpora / "json-bench" / f"{name}.json.xz").read_bytes()).decode()
        mb = len(text.encode("utf-8")) / 1e6
        ours_s, theirs_s = best_seconds_side_by_side([qev_lang.from_json, json.loads], text, args.repeat)
        ours, theirs = mb / ours_s, mb / theirs_s
        print(f"{name + '.json':<22} {mb:6.2f} {ours:15.1f} {theirs:16.1f} {ours / theirs:6.2f}x")

    folder = corpora / "markdown"
    once = "".join(p.read_text(encoding="utf-8") + "\n" for p in sorted(folder.iterdir())
                   if p.name != "SOURCES.txt")
    md = once * max(1, args.markdown_bytes // len(once.encode("utf-8")) + 1)
    mb = len(md.encode("utf-8")) / 1e6
    rate = mb / best_seconds(qev_lang.from_markdown, md, args.repeat)
    print(f"{'markdown corpus':<22} {mb:6.2f} {'from_markdown':>15} {rate:10.1f} MB/s")


if __name__ == "__main__":
    main()
