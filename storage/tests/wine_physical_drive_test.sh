#!/usr/bin/env bash
# Runs the Windows physical-drive test under Wine: links physicaldrive1 and
# physicaldrive12 of the project's prefix to an image in the scratch folder
# (the test program writes the image itself before opening the drives) and
# seeds the registry's disk list.
set -euo pipefail
test_exe="$1"
image="$2"
source "$(dirname "$(readlink -f "$0")")/../../scripts/wine-env.sh"
suite_wine_prefix_ready
suite_wine_link_disk 1 "$image"
suite_wine_link_disk 12 "$image"
suite_wine_seed_disk_list
exec "$(dirname "$(readlink -f "$0")")/../../scripts/wine-run" "$test_exe" "--image=$image"
