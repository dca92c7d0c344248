#!/usr/bin/env python3
"""Reads an AVI file back with ffprobe and `ffmpeg -c copy` and compares every
video packet with the frames that were written.

usage: check_avi_with_ffmpeg.py FILE.avi FRAMES.bin FRAMES.csv

FRAMES.bin holds the frames' bytes one after another, FRAMES.csv one line
"size,key" per frame (key 1 or 0). Exit status 0 when ffprobe sees the same
number of video packets with the same sizes and key flags, and ffmpeg's
stream copy gives every packet's bytes unchanged (Adler-32 per packet)."""
import subprocess
import sys
import zlib


def fail(message):
    print("check_avi_with_ffmpeg: " + message)
    sys.exit(1)


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    avi, frames_bin, frames_csv = sys.argv[1:]
    expected = []
    with open(frames_csv) as f:
        for line in f:
            if line.strip():
                size, key = line.strip().split(",")
                expected.append((int(size), key == "1"))
    data = open(frames_bin, "rb").read()
    if sum(size for size, _ in expected) != len(data):
        fail("the frame list and the frame bytes disagree")

    probe = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size,flags", "-of", "csv=p=0",
         avi], capture_output=True, text=True)
    if probe.returncode != 0:
        fail("ffprobe failed: " + probe.stderr.strip())
    packets = []
    for line in probe.stdout.splitlines():
        size, flags = line.split(",")[:2]
        packets.append((int(size), flags.startswith("K")))
    if len(packets) != len(expected):
        fail("ffprobe sees %d video packets, %d were written" % (len(packets), len(expected)))
    for i, (got, want) in enumerate(zip(packets, expected)):
        if got != want:
            fail("packet %d: ffprobe sees size %d key %s, written size %d key %s" % (i, got[0], got[1], *want))

    copy = subprocess.run(["ffmpeg", "-v", "error", "-i", avi, "-map", "0:v:0", "-c", "copy", "-f", "framecrc", "-"],
                          capture_output=True, text=True)
    if copy.returncode != 0:
        fail("ffmpeg -c copy failed: " + copy.stderr.strip())
    rows = [line for line in copy.stdout.splitlines() if line and not line.startswith("#")]
    if len(rows) != len(expected):
        fail("ffmpeg copies %d packets, %d were written" % (len(rows), len(expected)))
    offset = 0
    for i, (row, (size, _)) in enumerate(zip(rows, expected)):
        fields = [field.strip() for field in row.split(",")]
        want = "0x%08x" % zlib.adler32(data[offset:offset + size], 0)
        offset += size
        if int(fields[4]) != size or fields[5] != want:
            fail("packet %d: ffmpeg copies size %s crc %s, written size %d crc %s" % (i, fields[4], fields[5], size,
                                                                                      want))
    print("check_avi_with_ffmpeg: %d frames read back exactly by ffprobe and ffmpeg -c copy" % len(expected))


if __name__ == "__main__":
    main()
