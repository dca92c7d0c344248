#!/usr/bin/env python3
"""Writes Vessary's program icon: a 32 x 32, 24-bit icon of a film frame with
a bright "V" (Python's standard library only).

    make_icon.py OUT.ico
"""
import struct
import sys

SIZE = 32


def pixel(x, y):
    """Colour (r, g, b) of a pixel, y counted from the top."""
    if x < 2 or x >= SIZE - 2 or y < 4 or y >= SIZE - 4:
        return (24, 28, 36)
    if (y < 7 or y >= SIZE - 7) and x % 4 in (1, 2):
        return (220, 220, 220)  # sprocket holes
    # The "V": two strokes meeting at the bottom centre.
    centre = SIZE / 2
    depth = (y - 8) / (SIZE - 16)
    half = (1 - depth) * 10 + 0.5
    if 0 <= depth <= 1 and abs(abs(x + 0.5 - centre) - half) < 2.2:
        return (255, 196, 40)
    return (40, 90, 160)


def main():
    rows = []
    for y in reversed(range(SIZE)):  # bottom-up
        row = b"".join(struct.pack("<BBB", b, g, r) for r, g, b in (pixel(x, y) for x in range(SIZE)))
        rows.append(row)
    xor = b"".join(rows)
    mask = b"\0" * (4 * SIZE)  # 32 bits a row, all opaque
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(image), 22)
    with open(sys.argv[1], "wb") as f:
        f.write(directory + image)


if __name__ == "__main__":
    main()
