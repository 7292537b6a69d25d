#!/usr/bin/env bash
# Builds and runs every test:
#   1. `default` preset (Release): all ctest tests, i.e. the C++ tests and the
#      Python suite under every CPython >= 3.12 found, plus the export checks;
#   2. `asan` preset (ASan + UBSan): the C++ tests;
#   3. `fuzz` preset (clang + libFuzzer): each fuzz target over its seed
#      corpus once, then a bounded fuzzing run of each.
# Ends with one line counting every test: "N passed, N failed, N skipped"
# (each GoogleTest case and each Python test method counts once, per build
# and per interpreter). Stops after the first step with a failure.
#   QEV_BUILD_PREFIX   build directory prefix (default "build-")
#   QEV_FUZZ_SECONDS   length of each fuzzing run (default 30; 0 skips them)
#   QEV_JOBS           parallel jobs (default: number of CPUs)
#   QEV_CORPORA_DIR    the shared test corpora (default: ../shared/corpora
#                      beside the checkout); QEV_REQUIRE_CORPORA=1 turns a
#                      missing corpus into a failure instead of a skip
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

prefix="${QEV_BUILD_PREFIX:-build-}"
jobs="${QEV_JOBS:-$(nproc)}"
fuzz_seconds="${QEV_FUZZ_SECONDS:-30}"
passed=0 failed=0 skipped=0

step() { printf '\n=== [%4ds] %s\n' "$SECONDS" "$*"; }

finish() {
    echo
    echo "test.sh: ${passed} passed, ${failed} failed, ${skipped} skipped"
    exit "$1"
}

# Runs ctest in build dir $1 and adds its counts to the totals. A Python
# suite counts as its test methods (from the summary file it writes).
run_ctest() {
    local dir junit rc=0
    dir="$(cd "$1" && pwd)"  # ctest reads a relative --output-junit from the build dir
    junit="$dir/ctest-junit.xml"
    rm -f "$junit" "$dir"/python-*.summary
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --output-junit "$junit" || rc=1
    local counts
    if ! counts="$(python3 - "$junit" "$dir" <<'PY'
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
)"; then
        echo "could not read the test results of $dir" >&2
        failed=$((failed + 1))
        return 1
    fi
    read -r p f s <<<"$counts"
    passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
    (( rc == 0 && f == 0 && p > 0 ))
}

build() {
    local preset="$1"
    step "$preset: configure and build"
    cmake --preset "$preset" -B "$prefix$preset" && cmake --build "$prefix$preset" -j "$jobs"
}

build default || finish 1
step "default: tests"
run_ctest "${prefix}default" || finish 1

build asan || finish 1
step "asan: C++ tests"
ASAN_OPTIONS="detect_stack_use_after_return=1:strict_string_checks=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_ctest "${prefix}asan" || finish 1

build fuzz || finish 1
step "fuzz: seed corpora"
run_ctest "${prefix}fuzz" || finish 1
if (( fuzz_seconds > 0 )); then
    # Each target with its seed corpus. -max_len lets generated inputs grow
    # to the size of the deepest nesting the parser and readers accept.
    for pair in parse_fuzz:corpus json_read_fuzz:corpus-json \
                import_json_fuzz:corpus-import-json import_markdown_fuzz:corpus-import-md; do
        target="${pair%%:*}" seeds="fuzz/${pair#*:}"
        [[ -x "${prefix}fuzz/$target" ]] || continue
        step "fuzz: $target for ${fuzz_seconds}s"
        work="fuzz/corpus-work/$target"
        mkdir -p "$work"
        if "${prefix}fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=30 \
                -max_len=131072 -rss_limit_mb=4096 -print_final_stats=1 \
                -artifact_prefix="${prefix}fuzz/" "$work" "$seeds"; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            finish 1
        fi
    done
fi

step "all tests passed"
finish 0
