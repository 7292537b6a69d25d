#!/usr/bin/env bash
# Installs the Debian packages that a fresh machine lacks (apt-get, as root):
#   scripts/deps.sh          everything scripts/test.sh needs (.ci/run uses this)
#   scripts/deps.sh module   what `pip install .` needs: CMake, Ninja, g++, and
#                            the headers and venv support of Debian's own
#                            CPython >= 3.12 where that is the one found
# Prints what it installs on stderr. A CPython >= 3.12 itself is not installed
# (Debian 12 has none): pyenv's (`pyenv install 3.12`) or the system's.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mode="${1:-all}"

missing=()
have() { command -v "$1" >/dev/null 2>&1; }
have cmake || missing+=(cmake)
have ninja || missing+=(ninja-build)
have g++ || missing+=(g++)

if [[ "$mode" == all ]]; then
    have nm || missing+=(binutils)
    have clang++ || missing+=(clang)
    [[ -f /usr/include/gtest/gtest.h ]] || missing+=(libgtest-dev)
    [[ -f /usr/include/benchmark/benchmark.h ]] || missing+=(libbenchmark-dev)
    # libFuzzer ships in clang's runtime package, versioned like clang itself.
    if have clang++; then
        fuzzer_lib="$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)"
        if [[ ! -f "$fuzzer_lib" ]]; then
            clang_major="$(clang++ -dumpversion | cut -d. -f1)"
            missing+=("libclang-rt-${clang_major}-dev")
        fi
    else
        missing+=(libclang-rt-dev)
    fi
fi

# Debian's own interpreters keep their headers and ensurepip (which
# `python -m venv` needs) in python3.N-dev and python3.N-venv; pyenv's have both.
found=0
while IFS=$'\t' read -r key exe has_header has_venv; do
    found=1
    [[ "$exe" == /usr/bin/* ]] || continue
    (( has_header )) || missing+=("python${key}-dev")
    (( has_venv )) || missing+=("python${key}-venv")
done < <(bash scripts/pythons.sh)

if (( ${#missing[@]} )); then
    echo "installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >&2
    apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi
if (( ! found )); then
    echo "no CPython >= 3.12 found (pyenv's, python3.N or python3 on PATH): install one," \
         "e.g. \`pyenv install 3.12\`" >&2
    [[ "$mode" == all ]] || exit 1
fi
