#!/usr/bin/env bash
# Runs the Vessary program test under Wine on a copy of the enhancer's
# installed folder (under a name with a space; modes kept, so the codec host
# stays a program), with the command-line probe beside it.
#   vessary_wine_test.sh TEST_EXE PROBE_EXE DIST_FOLDER SCRATCH_FOLDER
set -euo pipefail
test_exe="$1"
probe="$2"
dist="$3"
scratch="$4"
shift 4
program="$scratch/vessary program"
rm -rf "$program"
mkdir -p "$scratch"
cp -a "$dist" "$program"
cp "$probe" "$program/command_line_probe.exe"
source "$(dirname "$(readlink -f "$0")")/../../scripts/wine-env.sh"
suite_wine_prefix_ready
status=0
"$(dirname "$(readlink -f "$0")")/../../scripts/wine-run" "$test_exe" "Z:$program" "$@" || status=$?
# Programs started from the copied folder must not outlive the test.
pkill -f "vessary program" 2>/dev/null || true
exit "$status"
