#!/usr/bin/env bash
# Before/after pictures of every filter on frames of the fixture streams, for
# a look by eye. Writes PNGs (original left, filtered right) to
# build/native/imgproc-pictures/. Needs the native build and ffmpeg.
#   frame.png      a 720 x 288 frame of fixtures/media/d1h_720x288_12.m4v
#   woven.png      two of its frames woven into one interlaced 720 x 576 frame
#                  (for the deinterlacers)
#   noisy.png      the frame with grain added (for the noise reduction)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."
tool=build/native/imgproc/tests/imgproc_filter_pictures
out=build/native/imgproc-pictures
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
stream=fixtures/media/d1h_720x288_12.m4v

ff -i "$stream" -vf "select=eq(n\,30)" -frames:v 1 -pix_fmt yuv422p -f rawvideo "$out/frame.in"
ff -i "$stream" -vf "select=eq(n\,30),noise=alls=8:allf=t" -frames:v 1 -pix_fmt yuv422p -f rawvideo "$out/noisy.in"
# Field of frame 30 on the even lines, field of frame 31 on the odd lines.
ff -i "$stream" -vf "select=between(n\,30\,31),tinterlace=mode=merge" -vsync 0 -frames:v 1 \
  -pix_fmt yuv422p -f rawvideo "$out/woven.in"

picture() {  # name width height source.in filters...
  local name="$1" w="$2" h="$3" src="$4"
  shift 4
  mkdir -p "$out/$name"
  "$tool" "$src" "$w" "$h" "$out/$name" >/dev/null
  for filter in "$@"; do
    ff -f rawvideo -pix_fmt yuv422p -s "${w}x${h}" -i "$src" \
      -f rawvideo -pix_fmt yuv422p -s "${w}x${h}" -i "$out/$name/$filter.yuv" \
      -filter_complex hstack -frames:v 1 "$out/${name}_$filter.png"
  done
}
picture frame 720 288 "$out/frame.in" brightness_30 contrast_60 contrast_-60 gray saturation_80 saturation_-80 \
  hue_120 gamma_20 gamma_5 normalize equalize sharpen
picture woven 720 576 "$out/woven.in" bob greedy
picture noisy 720 288 "$out/noisy.in" noise_reduce sharpen
ls "$out"/*.png
