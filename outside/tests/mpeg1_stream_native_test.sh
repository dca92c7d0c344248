#!/bin/sh
# The MPEG-1 stream written under Wine, read natively by ffprobe: 30 frames of 352x288.
set -e
got="$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$1")"
echo "ffprobe: $got"
[ "$got" = "mpeg1video,352,288,30" ]
