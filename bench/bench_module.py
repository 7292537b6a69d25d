"""qev_lang.parse end to end beside md4c, and the peak memory of one parse.

    python3.12 bench/bench_module.py [--build-dir build-default] [--repeat N] [--no-cpp]

Inputs: the generated document of qev_gen_doc (10 MiB, the text of the C++
benchmark) and the Markdown files of the shared corpora joined and repeated
four times (skipped when absent). Every time is the best of N runs, and every
ratio is taken within this one run:

- `qev_lang.parse` (source str in, JSON str out), `qev_lang.fmt`, and
  `qev_lang.render` of the parse result (where render reads it back), against
  md4c's md_html measured by qev_bench (Md4cHtml_*), as throughput ratios of
  the source; render also beside CPython's json.loads of the same JSON;
- the C++ figures of qev_bench: parse only against md4c's md_parse with empty
  callbacks, and the heap allocations per input MB (skip with --no-cpp);
- the peak memory of one `qev_lang.parse`, and of one `qev_lang.render` of
  its result, each in a fresh child process: the growth of the peak RSS over
  the RSS just before the call, against the input size (the source for
  parse, the JSON for render) and beyond the returned str (its
  sys.getsizeof). The peak is the process's VmHWM, reset just before the
  call (not ru_maxrss, which a child inherits from the process that forked
  it).
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import sysconfig
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parents[1]


def module_dir(build_dir):
    key = "%d.%d%s" % (sys.version_info[0], sys.version_info[1],
                       "t" if sysconfig.get_config_var("Py_GIL_DISABLED") else "")
    path = build_dir / "py" / key
    if not path.is_dir():
        sys.exit(f"no module built for Python {key} in {path}")
    return path


def generated_doc(build_dir, size):
    gen = build_dir / "qev_gen_doc"
    if not gen.is_file():
        sys.exit(f"{gen} not found (build the default preset first)")
    return subprocess.run([str(gen), str(size)], check=True, capture_output=True).stdout.decode()


def corpora_dir():
    env = os.environ.get("QEV_CORPORA_DIR")
    return pathlib.Path(env) if env else REPO.parent / "shared" / "corpora"


def markdown_doc():
    folder = corpora_dir() / "markdown"
    if not folder.is_dir():
        return None
    files = sorted(p for p in folder.iterdir()
                   if p.suffix == ".md" or (p.suffix == ".txt" and p.name != "SOURCES.txt"))
    # Byte-exact like the C++ benchmark: no newline translation.
    one = "".join(p.read_bytes().decode("utf-8") + "\n" for p in files)
    return one * 4


def best_time(fn, text, repeat):
    out = fn(text)  # warm-up
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        out = fn(text)
        best = min(best, time.perf_counter() - start)
    return best, out


def cpp_figures(build_dir, repeat, with_cpp, exe_name="qev_bench", flt=None):
    """Best real time (s) and counters of each benchmark of a C++ benchmark
    binary (qev_bench unless named)."""
    exe = build_dir / exe_name
    if not exe.is_file():
        return {}
    if flt is None:
        flt = ".*" if with_cpp else "Md4cHtml.*"
    run = subprocess.run([str(exe), f"--benchmark_filter={flt}",
                          f"--benchmark_repetitions={repeat}", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True)
    figures = {}
    # A filter that matches nothing (a peer the build was made without)
    # prints no JSON.
    if not run.stdout.strip():
        return figures
    for b in json.loads(run.stdout)["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b["run_name"].removeprefix("BM_")
        seconds = b["real_time"] * {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
        prev = figures.get(name)
        if prev is None or seconds < prev["s"]:
            figures[name] = {"s": seconds, **{k: v for k, v in b.items()
                                              if k in ("allocs_per_MB", "tree_x_input",
                                                       "json_bytes", "html_bytes",
                                                       "bytes_per_second")}}
    return figures


PEAK_CHILD = r"""
import sys
sys.path.insert(0, sys.argv[1])
import qev_lang
fn = getattr(qev_lang, sys.argv[3])
def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1]) * 1024
with open(sys.argv[2], "rb") as f:
    text = f.read().decode("utf-8")
qev_lang.render(qev_lang.parse("warm-up"))
base = status("VmRSS:")
try:  # restart the high-water mark here; VmHWM then holds the call's peak
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
except OSError:
    pass
out = fn(text)
print(base, max(status("VmHWM:"), base), sys.getsizeof(out))
"""


def peak_memory(mod_dir, text, fn="parse"):
    """Growth of the peak RSS during one call of qev_lang.<fn>(text), and the
    size of the str it returns."""
    with tempfile.NamedTemporaryFile(suffix=".txt") as f:
        f.write(text.encode("utf-8"))
        f.flush()
        run = subprocess.run([sys.executable, "-c", PEAK_CHILD, str(mod_dir), f.name, fn],
                             check=True, capture_output=True, text=True)
    base, peak, out_size = map(int, run.stdout.split())
    return peak - base, out_size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=str(REPO / "build-default"))
    parser.add_argument("--module-dir", help="the module to measure (default: from --build-dir)")
    parser.add_argument("--bytes", type=int, default=10 << 20)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--no-cpp", action="store_true",
                        help="run only md_html from qev_bench, not the C++ parse figures")
    args = parser.parse_args()
    build_dir = pathlib.Path(args.build_dir).resolve()
    mod_dir = pathlib.Path(args.module_dir).resolve() if args.module_dir else module_dir(build_dir)
    sys.path.insert(0, str(mod_dir))
    import qev_lang
    print(f"Python {sys.version.split()[0]}, module {qev_lang.__file__}, best of {args.repeat}")

    docs = [("Generated", generated_doc(build_dir, args.bytes)), ("Markdown", markdown_doc())]
    cpp = cpp_figures(build_dir, args.repeat, not args.no_cpp)
    rapid_dom = cpp_figures(build_dir, args.repeat, True, "qev_json_bench",
                            "Read_RapidJsonDom/1") if not args.no_cpp else {}

    for label, text in docs:
        if text is None:
            print(f"\n[{label}] skipped: corpus not found")
            continue
        size = len(text.encode("utf-8"))
        t, out = best_time(qev_lang.parse, text, args.repeat)
        print(f"\n[{label}] input {size / 1e6:.2f} MB")
        print(f"  qev_lang.parse           {t * 1e3:8.1f} ms  {size / 1e6 / t:8.1f} MB/s"
              f"  (JSON out {len(out) / 1e6:.1f} MB)")
        html = cpp.get(f"Md4cHtml_{label}")
        if html:
            print(f"  md4c md_html (C++)       {html['s'] * 1e3:8.1f} ms  "
                  f"{size / 1e6 / html['s']:8.1f} MB/s  -> parse end to end = "
                  f"{html['s'] / t:.2f}x md_html")
        # fmt on the same input, and render of its syntax tree (as throughput
        # of the .qev source, so that its ratio reads like the others).
        others = [("fmt", qev_lang.fmt, text)]
        try:
            qev_lang.render(out)
            others.append(("render", qev_lang.render, out))
        except ValueError as e:
            print(f"  qev_lang.render          skipped: {e}")
        for name, fn, arg in others:
            t_other, _ = best_time(fn, arg, args.repeat)
            line = f"  qev_lang.{name:15} {t_other * 1e3:8.1f} ms  {size / 1e6 / t_other:8.1f} MB/s"
            if html:
                line += f"  -> {html['s'] / t_other:.2f}x md_html"
            print(line)
            if name == "render":
                # json.loads of the same JSON builds only generic objects.
                t_loads, _ = best_time(json.loads, arg, args.repeat)
                print(f"  json.loads of that JSON  {t_loads * 1e3:8.1f} ms  -> render = "
                      f"{t_loads / t_other:.2f}x json.loads")
                # RapidJSON's DOM parse of the Markdown corpus's JSON in C++
                # (qev_json_bench; the same tree, written by its own writer),
                # as throughput of the JSON bytes.
                rapid = rapid_dom.get("Read_RapidJsonDom/1") if label == "Markdown" else None
                if rapid and "bytes_per_second" in rapid:
                    ours = len(arg.encode("utf-8")) / t_other
                    print(f"  RapidJSON DOM (C++)      {rapid['bytes_per_second'] / 1e6:8.1f} MB/s"
                          f" of JSON -> render = {ours / rapid['bytes_per_second']:.2f}x")
        qev, md = cpp.get(f"Parse_{label}"), cpp.get(f"Md4cParse_{label}")
        if qev:
            line = f"  C++ parse only           {qev['s'] * 1e3:8.1f} ms  {size / 1e6 / qev['s']:8.1f} MB/s"
            if md:
                line += f"  -> {md['s'] / qev['s']:.2f}x md_parse ({md['s'] * 1e3:.1f} ms)"
            print(line)
            print(f"  heap allocations         {qev.get('allocs_per_MB', float('nan')):8.0f} per input MB")
            if "tree_x_input" in qev:
                print(f"  tree (arena bytes)       {qev['tree_x_input']:8.1f}x input")
        grow, out_size = peak_memory(mod_dir, text)
        print(f"  peak memory of one parse {grow / 1e6:8.1f} MB = {grow / size:.1f}x input"
              f" = str out + {(grow - out_size) / size:.1f}x input (target: str out + 5x input)")
        if len(others) > 1:
            json_size = len(out.encode("utf-8"))
            grow, out_size = peak_memory(mod_dir, out, "render")
            print(f"  peak of one render       {grow / 1e6:8.1f} MB = str out + "
                  f"{(grow - out_size) / json_size:.2f}x its JSON input ({json_size / 1e6:.1f} MB)"
                  f" (target: str out + 1x input)")


if __name__ == "__main__":
    main()
