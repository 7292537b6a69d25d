"""qev_lang.parse throughput through the Python module, in MB/s of source.

    python3.12 bench/bench_module.py [--build-dir build-default] [--bytes N] [--repeat R]

Uses the module built for the running interpreter (BUILD/py/<version>) and the
generated document of qev_gen_doc (the same text as the C++ benchmark), plus
the Markdown files of the shared corpora when present.
"""

import argparse
import os
import pathlib
import subprocess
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


def generated_doc(build_dir, size):
    gen = build_dir / "qev_gen_doc"
    if not gen.is_file():
        sys.exit(f"{gen} not found (build the default preset first)")
    return subprocess.run([str(gen), str(size)], check=True, capture_output=True).stdout.decode()


def markdown_doc():
    candidates = [os.environ.get("QEV_CORPORA_DIR"), REPO.parent / "shared" / "corpora",
                  "/work/shared/corpora"]
    for candidate in candidates:
        if candidate and (pathlib.Path(candidate) / "markdown").is_dir():
            folder = pathlib.Path(candidate) / "markdown"
            files = sorted(p for p in folder.iterdir()
                           if p.suffix == ".md" or (p.suffix == ".txt" and p.name != "SOURCES.txt"))
            return "".join(p.read_text(encoding="utf-8") + "\n" for p in files)
    return None


def measure(label, fn, text, repeat):
    size = len(text.encode("utf-8"))
    fn(text)  # warm-up
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        out = fn(text)
        best = min(best, time.perf_counter() - start)
    print(f"{label:<28} {size / 1e6:8.2f} MB in {best * 1e3:8.1f} ms  "
          f"-> {size / 1e6 / best:8.1f} MB/s  (JSON out {len(out) / 1e6:.1f} MB)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=str(REPO / "build-default"))
    parser.add_argument("--bytes", type=int, default=10 << 20)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    build_dir = pathlib.Path(args.build_dir).resolve()
    qev_lang = load_module(build_dir)
    print(f"Python {sys.version.split()[0]}, module {qev_lang.__file__}")
    measure("parse (generated)", qev_lang.parse, generated_doc(build_dir, args.bytes), args.repeat)
    md = markdown_doc()
    if md is None:
        print("parse (markdown corpus)      skipped: corpus not found")
    else:
        measure("parse (markdown corpus)", qev_lang.parse, md, args.repeat)


if __name__ == "__main__":
    main()
