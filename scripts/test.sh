#!/usr/bin/env bash
# Builds and runs every test. First installs the Debian packages that the
# machine lacks (scripts/deps.sh), then runs three independent lines of work
# side by side, each a sequence of steps:
#   default  `default` preset (Release): build; all its ctest tests (the C++
#            tests, the Python suite against the build tree's module under
#            every CPython >= 3.12 found, the export checks); then, for every
#            such CPython, a wheel through the build backend, installed into a
#            fresh venv, and the Python suite against the installed module;
#   asan     `asan` preset (ASan + UBSan): build; the C++ tests;
#   fuzz     `fuzz` preset (clang + libFuzzer): build; each fuzz target over
#            its seed corpus once; then the four targets fuzzing at once for
#            QEV_FUZZ_SECONDS each.
# A line stops at its first failing step; the others go on. Each step's
# output goes to <build prefix>logs/<step>.log; the console shows when each
# step starts and ends, the log of a failed step, and libFuzzer's closing
# statistics. Ends with one line counting every test, "N passed, N failed,
# N skipped" (each GoogleTest case, each Python test method and each fuzzing
# run counts once, per build and per interpreter), and exits non-zero when
# anything failed.
#   QEV_BUILD_PREFIX   build directory prefix (default "build-")
#   QEV_FUZZ_SECONDS   length of each fuzzing run (default 30; 0 skips them)
#   QEV_JOBS           parallel jobs of each build and of each ctest run
#                      (default: the CPUs this process may run on). The three
#                      lines run at once and the four fuzzers side by side, so
#                      the whole run uses more than QEV_JOBS CPUs; to hold all
#                      of it to N CPUs, bind it: `taskset -c 0-3 scripts/test.sh`
#                      (every process inherits the binding, and the default
#                      QEV_JOBS follows it)
#   QEV_CORPORA_DIR    the shared test corpora (default: ../shared/corpora
#                      beside the checkout); QEV_REQUIRE_CORPORA=1 turns a
#                      missing corpus into a failure instead of a skip
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"

prefix="${QEV_BUILD_PREFIX:-build-}"
jobs="${QEV_JOBS:-$(nproc)}"
fuzz_seconds="${QEV_FUZZ_SECONDS:-30}"
logs="$root/${prefix}logs"

if ! bash scripts/deps.sh; then
    echo "test.sh: 0 passed, 1 failed, 0 skipped (scripts/deps.sh failed)"
    exit 1
fi
rm -rf "$logs"
mkdir -p "$logs"

say() { printf '=== [%4ds] %s\n' "$SECONDS" "$*"; }

# The test corpora (third-party data: JSON and Markdown files, number
# tables, naughty strings) are not in the repository. Without them the tests
# that read them skip; say so now, and count them at the end.
corpora="${QEV_CORPORA_DIR:-$(cd "$root/.." && pwd)/shared/corpora}"
if [[ ! -d "$corpora" ]]; then
    say "no test corpora at $corpora (set QEV_CORPORA_DIR): the tests that read them will be skipped"
fi

# Runs step $1 (a name; its log is $logs/$1.log) as the command that
# follows, and reports its end. On failure the log's last lines are shown.
run_step() {
    local name="$1" rc
    shift
    say "$name: started"
    "$@" >"$logs/$name.log" 2>&1
    rc=$?
    if (( rc == 0 )); then
        say "$name: done"
    else
        say "$name: FAILED (exit $rc); the end of $logs/$name.log:"
        tail -n 60 "$logs/$name.log" | sed 's/^/    /'
        # A step that failed before it counted any test counts as one failure.
        [[ -f "$logs/$name.counts" ]] || echo "0 1 0" >"$logs/$name.counts"
    fi
    return "$rc"
}

build() {
    local preset="$1"
    cmake --preset "$preset" -B "$prefix$preset" && cmake --build "$prefix$preset" -j "$jobs"
}

# Runs ctest in build dir $1 and writes its counts to $logs/$2.counts. A
# Python suite counts as its test methods (from the summary file it writes).
run_ctest() {
    local dir junit rc=0 counts
    dir="$(cd "$1" && pwd)"  # ctest reads a relative --output-junit from the build dir
    junit="$dir/ctest-junit.xml"
    rm -f "$junit" "$dir"/python-*.summary
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --output-junit "$junit" || rc=1
    counts="$(python3 - "$junit" "$dir" <<'PY'
import pathlib, sys, xml.etree.ElementTree as ET
junit, build = sys.argv[1], pathlib.Path(sys.argv[2])
passed = failed = skipped = 0
for case in ET.parse(junit).getroot().iter("testcase"):
    name, status = case.get("name"), case.get("status")
    summary = build / f"{name}.summary"
    if name.startswith("python-") and summary.is_file():
        p, f, s = map(int, summary.read_text().split())
        passed, failed, skipped = passed + p, failed + f, skipped + s
    elif status == "run":
        passed += 1
    elif status in ("notrun", "disabled") and case.find("skipped") is not None:
        skipped += 1
    else:
        failed += 1
print(passed, failed, skipped)
PY
)" || { echo "could not read the test results of $dir"; return 1; }
    echo "$counts" >"$logs/$2.counts"
    read -r p f s <<<"$counts"
    (( rc == 0 && f == 0 && p > 0 ))
}

# The wheel of the CPython of version key $1 (interpreter $2), built by the
# build backend through pip from the default build, installed into a fresh
# venv; then the Python suite against the installed module.
installed_suite() {
    local key="$1" python="$2"
    local venv="$root/${prefix}venv/$key" wheels="$root/${prefix}wheels/$key"
    rm -rf "$venv" "$wheels"
    "$python" -m venv "$venv" || return 1
    # Offline, with build isolation, as a user's `pip install .` runs. The
    # backend reuses the default build, which already holds this module.
    "$venv/bin/python" -m pip wheel --no-index --no-deps -w "$wheels" \
        --config-settings "build-dir=$root/${prefix}default" . || return 1
    "$venv/bin/python" -m pip install --no-index "$wheels"/qev_lang-*.whl || return 1
    local site
    site="$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')"
    # From /: neither the checkout nor the build tree is on the path.
    (cd / && env -u PYTHONPATH QEV_LANG_DIR="$site" QEV_LANG_INSTALLED=1 \
        QEV_LANG_FAULT_DIR="$root/${prefix}default/py-fault/$key" \
        QEV_TEST_SUMMARY="$logs/installed-$key.counts" PYTHONDONTWRITEBYTECODE=1 \
        "$venv/bin/python" -X faulthandler "$root/tests/python/run.py")
}

line_default() {
    run_step default-build build default || return 1
    run_step default-tests run_ctest "${prefix}default" default-tests || return 1
    local key python pids=() rc=0
    while IFS=$'\t' read -r key python; do
        run_step "installed-$key" installed_suite "$key" "$python" &
        pids+=($!)
    done <"${prefix}default/py/pythons.txt"
    for pid in "${pids[@]}"; do wait "$pid" || rc=1; done
    return "$rc"
}

line_asan() {
    run_step asan-build build asan || return 1
    ASAN_OPTIONS="detect_stack_use_after_return=1:strict_string_checks=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        run_step asan-tests run_ctest "${prefix}asan" asan-tests
}

# Fuzzes target $1 from its seed folder $2 for $fuzz_seconds; a crash or a
# sanitizer report fails. Inputs that break the fmt or render property are
# counted in the log ("fmt property:", "render property:" lines) and shown on
# the console, not failed: the writers do not yet hold them for every input
# that exploring finds, while
# the seed corpora (the fuzz-corpora step) and the unit tests hold it always.
fuzz_run() {
    local target="$1" seeds="$2" work="fuzz/corpus-work/$1"
    mkdir -p "$work"
    # -max_len lets generated inputs grow to the size of the deepest nesting
    # the parser and readers accept.
    QEV_FMT_PROPERTY=report QEV_RENDER_PROPERTY=report "${prefix}fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=30 \
        -max_len=131072 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="${prefix}fuzz/" "$work" "$seeds"
}

line_fuzz() {
    run_step fuzz-build build fuzz || return 1
    run_step fuzz-corpora run_ctest "${prefix}fuzz" fuzz-corpora || return 1
    (( fuzz_seconds > 0 )) || return 0
    local pair target pids=() rc=0
    for pair in parse_fuzz:corpus json_read_fuzz:corpus-json \
                import_json_fuzz:corpus-import-json import_markdown_fuzz:corpus-import-md; do
        target="${pair%%:*}"
        (
            if run_step "fuzz-$target" fuzz_run "$target" "fuzz/${pair#*:}"; then
                echo "1 0 0" >"$logs/fuzz-$target.counts"
            else
                echo "0 1 0" >"$logs/fuzz-$target.counts"
                exit 1
            fi
        ) &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || rc=1; done
    # libFuzzer's closing statistics of each run, "#RUNS DONE cov: EDGES ft:
    # FEATURES corp: INPUTS/SIZE ...", shown as runs, coverage and corpus (its
    # full output stays in the log).
    local line
    for pair in parse_fuzz json_read_fuzz import_json_fuzz import_markdown_fuzz; do
        line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$logs/fuzz-$pair.log" | tail -n 1 |
            sed -E 's/^#([0-9]+)[[:space:]]+DONE[[:space:]]+cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)\/([^ ]+).*/\1 runs, coverage \2 edges (\3 features), corpus \4 inputs (\5)/')"
        echo "    $pair: ${line:-no closing statistics; see $logs/fuzz-$pair.log}"
    done
    local broken
    broken="$(grep -c '^fmt property:' "$logs/fuzz-parse_fuzz.log" || true)"
    echo "    parse_fuzz: ${broken:-0} inputs broke the fmt property (reported in its log, not failed)"
    broken="$(grep -c '^render property:' "$logs/fuzz-parse_fuzz.log" || true)"
    echo "    parse_fuzz: ${broken:-0} inputs broke the render property (reported in its log, not failed)"
    return "$rc"
}

line_default & default_pid=$!
line_asan & asan_pid=$!
line_fuzz & fuzz_pid=$!
status=0
for pid in "$default_pid" "$asan_pid" "$fuzz_pid"; do
    wait "$pid" || status=1
done

passed=0 failed=0 skipped=0
for counts in "$logs"/*.counts; do
    [[ -f "$counts" ]] || continue
    read -r p f s <"$counts"
    passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
done
(( failed == 0 && passed > 0 )) || status=1
(( status == 0 )) && say "all tests passed" || say "some steps failed (logs in $logs)"
echo
if [[ ! -d "$corpora" ]]; then
    echo "test.sh: no test corpora at $corpora: ${skipped} tests skipped, the tests that read them"
fi
echo "test.sh: ${passed} passed, ${failed} failed, ${skipped} skipped"
exit "$status"
