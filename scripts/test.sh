#!/usr/bin/env bash
# Builds both configurations and runs every test: native, native under
# ASan+UBSan with short libFuzzer runs, and the Windows programs under Wine
# on an Xvfb display. CI runs exactly this.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

./scripts/setup.sh

echo "== house rules: layout and formatting"
./scripts/check-layout.sh
./scripts/check-format.sh

jobs="$(nproc)"
status=0

run_preset() {
  local preset="$1"
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

run_preset native
run_preset native-asan
run_preset win32

echo "== native: tests"
ctest --preset native || status=1
echo "== native-asan: tests and short fuzz runs"
ctest --preset native-asan || status=1

echo "== win32: tests under Wine"
source scripts/wine-env.sh
if [ -z "${DISPLAY:-}" ]; then export SUITE_FORCE_XVFB=1; fi
suite_wine_prefix_ready  # brings the display up first
trap suite_wine_stop EXIT
suite_wine_session_ready
ctest --preset win32 || status=1
suite_wine_stop

echo "== the run command without a display: screenshot, and nothing left running"
./scripts/tests/run_headless_test.sh || status=1

if [ "$status" -ne 0 ]; then
  echo "== some tests failed"
fi
exit "$status"
