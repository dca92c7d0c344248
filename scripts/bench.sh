#!/usr/bin/env bash
# Builds the native benchmarks and runs them; each prints `ratio NAME VALUE`
# lines (our throughput divided by its yardstick's, higher is better), which
# are collected at the end. Benchmarks of the Windows path add their own
# scripts under bench/<component>/ named run-*.sh.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

./scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
while IFS= read -r program; do
  echo "== $program"
  "$program" 2>&1 | tee -a "$log"
done < <(find build/native/bench -type f -executable -name 'bench_*' | sort)
for script in bench/*/run-*.sh; do
  [ -f "$script" ] || continue
  echo "== $script"
  "$script" 2>&1 | tee -a "$log"
done

echo "== ratios"
grep -E '^ratio ' "$log" || echo "(none)"
