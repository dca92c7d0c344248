#!/usr/bin/env python3
"""The AVI files Brolvin wrote under Wine, read back natively by ffprobe and
ffmpeg: every frame is there at the source's size, and the picture moves
less from frame to frame than the shaky source does (mean absolute
difference of consecutive frames, reduced to 88 x 72 grey, over the middle
half of the clip).

usage: check_exports_with_ffprobe.py <scratch folder> <source.m4v>
"""
import subprocess
import sys

FRAMES = 600
W, H = 88, 72


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames,width,height", "-of", "csv=p=0", path],
                         check=True, capture_output=True, text=True).stdout.strip()
    width, height, frames = out.split(",")[:3]
    return int(width), int(height), int(frames)


def grey_frames(path):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", "scale=%d:%d" % (W, H), "-f", "rawvideo",
                          "-pix_fmt", "gray", "-"], check=True, capture_output=True).stdout
    n = W * H
    return [raw[i:i + n] for i in range(0, len(raw) - n + 1, n)]


def motion(frames):
    middle = frames[len(frames) // 4:len(frames) * 3 // 4]
    total = 0
    for a, b in zip(middle, middle[1:]):
        total += sum(abs(x - y) for x, y in zip(a, b)) / len(a)
    return total / (len(middle) - 1)


def main():
    folder, source = sys.argv[1], sys.argv[2]
    failures = []
    shaky = motion(grey_frames(source))
    for name in ("stabilised speed.avi", "stabilised storage.avi"):
        path = folder + "/" + name
        width, height, frames = probe(path)
        if (width, height, frames) != (704, 576, FRAMES):
            failures.append("%s: %dx%d, %d frames" % (name, width, height, frames))
        steady = motion(grey_frames(path))
        print("%s: %d frames of %dx%d, frame-to-frame difference %.2f (source %.2f)" %
              (name, frames, width, height, steady, shaky))
        if not steady < shaky * 0.8:
            failures.append("%s moves as much as the source (%.2f against %.2f)" % (name, steady, shaky))
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
