#!/usr/bin/env bash
# Sets up, builds and starts the suite's main program on generated sample
# data: a recorder disk image linked as \\.\PhysicalDrive1 and a backup
# folder of hourly record files. Uses the caller's X display when there is
# one; otherwise starts Xvfb and saves a screenshot of what the program shows.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

./scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$(nproc)"

source scripts/wine-env.sh
headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  export SUITE_FORCE_XVFB=1
fi
suite_wine_prefix_ready  # brings the display up first
suite_wine_session_ready
# Without a display of the caller's, whatever this script started (the
# program, wineserver, Xvfb) ends with it, also when it stops early.
pid=""
if [ "$headless" -eq 1 ]; then
  # (An if, not &&: under set -e a failed test in a trap ends the script
  # before the stop.)
  trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; suite_wine_stop' EXIT
fi

# Sample data, made by the project's own generators.
sample_dir="$PWD/build/sample"
if [ -x build/native/fixtures/make-fixtures ]; then
  mkdir -p "$sample_dir"
  build/native/fixtures/make-fixtures "$sample_dir"
  if [ -f "$sample_dir/disk-kind3.img" ]; then
    suite_wine_link_disk 1 "$sample_dir/disk-kind3.img"
    suite_wine_seed_disk_list || true
  fi
fi

# The player from the installed program folder (build/win32/dist), as a user
# has it; the furthest-along other program when there is none.
dist="$PWD/build/win32/dist"
demo="$PWD/build/win32/player/lumeno-demo.exe"
program=""
for candidate in "$dist/Lumeno.exe" build/win32/backup/Drovek.exe build/win32/verifier/Glemto.exe; do
  if [ -f "$candidate" ]; then
    program="$candidate"
    break
  fi
done
if [ -z "$program" ]; then
  echo "run: no program has been built yet" >&2
  exit 1
fi

echo "run: starting $program (sample data in $sample_dir: the disk is \\\\.\\PhysicalDrive1, the backup folder $sample_dir/backup)"
(cd "$(dirname "$program")" && exec wine "$(basename "$program")") &
pid=$!
if [ "$(basename "$program")" = Lumeno.exe ] && [ -f "$demo" ]; then
  # Through the player's own dialogs: open file, the sample disk, its first event, play.
  wine "$demo" 'IDE\DiskRecorder\1' || echo "run: the sample disk could not be opened in the player" >&2
fi
if [ "$headless" -eq 1 ]; then
  # Wait until the program's window is up (at most 60 s), then a moment to paint.
  name="$(basename "$program" | tr '[:upper:]' '[:lower:]')"
  for _ in $(seq 1 120); do
    xwininfo -root -tree 2>/dev/null | grep -qi "(\"$name\"" && break
    sleep 0.5
  done
  sleep 4
  mkdir -p build/screenshots
  shot="build/screenshots/$(basename "$program" .exe).png"
  import -window root "$shot" && echo "run: no display here; screenshot saved to $shot"
  if [ "$(basename "$program")" = Lumeno.exe ] && [ -f "$demo" ]; then
    wine "$demo" --close >/dev/null 2>&1 || true
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
else
  wait "$pid"
fi
