#!/usr/bin/env bash
# Runs one fuzz target, from its seeds in tests/fuzz/corpus/TARGET, for SECONDS seconds:
#     scripts/fuzz.sh TARGET SECONDS
# A crash leaves its input as build/fuzz/artifacts/TARGET/crash-...; once the reader is mended, add the input to the
# seeds. The test suite calls it with --runs N for a fixed number of inputs instead.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
binaries="$top/build/fuzz"
runs=""
while [[ $# -gt 0 && $1 == --* ]]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --binary-dir) binaries="$2"; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
if [[ $# -lt 1 || ( -z $runs && $# -lt 2 ) ]]; then
    echo "usage: $0 TARGET SECONDS" >&2
    exit 2
fi
target="$1"
program="$binaries/bin/fuzz_$target"
if [[ ! -x $program ]]; then
    # Built by the normal build when clang is installed.
    "$top/scripts/build.sh"
fi

work="$binaries/artifacts/$target"
scratch="$work/corpus"
mkdir -p "$scratch"
if [[ -n $runs ]]; then
    rm -rf "${scratch:?}"/*
    limit=(-runs="$runs" -seed=1)
else
    limit=(-max_total_time="$2")
fi
fixed=()
# As for the thread sanitizer, the sanitizer's shadow memory needs addresses that are not randomised too widely.
if setarch -R true 2>/dev/null; then
    fixed=(setarch -R)
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
exec "${fixed[@]}" "$program" "${limit[@]}" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
    -artifact_prefix="$work/" "$scratch" "$top/tests/fuzz/corpus/$target"
