#!/usr/bin/env bash
# Runs the recorder-disk playback test under Wine: links physicaldrive5 of
# the project's prefix to an image in the scratch folder, which the test
# program writes itself before opening the drive.
set -euo pipefail
test_exe="$1"
image="$2"
source "$(dirname "$(readlink -f "$0")")/../../scripts/wine-env.sh"
suite_wine_prefix_ready
suite_wine_link_disk 5 "$image"
exec "$(dirname "$(readlink -f "$0")")/../../scripts/wine-run" "$test_exe" "--image=$image"
