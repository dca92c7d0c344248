#!/bin/sh
# Audio references made by ffmpeg for the SDK's audio tests (an outside view
# of the same data): a G.726 32 kbit/s little-endian stream of a speech-like
# signal with ffmpeg's own decode of it, and ffmpeg's decode of every u-law
# and A-law code. Usage: make_audio_references.sh <folder>
set -eu
out="$1"
mkdir -p "$out"
signal="aevalsrc=0.4*sin(2*PI*440*t)+0.2*sin(2*PI*1234*t)*sin(2*PI*3*t)+0.05*random(0):s=8000:d=3"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$signal" -ac 1 -c:a adpcm_g726le -b:a 32k -f g726le "$out/speech.g726"
ffmpeg -hide_banner -loglevel error -y -f g726le -code_size 4 -sample_rate 8000 -i "$out/speech.g726" -f s16le "$out/speech_g726.s16"
python3 -c "import sys; sys.stdout.buffer.write(bytes(range(256)))" > "$out/codes.u8"
ffmpeg -hide_banner -loglevel error -y -f mulaw -ar 8000 -ac 1 -i "$out/codes.u8" -f s16le "$out/codes_ulaw.s16"
ffmpeg -hide_banner -loglevel error -y -f alaw -ar 8000 -ac 1 -i "$out/codes.u8" -f s16le "$out/codes_alaw.s16"
