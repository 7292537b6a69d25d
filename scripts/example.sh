#!/usr/bin/env bash
# Sets up and runs the example through the installed package: installs the
# Debian packages the build needs (scripts/deps.sh module), makes the project
# venv .venv with the first CPython >= 3.12 found (or the one of version
# $QEV_PY, e.g. QEV_PY=3.13), runs `pip install .` into it (which builds the
# module with CMake and Ninja) and prints the JSON syntax tree of
# examples/hello.qev. Progress goes to stderr, only the JSON to stdout. An
# existing venv is reused; with QEV_PY set, one of another version is refused
# with a message (remove it, or name another folder with QEV_VENV).
#   QEV_VENV  the venv's directory (default .venv)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/deps.sh module
python=""
while IFS=$'\t' read -r key exe has_header has_venv; do
    if [[ -z "${QEV_PY:-}" || "$key" == "$QEV_PY" ]] && (( has_header && has_venv )); then
        python="$exe"
        break
    fi
done < <(bash scripts/pythons.sh)
if [[ -z "$python" ]]; then
    echo "example.sh: no CPython ${QEV_PY:->= 3.12} with headers and venv support found" >&2
    exit 1
fi

venv="${QEV_VENV:-.venv}"
if [[ -x "$venv/bin/python" ]]; then
    # An existing venv is reused only when it is of the version asked for.
    have="$("$venv/bin/python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
    if [[ -n "${QEV_PY:-}" && "$have" != "$QEV_PY" ]]; then
        echo "example.sh: $venv is a venv of CPython $have, not of $QEV_PY as QEV_PY asks;" \
             "remove it (rm -rf $venv) or name another folder (QEV_VENV=.venv-$QEV_PY)" >&2
        exit 1
    fi
    echo "== reusing the venv $venv (CPython $have)" >&2
else
    echo "== making the venv $venv with $python" >&2
    "$python" -m venv "$venv" >&2
fi
echo "== pip install . (builds the module; a first build takes a few minutes)" >&2
"$venv/bin/python" -m pip install --no-index . >&2
echo "== qev_lang.parse(examples/hello.qev):" >&2
exec "$venv/bin/python" examples/parse_file.py examples/hello.qev
