#!/usr/bin/env bash
# Builds the extension module (Release, `default` preset) and prints the JSON
# syntax tree of examples/hello.qev, parsed through qev_lang with the first
# CPython >= 3.12 that the build found.
#   QEV_BUILD_PREFIX  build directory prefix (default "build-": build-default)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${QEV_BUILD_PREFIX:-build-}default"
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target qev_lang_modules >/dev/null

# py/pythons.txt: "key<TAB>interpreter" for every interpreter built for.
IFS=$'\t' read -r key python < "$build/py/pythons.txt"
echo "# qev_lang built for CPython $key ($python)" >&2
PYTHONPATH="$PWD/$build/py/$key" "$python" examples/parse_file.py examples/hello.qev
