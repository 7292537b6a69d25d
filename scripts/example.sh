#!/usr/bin/env bash
# Builds the extension module (Release, `default` preset) and prints the JSON
# syntax tree of examples/hello.qev, parsed through qev_lang with the first
# CPython >= 3.12 that the build found (scripts/py).
#   QEV_BUILD_PREFIX  build directory prefix (default "build-": build-default)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${QEV_BUILD_PREFIX:-build-}default"
echo "== configuring $build (finds every CPython >= 3.12 with headers)" >&2
cmake --preset default -B "$build" | grep -E '^-- qev_lang:' >&2 || true
echo "== building the qev_lang module" >&2
cmake --build "$build" --target qev_lang_modules
echo "== qev_lang.parse(examples/hello.qev):" >&2
exec scripts/py examples/parse_file.py examples/hello.qev
