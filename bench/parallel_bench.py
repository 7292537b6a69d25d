"""qev_lang.parse over many documents with 1, 2, 4 and 8 worker processes.

    python bench/parallel_bench.py [--build-dir build-default] [--repeat N] [--workers 1,2,4,8]

Every call holds the interpreter lock, so threads add no throughput; worker
processes do. Two sets of documents, each written to a folder of files that
the workers read, parse and measure (only a length travels back):

- the Markdown files of the test corpora beside the checkout
  (../shared/corpora/markdown, or $QEV_CORPORA_DIR/markdown), joined,
  repeated four times and cut into documents of about 4 KB at line breaks
  (skipped, saying where it looked, when the corpus is absent);
- the generated benchmark document (10 MiB) cut into its sections, one
  document per top-level "# Release" heading. Its generator is
  build-default/qev_gen_doc when that exists; otherwise the script compiles
  it (bench/gen_doc_main.cpp, one file) with `c++` into a temporary folder.

For each count of workers: a ProcessPoolExecutor whose workers have already
imported the module, then the best of N passes over all the documents, as
documents per second and as speed-up over one worker. The module is the
installed one (run with the venv's python), or the one built for this
interpreter in --build-dir with --from-build. The machine's load average is
printed first: on a shared machine the larger counts compete with it.
"""

import argparse
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import sysconfig
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parents[1]


def parse_file(path):
    import qev_lang
    with open(path, encoding="utf-8", newline="") as f:
        return len(qev_lang.parse(f.read()))


def warm_up(_):
    import qev_lang
    qev_lang.parse("# warm-up")
    return os.getpid()


def corpora_dir():
    env = os.environ.get("QEV_CORPORA_DIR")
    return pathlib.Path(env) if env else REPO.parent / "shared" / "corpora"


def markdown_documents(size=4096):
    folder = corpora_dir() / "markdown"
    if not folder.is_dir():
        return None, f"no Markdown corpus at {folder} (set QEV_CORPORA_DIR)"
    files = sorted(p for p in folder.iterdir()
                   if p.suffix == ".md" or (p.suffix == ".txt" and p.name != "SOURCES.txt"))
    text = "".join(p.read_bytes().decode("utf-8") + "\n" for p in files) * 4
    docs, current, length = [], [], 0
    for line in text.splitlines(keepends=True):
        current.append(line)
        length += len(line)
        if length >= size:
            docs.append("".join(current))
            current, length = [], 0
    if current:
        docs.append("".join(current))
    return docs, None


def generated_documents(build_dir, tmp, size=10 << 20):
    gen = build_dir / "qev_gen_doc"
    if not gen.is_file():
        gen = pathlib.Path(tmp) / "qev_gen_doc"
        compile_ = ["c++", "-std=c++20", "-O2", "-o", str(gen), str(REPO / "bench" / "gen_doc_main.cpp")]
        try:
            subprocess.run(compile_, check=True, capture_output=True, text=True)
        except (OSError, subprocess.CalledProcessError) as exc:
            detail = getattr(exc, "stderr", None) or exc
            return None, f"could not compile the generator ({' '.join(compile_)}): {detail}"
    text = subprocess.run([str(gen), str(size)], check=True, capture_output=True).stdout.decode()
    parts = text.split("\n# Release ")
    return [parts[0] + "\n"] + ["# Release " + part + "\n" for part in parts[1:]], None


def write_folder(folder, docs):
    paths = []
    for i, doc in enumerate(docs):
        path = folder / f"{i:05d}.qev"
        path.write_text(doc, encoding="utf-8", newline="")
        paths.append(str(path))
    return paths


def best_pass(pool, paths, workers, repeat):
    chunk = max(1, len(paths) // (workers * 8))
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        total = sum(pool.map(parse_file, paths, chunksize=chunk))
        best = min(best, time.perf_counter() - start)
    return best, total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=str(REPO / "build-default"),
                        help="where qev_gen_doc is (and the module, with --from-build)")
    parser.add_argument("--from-build", action="store_true",
                        help="use the module built in --build-dir instead of the installed one")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--workers", default="1,2,4,8")
    args = parser.parse_args()
    build_dir = pathlib.Path(args.build_dir).resolve()
    if args.from_build:
        key = "%d.%d%s" % (*sys.version_info[:2],
                           "t" if sysconfig.get_config_var("Py_GIL_DISABLED") else "")
        # The workers inherit the path through the environment.
        os.environ["PYTHONPATH"] = os.pathsep.join(
            filter(None, [str(build_dir / "py" / key), os.environ.get("PYTHONPATH")]))
        sys.path.insert(0, str(build_dir / "py" / key))
    import qev_lang
    counts = [int(n) for n in args.workers.split(",")]
    print(f"Python {sys.version.split()[0]}, module {qev_lang.__file__}")
    print(f"{len(os.sched_getaffinity(0))} CPUs to run on, load average "
          f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}, best of {args.repeat}")

    with tempfile.TemporaryDirectory(prefix="qev-parallel-") as tmp:
        sets = [("Markdown corpus x4", markdown_documents()),
                ("generated document", generated_documents(build_dir, tmp))]
        for label, (docs, why) in sets:
            if docs is None:
                print(f"\n[{label}] skipped: {why}")
                continue
            folder = pathlib.Path(tmp) / label.split()[0]
            folder.mkdir()
            paths = write_folder(folder, docs)
            size = sum(len(d.encode("utf-8")) for d in docs)
            print(f"\n[{label}] {len(docs)} documents, {size / 1e6:.1f} MB, "
                  f"{size / len(docs) / 1e3:.1f} KB each")
            print(f"  {'processes':>9}  {'docs/s':>9}  {'MB/s':>7}  {'speed-up':>8}")
            base = None
            for workers in counts:
                with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
                    # Every worker started and the module imported before timing.
                    list(pool.map(warm_up, range(workers * 4)))
                    seconds, _ = best_pass(pool, paths, workers, args.repeat)
                rate = len(docs) / seconds
                base = base or rate
                print(f"  {workers:>9}  {rate:>9.0f}  {size / 1e6 / seconds:>7.1f}  "
                      f"{rate / base:>7.2f}x")


if __name__ == "__main__":
    main()
