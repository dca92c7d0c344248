#!/usr/bin/env bash
# D1 MPEG-4 frames decoded per second through the "decode.dll" stand-in under
# Wine (codec host over loopback TCP) against libavcodec natively, on the same
# stream. Prints `ratio outside_d1_mpeg4_decode VALUE` (Wine / native).
set -euo pipefail
root="$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)"
cd "$root"
cmake --preset native >/dev/null && cmake --build --preset native --target bench_outside_native_decode >/dev/null || { echo "build failed" >&2; exit 1; }
cmake --preset win32 >/dev/null && cmake --build --preset win32 --target outside_wine_decode_rate >/dev/null || { echo "build failed" >&2; exit 1; }

stream="build/native/bench/outside/d1_720x576.m4v"
if [ ! -f "$stream" ]; then
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=720x576:rate=25" -frames:v 250 \
    -c:v mpeg4 -g 25 -bf 0 -qscale:v 4 -f m4v "$stream"
fi

native_json="$(D1_STREAM="$stream" build/native/bench/outside/bench_outside_native_decode \
  --benchmark_format=json 2>/dev/null)"
native_fps="$(python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["fps"])' <<<"$native_json")"
wine_fps="$(scripts/wine-run build/win32/outside/bin/outside_wine_decode_rate.exe "Z:$root/$stream" 3 \
  | awk '/^fps/ {print $2}')"
echo "native libavcodec: $native_fps frames/s; through decode.dll under Wine: $wine_fps frames/s"
python3 -c "print('ratio outside_d1_mpeg4_decode %.3f' % ($wine_fps / $native_fps))"
