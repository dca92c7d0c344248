#!/usr/bin/env bash
# Builds the native benchmarks and runs every one; each prints `ratio NAME VALUE`
# lines (our throughput divided by its yardstick's, higher is better), which
# are collected at the end. The programs are those made with suite_add_benchmark
# (build/native/bench/programs.txt, written by CMake); measurements that need
# more than one program (the Windows path under Wine) are bench/<component>/run-*.sh
# scripts. A benchmark that fails is reported and the others still run; the
# exit status is then 1.
set -uo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

./scripts/setup.sh || exit 1
cmake --preset native >/dev/null || exit 1
cmake --build --preset native -j "$(nproc)" || exit 1

# Scripts that run Windows programs bring up the project's Wine prefix and,
# without a display, an Xvfb of their own: stopped again at the end.
source scripts/wine-env.sh
if [ -z "${DISPLAY:-}" ]; then export SUITE_FORCE_XVFB=1; fi
log="$(mktemp)"
trap 'rm -f "$log"; suite_wine_stop' EXIT

failed=()
# Standard input is closed for every benchmark: a program or a tool it starts
# (ffmpeg reads keys from its input) must not read the list this loop reads.
run() {
  echo "== $1"
  "$1" </dev/null 2>&1 | tee -a "$log"
  local status="${PIPESTATUS[0]}"
  if [ "$status" -ne 0 ]; then
    echo "== $1 failed (exit status $status)"
    failed+=("$1")
  fi
}

while IFS= read -r program; do
  [ -n "$program" ] && run "$program"
done <build/native/bench/programs.txt
for script in bench/*/run-*.sh; do
  [ -f "$script" ] && run "$script"
done

echo "== ratios"
grep -E '^ratio ' "$log" || echo "(none)"
if [ "${#failed[@]}" -ne 0 ]; then
  echo "== failed: ${failed[*]}"
  exit 1
fi
