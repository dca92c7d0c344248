#!/usr/bin/env bash
# Starts the suite the way the README's run command does, without a display,
# and checks what a user is left with: a screenshot of the program, exit
# status 0, and no Xvfb, wineserver or program still running afterwards.
# Needs the builds in place (the test command runs it after the Wine tests,
# once their own display is stopped: the script's cleanup stops the prefix's
# wineserver).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."

# Processes of this checkout's Wine prefix (run.sh exports WINEPREFIX before
# it starts Xvfb, wineserver or the program), so that Wine runs of other
# checkouts on the machine do not count.
prefix="${SUITE_WINEPREFIX:-$PWD/build/wineprefix}"
ours() {
  local pid
  for pid in $(pgrep -f "$1" 2>/dev/null); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && echo "$pid"
  done | sort
}
snapshot() { { ours '^Xvfb'; ours wineserver; ours 'Lumeno\.exe'; } | sort; }
before="$(snapshot)"
shot=build/screenshots/Lumeno.png
rm -f "$shot"

status=0
env -u DISPLAY ./scripts/run.sh >build/run-headless.log 2>&1 || status=$?
fail=0
if [ "$status" -ne 0 ]; then
  echo "run_headless_test: run.sh exited with $status (log: build/run-headless.log)" >&2
  tail -n 20 build/run-headless.log >&2
  fail=1
fi
if [ ! -s "$shot" ] || [ "$(stat -c %s "$shot")" -lt 20000 ]; then
  echo "run_headless_test: no screenshot of the program at $shot" >&2
  fail=1
fi

# What the script started must be gone (Xvfb may take a moment to exit).
leftover() { comm -13 <(echo "$before") <(snapshot); }
for _ in $(seq 1 50); do
  [ -z "$(leftover | tr -d '[:space:]')" ] && break
  sleep 0.2
done
left="$(leftover | tr -d '[:space:]')"
if [ -n "$left" ]; then
  echo "run_headless_test: still running after run.sh ended:" >&2
  leftover | while read -r p; do [ -n "$p" ] && ps -o pid=,args= -p "$p" >&2; done
  fail=1
fi
[ "$fail" -eq 0 ] && echo "run_headless_test: ok (screenshot $shot, nothing left running)"
exit "$fail"
