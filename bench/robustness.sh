#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the console and its robustness benchmark and runs it: idle CPU, unplug in three
# situations, floods of random bytes and of text, start-up time. Prints figures only; it takes
# about a minute. Arguments go to the benchmark (--flood-mb N, --idle-s N).
#
#   bench/robustness.sh                      BENCH_BUILD_DIR (default build-bench) is the build
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}

# shellcheck source=../tools/deps.sh
source "$root/tools/deps.sh"
vantle_install_missing

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target bench_robustness vantle-console -j"$(nproc)" >/dev/null
"$build/bench/bench_robustness" "$@"
