#!/usr/bin/env bash
# Runs the Lumeno program test under Wine: copies the installed program
# folder into the scratch folder (under a name with a space; modes kept, so
# the codec host stays a program), links physicaldrive6 of the project's
# prefix to a disk image there (the test writes the image itself before the
# player opens the drive), then starts the test.
#   lumeno_wine_test.sh TEST_EXE DIST_FOLDER SCRATCH_FOLDER
set -euo pipefail
test_exe="$1"
dist="$2"
scratch="$3"
shift 3
program="$scratch/lumeno program"
rm -rf "$program"
mkdir -p "$scratch"
cp -a "$dist" "$program"
image="$scratch/lumeno-physicaldrive6.img"
source "$(dirname "$(readlink -f "$0")")/../../scripts/wine-env.sh"
suite_wine_prefix_ready
suite_wine_link_disk 6 "$image"
status=0
"$(dirname "$(readlink -f "$0")")/../../scripts/wine-run" "$test_exe" "--image=$image" "$@" || status=$?
# Programs the player started from the copied folder (the verifier, a stand-in
# backup tool) must not outlive the test: they would hold ctest's output pipe.
pkill -f "lumeno program" 2>/dev/null || true  # Windows paths: match the folder name
exit "$status"
