#!/usr/bin/env bash
# Runs the Drovek program test under Wine: links physicaldrive1 and
# physicaldrive2 of the project's prefix to two images in the scratch folder
# (the test program writes them before the program opens the drives) and
# lists both in the registry's disk list.
set -euo pipefail
test_exe="$1"
image1="$2"
image3="$3"
source "$(dirname "$(readlink -f "$0")")/../../scripts/wine-env.sh"
suite_wine_prefix_ready
suite_wine_link_disk 1 "$image1"
suite_wine_link_disk 2 "$image3"
key='HKLM\SYSTEM\CurrentControlSet\Services\Disk\Enum'
wine reg add "$key" /v Count /t REG_DWORD /d 3 /f >/dev/null 2>&1
wine reg add "$key" /v 0 /t REG_SZ /d 'IDE\DiskSystem\0' /f >/dev/null 2>&1
wine reg add "$key" /v 1 /t REG_SZ /d 'IDE\DiskRecorder\1' /f >/dev/null 2>&1
wine reg add "$key" /v 2 /t REG_SZ /d 'IDE\DiskRecorder\2' /f >/dev/null 2>&1
status=0
"$(dirname "$(readlink -f "$0")")/../../scripts/wine-run" "$test_exe" "--image1=$(winepath -w "$image1")" \
  "--image3=$(winepath -w "$image3")" || status=$?
# Back to the list the other tests expect.
suite_wine_seed_disk_list
exit $status
