#!/usr/bin/env bash
# Builds and runs every test:
#   1. `default` preset (Release): all ctest tests, i.e. the C++ tests and the
#      Python suite under every CPython >= 3.12 found, plus the export checks;
#   2. `asan` preset (ASan + UBSan): the C++ tests;
#   3. `fuzz` preset (clang + libFuzzer): the seed corpus once, then a bounded
#      fuzzing run of parse_fuzz.
# Stops at the first failure (non-zero exit).
#   QEV_BUILD_PREFIX   build directory prefix (default "build-")
#   QEV_FUZZ_SECONDS   length of the fuzzing run (default 60; 0 skips it)
#   QEV_JOBS           parallel jobs (default: number of CPUs)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

prefix="${QEV_BUILD_PREFIX:-build-}"
jobs="${QEV_JOBS:-$(nproc)}"
fuzz_seconds="${QEV_FUZZ_SECONDS:-60}"
passed=0

step() { printf '\n=== [%4ds] %s\n' "$SECONDS" "$*"; }

# Runs ctest in build dir $1 and adds its test count to $passed.
run_ctest() {
    local log
    log="$(mktemp)"
    if ! ctest --test-dir "$1" --output-on-failure -j "$jobs" 2>&1 | tee "$log"; then
        rm -f "$log"
        return 1
    fi
    local line
    line="$(grep -E '^[0-9]+% tests passed, 0 tests failed out of [0-9]+' "$log" || true)"
    rm -f "$log"
    if [[ -z "$line" ]]; then
        echo "ctest in $1 reported no passing run" >&2
        return 1
    fi
    passed=$((passed + ${line##* }))
}

build() {
    local preset="$1"
    step "$preset: configure and build"
    cmake --preset "$preset" -B "$prefix$preset"
    cmake --build "$prefix$preset" -j "$jobs"
}

build default
step "default: tests"
run_ctest "${prefix}default"

build asan
step "asan: C++ tests"
ASAN_OPTIONS="detect_stack_use_after_return=1:strict_string_checks=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_ctest "${prefix}asan"

build fuzz
step "fuzz: seed corpus"
run_ctest "${prefix}fuzz"
if (( fuzz_seconds > 0 )); then
    step "fuzz: parse_fuzz for ${fuzz_seconds}s"
    mkdir -p fuzz/corpus-work
    "${prefix}fuzz/parse_fuzz" -max_total_time="$fuzz_seconds" -timeout=30 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="${prefix}fuzz/" \
        fuzz/corpus-work fuzz/corpus
fi

step "all tests passed"
echo "test.sh: ${passed} passed, 0 failed"
