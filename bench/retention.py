"""Memory that qev_lang keeps after its calls, and the peak of one call.

    python3.12 bench/retention.py [--build-dir build-default] [--only NAME ...]

Every scenario runs in a fresh child process. "Left" is the resident set
after the calls, once the results are dropped, the garbage collector has run
and glibc has been asked to return its free memory (malloc_trim(0)), minus the
resident set just before the calls (the inputs already built). The scenarios:

- inline:  parse("x " + "#a " * 1_000_000), a line of a million inline tags;
- flow:    parse of one flow line of 400,000 states joined by labelled
           arrows ("s0 --go--> s1 --go--> ...");
- threads: 64 worker threads, all alive at once, that each parse the 5 MiB
           generated document once, then are joined;
- str:     sys.getsizeof of a non-ASCII source (the generated document
           under a heading with U+2713) before and after parse(s)
           (anything the call leaves attached to the caller's str).

Then the peak of one call of each function in a fresh child: the growth of
the peak resident set (VmHWM, reset just before the call) over the resident
set before it, as a multiple of the input's UTF-8 size, and beyond the
returned str (its sys.getsizeof). Last the same peak for parse, fmt, to_json
and build_index on the generated document with its non-ASCII characters
replaced ("flat"), and on that document with every heading one level down
under one new top-level heading and every line indented below it
("wrapped"), so that the whole document is one node.
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

REPO = pathlib.Path(__file__).resolve().parents[1]

COMMON = r"""
import ctypes, gc, sys, threading
sys.path.insert(0, sys.argv[1])
import qev_lang
libc = ctypes.CDLL("libc.so.6")
def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1]) * 1024
untrimmed = 0
def settle():
    global untrimmed
    gc.collect()
    untrimmed = status("VmRSS:")
    libc.malloc_trim(0)
    return status("VmRSS:")
def reset_peak():
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass
def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8")
for fn in (qev_lang.parse, qev_lang.fmt, qev_lang.to_json, qev_lang.build_index,
           qev_lang.from_markdown):
    fn("# warm-up \u00e9\n")
qev_lang.render(qev_lang.parse("# warm-up\n"))
qev_lang.from_json('{"a": 1}')
"""

SCENARIOS = {
    "inline": r"""
text = "x " + "#a " * 1_000_000
base = settle()
out = qev_lang.parse(text)
del out
print(len(text.encode()), settle() - base, untrimmed - base)
""",
    "flow": r"""
text = "flow:\n  " + " --go--> ".join("s%d" % i for i in range(400_000)) + "\n"
base = settle()
out = qev_lang.parse(text)
del out
print(len(text.encode()), settle() - base, untrimmed - base)
""",
    "threads": r"""
text = read(sys.argv[2])
base = settle()
# All 64 are alive at once, as in a pool: each gets a glibc arena of its own.
all_done = threading.Barrier(65)
def work():
    qev_lang.parse(text)
    all_done.wait()
workers = [threading.Thread(target=work) for _ in range(64)]
for t in workers:
    t.start()
all_done.wait()
for t in workers:
    t.join()
del workers
print(64 * len(text.encode()), settle() - base, untrimmed - base)
""",
    "str": r"""
text = "# caf\u00e9 \u2713\n" + read(sys.argv[2])
before = sys.getsizeof(text)
qev_lang.parse(text)
print(len(text.encode()), sys.getsizeof(text) - before, 0)
""",
}

PEAK = r"""
fn = getattr(qev_lang, sys.argv[3])
text = read(sys.argv[2])
base = settle()
reset_peak()
out = fn(text)
peak = max(status("VmHWM:"), base)  # before text.encode() below adds its copy
print(len(text.encode()), peak - base, sys.getsizeof(out))
"""


# The inputs and module lookup of bench_module.py, so both measure the same.
sys.path.insert(0, str(REPO / "bench"))
from bench_module import generated_doc, markdown_doc, module_dir  # noqa: E402


def child(code, mod_dir, path, *extra):
    run = subprocess.run([sys.executable, "-c", COMMON + code, str(mod_dir), str(path), *extra],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(run.stderr)
    return [int(x) for x in run.stdout.split()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=str(REPO / "build-default"))
    parser.add_argument("--module-dir", help="the module to measure (default: from --build-dir)")
    parser.add_argument("--only", nargs="*", help="scenarios or functions to run")
    args = parser.parse_args()
    build_dir = pathlib.Path(args.build_dir).resolve()
    mod_dir = pathlib.Path(args.module_dir).resolve() if args.module_dir else module_dir(build_dir)
    wanted = lambda name: not args.only or name in args.only  # noqa: E731
    print(f"Python {sys.version.split()[0]}, module in {mod_dir}")

    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)

        def save(name, text):
            path = tmp / name
            path.write_bytes(text.encode("utf-8"))
            return path

        doc5 = save("doc5.qev", generated_doc(build_dir, 5 << 20))
        doc10_text = generated_doc(build_dir, 10 << 20)
        doc10 = save("doc10.qev", doc10_text)
        md = markdown_doc()

        print("\nleft resident after the calls (gc + malloc_trim)")
        for name, code in SCENARIOS.items():
            if not wanted(name):
                continue
            size, left, untrimmed = child(code, mod_dir, doc5 if name != "str" else doc10)
            if name == "str":
                print(f"  {name:8} input {size / 1e6:7.1f} MB  {left} bytes more on the caller's str")
            else:
                print(f"  {name:8} input {size / 1e6:7.1f} MB  left {left / 1e6:7.1f} MB"
                      f"  (before malloc_trim {untrimmed / 1e6:7.1f} MB)")

        sys.path.insert(0, str(mod_dir))
        import qev_lang
        inputs = [
            ("parse", doc10), ("fmt", doc10), ("to_json", doc10), ("build_index", doc10),
            ("from_json", save("data.json", qev_lang.to_json(doc10_text))),
        ]
        if md is not None:
            # render reads the syntax tree of the Markdown input (the generated
            # document's tree has records that render does not read back).
            inputs += [("parse", save("md.md", md)), ("fmt", tmp / "md.md"),
                       ("from_markdown", tmp / "md.md"),
                       ("render", save("md.json", qev_lang.parse(md)))]
        print("\npeak of one call (VmHWM growth)")
        for fn, path in inputs:
            if not wanted(fn):
                continue
            size, grow, out = child(PEAK, mod_dir, path, fn)
            print(f"  {fn:13} {path.name:9} input {size / 1e6:6.1f} MB  peak +{grow / 1e6:7.1f} MB"
                  f" = {grow / size:4.1f}x input = str out ({out / 1e6:6.1f} MB)"
                  f" + {(grow - out) / size:5.1f}x input")

        flat = save("flat.qev", ascii_doc(doc10_text))
        wrap = save("wrapped.qev", wrapped(ascii_doc(doc10_text)))
        print("\npeak beyond the result, ASCII document (flat / wrapped under one heading)")
        for fn in ("parse", "fmt", "to_json", "build_index"):
            if not wanted(fn):
                continue
            row = []
            for path in (flat, wrap):
                size, grow, out = child(PEAK, mod_dir, path, fn)
                row.append(f"{(grow - out) / size:5.2f}x")
            print(f"  {fn:13} {row[0]} / {row[1]} input")


def ascii_doc(text):
    return text.encode("ascii", "replace").decode("ascii")


def wrapped(text):
    """Every heading one level down and every line two blanks deeper, under
    one new top-level heading: a heading's block is the lines indented below
    it, so only then is the whole document that heading's one node."""
    lines = text.splitlines(keepends=True)
    return "# Everything\n" + "".join(
        ("  #" + l if l.startswith("#") else "  " + l) if l.strip() else l for l in lines)


if __name__ == "__main__":
    main()
