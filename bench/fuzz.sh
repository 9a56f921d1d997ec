#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of the protocol and text layers with clang and runs each for a while
# from a copy of the seed corpus in fuzz/corpus, then prints executions, speed and findings. A run
# takes FUZZ_SECONDS (default 60) per target; CI (.ci/run) gives each 20 s.
#
#   bench/fuzz.sh                    all targets
#   FUZZ_SECONDS=10 bench/fuzz.sh fuzz_transfer_replies
#
# Exits non-zero when a target found something; the inputs that broke it are kept and named.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}

# shellcheck source=../tools/deps.sh
source "$root/tools/deps.sh"
vantle_install_missing clang libclang-rt-14-dev

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVANTLE_FUZZ=ON -DVANTLE_TESTS=OFF -DVANTLE_BENCH=OFF >/dev/null
cmake --build "$build" --target vantle_fuzz -j"$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for src in "$root"/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$src" .cpp)")
    done
fi

# The fuzzer adds to its corpus as it goes; the repository's seeds stay as they are.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantle-fuzz.XXXXXX")
found=0
cleanup() { [ "$found" -ne 0 ] || rm -rf "$scratch"; }
trap cleanup EXIT

stat_of() { sed -n "s/^stat::$1: *//p" "$2" | tail -n 1; }

export UBSAN_OPTIONS=print_stacktrace=1
results=()
for t in "${targets[@]}"; do
    work=$scratch/$t
    mkdir -p "$work/corpus" "$work/findings"
    [ -d "$root/fuzz/corpus/$t" ] && cp -r "$root/fuzz/corpus/$t/." "$work/corpus/"
    seeds=$(find "$work/corpus" -type f | wc -l)
    echo "== $t: ${seconds} s from $seeds seeds"
    status=0
    "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
        -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log" 2>&1 || status=$?

    execs=$(stat_of number_of_executed_units "$work/log")
    rate=$(stat_of average_exec_per_sec "$work/log")
    rss=$(stat_of peak_rss_mb "$work/log")
    corpus=$(find "$work/corpus" -type f | wc -l)
    artifacts=$(find "$work/findings" -type f | wc -l)
    if [ "$status" -eq 0 ] && [ "$artifacts" -eq 0 ]; then
        verdict=none
    else
        found=1
        verdict="exit $status, $artifacts input(s) in $work/findings"
        grep -m 5 -E 'property failed|ERROR: |runtime error' "$work/log" || true
    fi
    results+=("$(printf '%-20s %14s %10s %8s %9s  %s' "$t" "${execs:-?}" "${rate:-?}" \
        "${rss:-?}" "$corpus" "$verdict")")
done

echo
printf '%-20s %14s %10s %8s %9s  %s\n' target executions exec/s "rss MB" corpus findings
printf '%s\n' "${results[@]}"
[ "$found" -eq 0 ] || echo "logs and inputs kept in $scratch"
exit "$found"
