#!/usr/bin/env bash
# Prints every CPython >= 3.12 found, one per version key, as
#   key<TAB>interpreter<TAB>has Python.h (0/1)<TAB>can make a venv (0/1)
# in the order the build searches them (cmake/QevPython.cmake): pyenv's
# installs under $PYENV_ROOT/versions and ~/.pyenv/versions, then python3.N
# and python3 on PATH. The first one found for a version key wins.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

candidates=()
for pyenv in "${PYENV_ROOT:-}" "${HOME:+$HOME/.pyenv}"; do
    [[ -n "$pyenv" && -d "$pyenv/versions" ]] || continue
    while IFS= read -r exe; do candidates+=("$exe"); done \
        < <(ls -d "$pyenv"/versions/*/bin/python3 2>/dev/null | sort -V)
done
for minor in $(seq 30 -1 12); do
    exe="$(command -v "python3.$minor")" && candidates+=("$exe")
done
exe="$(command -v python3)" && candidates+=("$exe")

declare -A seen_key seen_exe
for exe in "${candidates[@]}"; do
    # A pyenv shim of an inactive version fails here and is skipped.
    info="$("$exe" "$root/cmake/python_info.py" 2>/dev/null)" || continue
    declare -A field=()
    while IFS='=' read -r name value; do field[$name]="$value"; done <<<"$info"
    [[ "${field[implementation]}" == cpython && "${field[major]}" == 3 ]] || continue
    (( field[minor] >= 12 )) || continue
    key="${field[key]}" real="${field[executable]}"
    [[ -z "${seen_key[$key]:-}" && -z "${seen_exe[$real]:-}" ]] || continue
    seen_key[$key]=1 seen_exe[$real]=1
    # `python -m venv` needs ensurepip, which Debian's own interpreters leave
    # to the python3.N-venv package.
    venv=0
    "$real" -c 'import ensurepip, venv' >/dev/null 2>&1 && venv=1
    printf '%s\t%s\t%s\t%s\n' "$key" "$real" "${field[has_header]}" "$venv"
done
