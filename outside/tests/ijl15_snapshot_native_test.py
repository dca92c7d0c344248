#!/usr/bin/env python3
"""Decodes the snapshot JPEG written under Wine with libjpeg-turbo (djpeg)
natively and compares it with the picture it was made from."""
import math
import subprocess
import sys


def read_ppm(data):
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6":
        raise SystemExit("not a binary PPM")
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4][: width * height * 3]


def main():
    jpeg, expected = sys.argv[1], sys.argv[2]
    decoded = subprocess.run(["djpeg", "-ppm", jpeg], check=True, capture_output=True).stdout
    w1, h1, got = read_ppm(decoded)
    with open(expected, "rb") as f:
        w2, h2, want = read_ppm(f.read())
    if (w1, h1) != (w2, h2):
        raise SystemExit(f"size {w1}x{h1}, expected {w2}x{h2}")
    sse = sum((a - b) ** 2 for a, b in zip(got, want))
    psnr = 99.0 if sse == 0 else 10 * math.log10(255 * 255 * len(want) / sse)
    print(f"snapshot decoded natively: {w1}x{h1}, PSNR {psnr:.1f} dB")
    if psnr < 30.0:
        raise SystemExit("PSNR below 30 dB")


main()
