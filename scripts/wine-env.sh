# Sourced by the Wine wrappers: the project's own Wine prefix and X display.
# Nothing here touches the user's own prefix.

suite_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${SUITE_WINEPREFIX:-$suite_root/build/wineprefix}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
suite_state="$suite_root/build/.wine-state"
mkdir -p "$suite_state"

# Creates the prefix once; concurrent callers wait on the lock. The display
# comes first: a prefix first started without one never shows windows.
suite_wine_prefix_ready() {
  suite_display_ready
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      # Programs started here must not inherit the lock (fd 9), or the
      # wineserver they leave behind would hold it.
      wineboot -i >/dev/null 2>&1 9>&- || true
      # Hide the codec's status window, as the programs expect.
      wine reg add 'HKCU\SOFTWARE\GNU\XviD' /v display_status /t REG_DWORD /d 0 /f >/dev/null 2>&1 9>&- || true
      # Xvfb has no window manager: Wine then manages windows itself instead of
      # waiting up to two seconds for one whenever a window is hidden.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 9>&- || true
      wineserver -w 9>&- || true
    fi
    # The stand-in MPEG-4 Video for Windows codec of the Windows build (outside/).
    if [ ! -f "$WINEPREFIX/.suite-vidc-xvid" ]; then
      codec_path="$(winepath -w "$suite_root/build/win32/outside/bin/xvidvfw.dll" 9>&-)"
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Drivers32' /v vidc.xvid \
        /d "$codec_path" /f >/dev/null 2>&1 9>&- && touch "$WINEPREFIX/.suite-vidc-xvid"
    fi
  ) 9>"$suite_state/prefix.lock"
}

# Starts the prefix's wineserver and its background programs (services,
# desktop) with no inherited descriptors, and keeps the server up for a while:
# otherwise the first test to start Wine hands its output pipe to them, and
# ctest waits for that pipe long after the test has ended.
suite_wine_session_ready() {
  (
    flock 9
    wineserver -p 120 </dev/null >/dev/null 2>&1 9>&- || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  ) 9>"$suite_state/session.lock"
}

# Provides an X display: the caller's own, or a project Xvfb started on demand
# (1280x1024x24) whose number is kept in build/.wine-state/display.
suite_display_ready() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${SUITE_FORCE_XVFB:-}" ]; then
    return 0
  fi
  DISPLAY="$( {
    flock 9
    if [ -f "$suite_state/display" ] && [ -f "$suite_state/xvfb.pid" ] && kill -0 "$(cat "$suite_state/xvfb.pid")" 2>/dev/null; then
      cat "$suite_state/display"
    else
      for n in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 9>&- &
        echo $! >"$suite_state/xvfb.pid"
        for _ in $(seq 1 100); do
          [ -e "/tmp/.X11-unix/X$n" ] && break
          sleep 0.05
        done
        echo ":$n" >"$suite_state/display"
        echo ":$n"
        break
      done
    fi
  } 9>"$suite_state/display.lock" )"
  export DISPLAY
}

# Stops what suite_display_ready and the prefix started.
suite_wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -f "$suite_state/xvfb.pid" ]; then
    kill "$(cat "$suite_state/xvfb.pid")" 2>/dev/null || true
    rm -f "$suite_state/xvfb.pid" "$suite_state/display"
  fi
}

# Maps a disk image to \\.\PhysicalDriveN inside the prefix.
# The image may not exist yet (a test program writes it before opening the drive).
suite_wine_link_disk() {
  local number="$1" image="$2"
  mkdir -p "$(dirname "$image")"
  [ -e "$image" ] || touch "$image"
  ln -sfn "$(readlink -f "$image")" "$WINEPREFIX/dosdevices/physicaldrive$number"
}

# Seeds the registry's disk list as the programs read it: a system disk and
# one recorder disk.
suite_wine_seed_disk_list() {
  local key='HKLM\SYSTEM\CurrentControlSet\Services\Disk\Enum'
  wine reg add "$key" /v Count /t REG_DWORD /d 2 /f >/dev/null 2>&1
  wine reg add "$key" /v 0 /t REG_SZ /d 'IDE\DiskSystem\0' /f >/dev/null 2>&1
  wine reg add "$key" /v 1 /t REG_SZ /d 'IDE\DiskRecorder\1' /f >/dev/null 2>&1
}
