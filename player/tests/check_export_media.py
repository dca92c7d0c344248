#!/usr/bin/env python3
"""Checks a video file written under Wine with the outside tools, natively:
ffprobe reads its streams and ffmpeg decodes every frame.

usage: check_export_media.py FILE key=value ...
  video=CODEC width=W height=H frames=N fps=F   the video stream
  min_frames=A max_frames=B                     frames within A..B (a file whose length only its writer knows)
  header_frames=counted                         the stream header's frame count is the frames ffprobe counted
  audio=CODEC audio_rate=R audio_channels=C     the audio stream (audio=none: no audio stream)
  audio_seconds=S                               audio duration in seconds (within 0.01 s)
  expect=PATH                                   more key=value lines from a file
"""
import json
import subprocess
import sys


def main():
    path = sys.argv[1]
    want = dict(arg.split("=", 1) for arg in sys.argv[2:])
    # Values only the writer of the file knows (the frame count of an export)
    # come from a file beside it.
    if "expect" in want:
        with open(want.pop("expect")) as f:
            want.update(line.strip().split("=", 1) for line in f if "=" in line)
    probe = json.loads(subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json", path],
        check=True, capture_output=True, text=True).stdout)
    streams = probe.get("streams", [])
    video = [s for s in streams if s.get("codec_type") == "video"]
    audio = [s for s in streams if s.get("codec_type") == "audio"]
    problems = []

    def expect(what, got, expected):
        if str(got) != str(expected):
            problems.append(f"{what}: {got!r}, expected {expected!r}")

    expect("video streams", len(video), 1)
    if video:
        v = video[0]
        print(f"{path}: video {v.get('codec_name')} {v.get('width')}x{v.get('height')} "
              f"{v.get('nb_read_frames')} frames at {v.get('r_frame_rate')}")
        if "video" in want:
            expect("video codec", v.get("codec_name"), want["video"])
        if "width" in want:
            expect("width", v.get("width"), want["width"])
        if "height" in want:
            expect("height", v.get("height"), want["height"])
        if "frames" in want:
            expect("frames counted by ffprobe", v.get("nb_read_frames"), want["frames"])
        counted = int(v.get("nb_read_frames", 0))
        if "min_frames" in want and counted < int(want["min_frames"]):
            problems.append(f"{counted} frames counted by ffprobe, expected at least {want['min_frames']}")
        if "max_frames" in want and counted > int(want["max_frames"]):
            problems.append(f"{counted} frames counted by ffprobe, expected at most {want['max_frames']}")
        if want.get("header_frames") == "counted":
            expect("frames in the stream header", v.get("nb_frames"), v.get("nb_read_frames"))
        if "fps" in want:
            num, den = (int(x) for x in v.get("r_frame_rate", "0/1").split("/"))
            if den == 0 or abs(num / den - float(want["fps"])) > 0.01:
                problems.append(f"frame rate {v.get('r_frame_rate')}, expected {want['fps']}")
            duration = float(probe.get("format", {}).get("duration", 0))
            if "frames" in want:
                expected_duration = int(want["frames"]) / float(want["fps"])
                if abs(duration - expected_duration) > 1.5 / float(want["fps"]):
                    problems.append(f"duration {duration:.3f} s, expected {expected_duration:.3f} s")
    want_audio = want.get("audio")
    if want_audio == "none":
        expect("audio streams", len(audio), 0)
    elif want_audio:
        expect("audio streams", len(audio), 1)
        if audio:
            a = audio[0]
            print(f"{path}: audio {a.get('codec_name')} {a.get('sample_rate')} Hz "
                  f"{a.get('channels')} channel(s), {a.get('duration')} s")
            expect("audio codec", a.get("codec_name"), want_audio)
            if "audio_rate" in want:
                expect("audio sample rate", a.get("sample_rate"), want["audio_rate"])
            if "audio_channels" in want:
                expect("audio channels", a.get("channels"), want["audio_channels"])
            if "audio_seconds" in want:
                # Decoded by ffmpeg and counted, whatever the headers claim.
                pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le",
                                      "-ac", "1", "-"], capture_output=True)
                got = len(pcm.stdout) / 2 / int(a.get("sample_rate", 1))
                print(f"{path}: {got:.3f} s of audio decoded")
                if pcm.returncode != 0 or abs(got - float(want["audio_seconds"])) > 0.01:
                    problems.append(f"audio decoded: {got:.3f} s, expected {want['audio_seconds']}")

    # ffmpeg decodes every video frame without an error.
    decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"],
                             capture_output=True, text=True)
    if decoded.returncode != 0 or decoded.stderr.strip():
        problems.append(f"ffmpeg decode: {decoded.stderr.strip() or decoded.returncode}")
    frames = [line for line in decoded.stdout.splitlines() if line and not line.startswith("#")]
    if "frames" in want:
        expect("frames decoded by ffmpeg", len(frames), want["frames"])
    elif video and ("min_frames" in want or "max_frames" in want):
        expect("frames decoded by ffmpeg", len(frames), video[0].get("nb_read_frames"))

    for p in problems:
        print("FAIL:", p)
    if not problems:
        print("ok")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
