#!/usr/bin/env python3
"""Draws the skin of the enhancer family and writes it as resource scripts.

usage: make_skin.py OUTPUT_FOLDER

Writes into OUTPUT_FOLDER:
  QN/*.bmp, QNRes.rc   the enhancer's and the plug-in's skin ("QNRes.dll")
  ZR/*.bmp, ZRRes.rc   the stabiliser's skin ("ZRRes.dll")
  QNlayout.bin, ZRlayout.bin   the places of the controls that these bitmaps fit

Both libraries hold every bitmap name the programs load; they differ in the
window backgrounds, which follow each program's layout. Conventions the
programs rely on: magenta RGB(255, 0, 255) is transparent, black RGB(0, 0, 0)
takes no clicks (the one-pixel ring around each button), and a button's
bitmap is drawn at its size. Button states: _UP at rest, _ON under the
mouse (brighter, with a blue ring), _DW pressed or latched (dark, amber
symbol), _UN unavailable (flat grey, faint symbol).

Only the Python standard library is used; the typeface comes from
skin_font.py (see make_skin_font.py)."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from skin_font import FONTS  # noqa: E402

MAGENTA = (255, 0, 255)
BLACK = (0, 0, 0)
WHITE = (240, 244, 248)

# Window colours.
BACK_TOP = (44, 52, 66)
BACK_BOTTOM = (24, 28, 36)
PANEL = (52, 61, 77)
PANEL_EDGE = (86, 100, 124)
WELL = (12, 14, 18)
CAPTION = (196, 206, 220)
ACCENT = (96, 170, 255)

# Button states: face gradient top and bottom, symbol colour, inner ring.
STATES = {
    "UP": ((92, 110, 140), (58, 70, 92), WHITE, None),
    "ON": ((124, 150, 190), (80, 100, 134), (255, 255, 255), ACCENT),
    "DW": ((34, 42, 58), (54, 66, 88), (255, 196, 64), None),
    "UN": ((82, 84, 88), (74, 76, 80), (132, 134, 138), None),
}


# ---------------------------------------------------------------- canvas


class Canvas:
    def __init__(self, width, height, colour=MAGENTA):
        self.width = width
        self.height = height
        self.pixels = [list(colour) for _ in range(width * height)]

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = list(colour)

    def blend(self, x, y, colour, alpha):
        if alpha <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        p = self.pixels[y * self.width + x]
        if alpha >= 1:
            p[:] = colour
            return
        for i in range(3):
            p[i] = int(round(p[i] + (colour[i] - p[i]) * alpha))

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            row = y * self.width
            for x in range(max(0, x0), min(self.width, x1)):
                self.pixels[row + x] = list(colour)

    def gradient(self, x0, y0, x1, y1, top, bottom):
        h = max(1, y1 - y0 - 1)
        for y in range(max(0, y0), min(self.height, y1)):
            t = (y - y0) / h
            colour = tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
            self.fill(x0, y, x1, y + 1, colour)

    def rounded(self, x0, y0, x1, y1, radius, colour, top=None, bottom=None):
        """Filled rounded rectangle with hard edges (no blending with what is
        outside, so that magenta stays exact)."""
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            c = colour if top is None else tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
            for x in range(x0, x1):
                if Inside(x, y, x0, y0, x1, y1, radius):
                    self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, colour):
        self.fill(x0, y0, x1, y0 + 1, colour)
        self.fill(x0, y1 - 1, x1, y1, colour)
        self.fill(x0, y0, x0 + 1, y1, colour)
        self.fill(x1 - 1, y0, x1, y1, colour)

    def paint_mask(self, mask, dx, dy, colour):
        for (x, y), a in mask.items():
            self.blend(x + dx, y + dy, colour, a)

    def text(self, s, x, y, colour, size="small", align="left", width=None, fit=None):
        font = FONTS[size]
        w = TextWidth(s, size)
        if align == "center":
            x += ((width or 0) - w) // 2
        elif align == "right":
            x += (width or 0) - w
        for ch in s:
            advance, rows = font.get(ch, font["?"])
            for gy, row in enumerate(rows):
                for gx, digit in enumerate(row):
                    v = int(digit, 16)
                    if v:
                        self.blend(x + gx, y + gy, colour, v / 15.0)
            x += advance

    def bmp(self):
        row_bytes = (self.width * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.height - 1, -1, -1):
            row = bytearray()
            for x in range(self.width):
                r, g, b = self.pixels[y * self.width + x]
                row += bytes((b, g, r))
            row += b"\0" * (row_bytes - len(row))
            data += row
        header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        return header + info + bytes(data)


def Inside(x, y, x0, y0, x1, y1, r):
    """Whether pixel (x, y) lies in the rounded rectangle [x0, x1) x [y0, y1)."""
    if x < x0 or y < y0 or x >= x1 or y >= y1:
        return False
    cx = min(max(x + 0.5, x0 + r), x1 - r)
    cy = min(max(y + 0.5, y0 + r), y1 - r)
    return (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r


def TextWidth(s, size="small"):
    font = FONTS[size]
    return sum(font.get(ch, font["?"])[0] for ch in s)


# ---------------------------------------------------------------- symbols
# A symbol is a coverage mask {(x, y): alpha} made by supersampling a
# predicate over the unit square mapped onto a box of the button.


def Mask(inside, x0, y0, w, h, samples=4):
    mask = {}
    step = 1.0 / samples
    for py in range(h):
        for px in range(w):
            hits = 0
            for sy in range(samples):
                v = (py + (sy + 0.5) * step) / h
                for sx in range(samples):
                    u = (px + (sx + 0.5) * step) / w
                    if inside(u, v):
                        hits += 1
            if hits:
                mask[(x0 + px, y0 + py)] = hits / (samples * samples)
    return mask


def Triangle(a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])

    def inside(u, v):
        d1, d2, d3 = side((u, v), a, b), side((u, v), b, c), side((u, v), c, a)
        return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))

    return inside


def Rect(x0, y0, x1, y1):
    return lambda u, v: x0 <= u <= x1 and y0 <= v <= y1


def Disc(cx, cy, r):
    return lambda u, v: (u - cx) ** 2 + (v - cy) ** 2 <= r * r


def Ring(cx, cy, r, w):
    return lambda u, v: (r - w / 2) ** 2 <= (u - cx) ** 2 + (v - cy) ** 2 <= (r + w / 2) ** 2


def Line(ax, ay, bx, by, w):
    def inside(u, v):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy)))
        return (u - ax - t * dx) ** 2 + (v - ay - t * dy) ** 2 <= (w / 2) ** 2

    return inside


def Union(*shapes):
    return lambda u, v: any(s(u, v) for s in shapes)


def Minus(a, b):
    return lambda u, v: a(u, v) and not b(u, v)


def Arc(cx, cy, r, w, start, end):
    """Ring segment from angle start to end (degrees, 0 = right, counter-clockwise, y down)."""

    def inside(u, v):
        d = math.hypot(u - cx, v - cy)
        if not (r - w / 2 <= d <= r + w / 2):
            return False
        a = math.degrees(math.atan2(cy - v, u - cx)) % 360
        return (a - start) % 360 <= (end - start) % 360

    return inside


LEFT = lambda x0, x1: Triangle((x1, 0.15), (x1, 0.85), (x0, 0.5))  # noqa: E731
RIGHT = lambda x0, x1: Triangle((x0, 0.15), (x0, 0.85), (x1, 0.5))  # noqa: E731

SYMBOLS = {
    # Playback: step symbols with bars, double triangles for fast and ends.
    "PLAY1FIRST": Union(Rect(0.10, 0.15, 0.22, 0.85), LEFT(0.22, 0.56), LEFT(0.56, 0.90)),
    "PLAY2PREVIOUS": Union(LEFT(0.15, 0.62), Rect(0.70, 0.15, 0.85, 0.85)),
    "PLAY3PAUSE": Union(Rect(0.22, 0.15, 0.42, 0.85), Rect(0.58, 0.15, 0.78, 0.85)),
    "PLAY4PLAY": RIGHT(0.22, 0.85),
    "PLAY5NEXT": Union(Rect(0.15, 0.15, 0.30, 0.85), RIGHT(0.38, 0.85)),
    "PLAY6FASTPLAY": Union(RIGHT(0.10, 0.50), RIGHT(0.50, 0.90)),
    "PLAY7LAST": Union(RIGHT(0.10, 0.44), RIGHT(0.44, 0.78), Rect(0.78, 0.15, 0.90, 0.85)),
    # Window.
    "EXIT": Union(Line(0.22, 0.22, 0.78, 0.78, 0.14), Line(0.78, 0.22, 0.22, 0.78, 0.14)),
    "MINIMIZE": Rect(0.20, 0.66, 0.80, 0.80),
    "ABOUT": Union(Ring(0.5, 0.5, 0.36, 0.09), Disc(0.5, 0.31, 0.065), Rect(0.44, 0.42, 0.56, 0.72)),
    # Zoom: a magnifier with +, - or 1:1; full screen: four corners.
    "ZOOMIN": Union(Ring(0.42, 0.42, 0.26, 0.08), Line(0.61, 0.61, 0.86, 0.86, 0.13), Rect(0.30, 0.38, 0.54, 0.46),
                    Rect(0.38, 0.30, 0.46, 0.54)),
    "ZOOMOUT": Union(Ring(0.42, 0.42, 0.26, 0.08), Line(0.61, 0.61, 0.86, 0.86, 0.13), Rect(0.30, 0.38, 0.54, 0.46)),
    "FULLCSCREEN": Union(*(Union(Rect(x, y, x + 0.28, y + 0.08), Rect(x2, y, x2 + 0.08, y + 0.28))
                           for x, y, x2 in ((0.12, 0.12, 0.12), (0.60, 0.12, 0.80)))
                         , *(Union(Rect(x, 0.80, x + 0.28, 0.88), Rect(x2, 0.60, x2 + 0.08, 0.88))
                             for x, x2 in ((0.12, 0.12), (0.60, 0.80)))),
    # Settings list.
    "ADDSETTING": Union(Rect(0.22, 0.44, 0.78, 0.56), Rect(0.44, 0.22, 0.56, 0.78)),
    "RENAME": Union(Line(0.25, 0.75, 0.72, 0.28, 0.16), Triangle((0.14, 0.86), (0.20, 0.66), (0.34, 0.80)),
                    Rect(0.14, 0.88, 0.86, 0.92)),
    "DELETE": Union(Rect(0.22, 0.22, 0.78, 0.30), Rect(0.42, 0.14, 0.58, 0.22),
                    Minus(Rect(0.28, 0.34, 0.72, 0.88), Union(Rect(0.38, 0.42, 0.44, 0.80), Rect(0.56, 0.42, 0.62, 0.80)))),
    "LOADSETTING": Union(Minus(Rect(0.12, 0.30, 0.88, 0.86), Rect(0.18, 0.42, 0.82, 0.80)), Rect(0.12, 0.22, 0.42, 0.32),
                         Triangle((0.50, 0.46), (0.30, 0.66), (0.70, 0.66)), Rect(0.44, 0.62, 0.56, 0.80)),
    "SAVESETTING": Union(Minus(Rect(0.16, 0.14, 0.84, 0.86), Rect(0.30, 0.54, 0.70, 0.80)), Rect(0.34, 0.58, 0.66, 0.76)),
    # File tools (drawn above their label).
    "OPENFILE": Union(Rect(0.10, 0.18, 0.42, 0.34), Rect(0.10, 0.30, 0.90, 0.88)),
    "SAVEIMAGE": Union(Minus(Rect(0.10, 0.12, 0.90, 0.88), Rect(0.18, 0.22, 0.82, 0.78)),
                       Triangle((0.22, 0.74), (0.45, 0.40), (0.66, 0.74)), Disc(0.68, 0.38, 0.09)),
    "SAVEVIDEO": Union(Minus(Rect(0.10, 0.12, 0.90, 0.88), Rect(0.26, 0.12, 0.74, 0.88)),
                       Minus(Rect(0.26, 0.24, 0.74, 0.76), Rect(0.30, 0.28, 0.70, 0.72)),
                       *(Rect(0.14, y, 0.22, y + 0.08) for y in (0.20, 0.46, 0.72)),
                       *(Rect(0.78, y, 0.86, y + 0.08) for y in (0.20, 0.46, 0.72))),
    "PRINT": Union(Minus(Rect(0.28, 0.10, 0.72, 0.40), Rect(0.34, 0.16, 0.66, 0.40)), Rect(0.10, 0.40, 0.90, 0.72),
                   Minus(Rect(0.28, 0.62, 0.72, 0.92), Rect(0.34, 0.62, 0.66, 0.86))),
    "SEGMENT": Union(Rect(0.05, 0.47, 0.95, 0.55), Rect(0.22, 0.18, 0.30, 0.84), Rect(0.22, 0.18, 0.36, 0.26),
                     Rect(0.22, 0.76, 0.36, 0.84), Rect(0.70, 0.18, 0.78, 0.84), Rect(0.64, 0.18, 0.78, 0.26),
                     Rect(0.64, 0.76, 0.78, 0.84)),
    "STABILIZER": Union(Ring(0.5, 0.5, 0.30, 0.09), Rect(0.46, 0.05, 0.54, 0.32), Rect(0.46, 0.68, 0.54, 0.95),
                        Rect(0.05, 0.46, 0.32, 0.54), Rect(0.68, 0.46, 0.95, 0.54), Disc(0.5, 0.5, 0.07)),
    "RETURN": Union(Arc(0.52, 0.50, 0.28, 0.12, 270, 90), Rect(0.30, 0.16, 0.54, 0.28),
                    Triangle((0.08, 0.72), (0.34, 0.56), (0.34, 0.88)), Rect(0.34, 0.72, 0.54, 0.84)),
    # The plug-in's steps.
    "ARROWLEFT": Triangle((0.80, 0.12), (0.80, 0.88), (0.18, 0.5)),
    "ARROWRIGHT": Triangle((0.20, 0.12), (0.20, 0.88), (0.82, 0.5)),
}

# Buttons: stem -> (width, height, label or None, symbol or None)
FILE_TOOL = (64, 48)
BUTTONS = {
    "OPENFILE": FILE_TOOL + ("Open", "OPENFILE"),
    "SAVEIMAGE": FILE_TOOL + ("Image", "SAVEIMAGE"),
    "SAVEVIDEO": FILE_TOOL + ("Video", "SAVEVIDEO"),
    "PRINT": FILE_TOOL + ("Print", "PRINT"),
    "SEGMENT": FILE_TOOL + ("Segment", "SEGMENT"),
    "STABILIZER": FILE_TOOL + ("Stabilize", "STABILIZER"),
    "RETURN": FILE_TOOL + ("Return", "RETURN"),
    "EXIT": (32, 32, None, "EXIT"),
    "MINIMIZE": (32, 32, None, "MINIMIZE"),
    "ABOUT": (32, 32, None, "ABOUT"),
    "PLAY1FIRST": (48, 40, None, "PLAY1FIRST"),
    "PLAY2PREVIOUS": (48, 40, None, "PLAY2PREVIOUS"),
    "PLAY3PAUSE": (48, 40, None, "PLAY3PAUSE"),
    "PLAY4PLAY": (48, 40, None, "PLAY4PLAY"),
    "PLAY5NEXT": (48, 40, None, "PLAY5NEXT"),
    "PLAY6FASTPLAY": (48, 40, None, "PLAY6FASTPLAY"),
    "PLAY7LAST": (48, 40, None, "PLAY7LAST"),
    "ZOOMIN": (40, 40, None, "ZOOMIN"),
    "ZOOMOUT": (40, 40, None, "ZOOMOUT"),
    "ZOOMRESET": (40, 40, "1:1", None),
    "FULLCSCREEN": (40, 40, None, "FULLCSCREEN"),
    "ADDSETTING": (32, 32, None, "ADDSETTING"),
    "RENAME": (32, 32, None, "RENAME"),
    "DELETE": (32, 32, None, "DELETE"),
    "LOADSETTING": (32, 32, None, "LOADSETTING"),
    "SAVESETTING": (32, 32, None, "SAVESETTING"),
    "ARROWLEFT": (16, 16, None, "ARROWLEFT"),
    "ARROWRIGHT": (16, 16, None, "ARROWRIGHT"),
    "SHARPEN": (94, 24, "Sharpen", None),
    "NOISEREDUCED": (94, 24, "Noise Reduce", None),
    "UNDO": (94, 24, "Undo", None),
    "DEFAULT": (94, 24, "Default", None),
}


def SymbolBox(width, height, label):
    """Where a button's symbol goes: a square, above the label when there is one."""
    if label:
        side = height - 22
        return (width - side) // 2, 4, side
    side = min(width, height) - (6 if min(width, height) <= 16 else 12)
    return (width - side) // 2, (height - side) // 2, side


def Button(stem, state, symbol_masks):
    width, height, label, symbol = BUTTONS[stem]
    top, bottom, ink, ring = STATES[state]
    radius = 3 if height <= 16 else 6
    c = Canvas(width, height)
    c.rounded(0, 0, width, height, radius, BLACK)  # the no-click ring
    c.rounded(1, 1, width - 1, height - 1, radius - 1, None, top, bottom)
    if state == "UP" or state == "ON":  # light from above
        for x in range(radius, width - radius):
            c.blend(x, 1, (255, 255, 255), 0.25)
    if ring:
        for y in range(1, height - 1):
            for x in range(1, width - 1):
                if Inside(x, y, 1, 1, width - 1, height - 1, radius - 1) and not Inside(
                        x, y, 3, 3, width - 3, height - 3, max(1, radius - 3)):
                    c.set(x, y, ring)
    shift = 1 if state == "DW" else 0
    if symbol:
        c.paint_mask(symbol_masks[stem], shift, shift, ink)
    if label:
        size = "large" if not symbol and len(label) <= 3 else "small"
        y = height - 18 if symbol else (height - FONTS[size]["height"]) // 2
        c.text(label, shift, y + shift, ink, size, "center", width)
    return c


def Thumb(width, height, disabled):
    """_UP: the thumb of a slider that can be moved; _DW: of a disabled one
    (flat grey, as the buttons' unavailable state)."""
    c = Canvas(width, height)
    c.rounded(0, 0, width, height, 3, (30, 34, 42))
    face_top, face_bottom = ((118, 120, 124), (104, 106, 110)) if disabled else ((236, 240, 246), (168, 178, 194))
    c.rounded(1, 1, width - 1, height - 1, 2, None, face_top, face_bottom)
    grip = (132, 134, 138) if disabled else (96, 106, 122)
    for i in range(3):
        y = height // 2 - 3 + 3 * i
        c.fill(3, y, width - 3, y + 1, grip)
    return c


def PlayBar(width, height):
    c = Canvas(width, height, PANEL)
    groove = height // 2 - 3
    c.rounded(6, groove, width - 6, groove + 6, 3, WELL)
    c.fill(7, groove + 1, width - 7, groove + 2, (40, 46, 58))
    for i in range(11):  # ticks every tenth
        x = 8 + (width - 16) * i // 10
        c.fill(x, groove + 8, x + 1, groove + 11, PANEL_EDGE)
    return c


def Track(width, height, kind):
    c = Canvas(width, height, PANEL)
    y0, y1 = height // 2 - 3, height // 2 + 3
    for x in range(width):
        t = x / max(1, width - 1)
        if kind == "BRIGHTNESS":
            colour = (int(20 + 230 * t),) * 3
        elif kind == "CONTRAST":
            colour = (128,) * 3
        elif kind == "SATURATION":
            colour = tuple(int(round(128 + (v - 128) * t)) for v in (220, 40, 40))
        elif kind == "HUE":
            h = t * 6
            i, f = int(h) % 6, h - int(h)
            colour = [(1, f, 0), (1 - f, 1, 0), (0, 1, f), (0, 1 - f, 1), (f, 0, 1), (1, 0, 1 - f)][i]
            colour = tuple(int(40 + 200 * v) for v in colour)
        else:  # GAMMA: dark to light along a curve
            colour = (int(255 * t ** 0.6),) * 3
        for y in range(y0, y1):
            if kind == "CONTRAST":
                u = (y - y0) / (y1 - y0 - 1)
                d = (u - 0.5) * 2 * t
                colour = (int(128 + 110 * d),) * 3
            c.set(x, y, colour)
    c.frame(0, y0 - 1, width, y1 + 1, (20, 24, 30))
    return c


def Marker(begin):
    c = Canvas(16, 16)
    colour = (90, 220, 120) if begin else (240, 96, 80)
    # A flag on a pole: the pole at the marker's edge, the flag pointing inwards.
    pole = 2 if begin else 12
    c.fill(pole, 1, pole + 2, 15, (20, 24, 30))
    mask = Mask(Triangle((0.25, 0.1), (0.25, 0.6), (0.9, 0.35)) if begin else Triangle((0.75, 0.1), (0.75, 0.6),
                                                                                        (0.1, 0.35)), 0, 0, 16, 16)
    for (x, y), a in mask.items():
        if a > 0.5:
            c.set(x, y, colour)
    return c


def Lock(closed):
    """Locked: a gold padlock with its shackle shut; unlocked: a green one
    with the shackle lifted and swung open. Light metal with a dark outline,
    so that it reads on dark and on light pictures."""
    c = Canvas(15, 20)
    if closed:
        shackle = Union(Arc(0.5, 0.30, 0.27, 0.14, 0, 180), Rect(0.16, 0.30, 0.30, 0.5), Rect(0.70, 0.30, 0.84, 0.5))
        body = (240, 196, 56)
    else:
        shackle = Union(Arc(0.5, 0.22, 0.27, 0.14, 0, 180), Rect(0.16, 0.22, 0.30, 0.30), Rect(0.70, 0.22, 0.84, 0.5))
        body = (110, 214, 124)
    metal = (224, 228, 234)
    mask = Mask(shackle, 0, 0, 15, 20)
    for (x, y), a in mask.items():
        if a > 0.45:
            c.set(x, y, metal)
    c.rounded(1, 9, 14, 20, 2, (24, 24, 28))
    c.rounded(2, 10, 13, 19, 1, body)
    c.fill(7, 12, 8, 17, (24, 24, 28))
    Outline(c, (24, 24, 28))
    return c


def Outline(c, colour):
    """Every transparent pixel next to a drawn one becomes the outline colour."""
    edge = []
    for y in range(c.height):
        for x in range(c.width):
            if c.get(x, y) != list(MAGENTA):
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < c.width and 0 <= ny < c.height and c.get(nx, ny) not in (list(MAGENTA), list(colour)):
                    edge.append((x, y))
                    break
    for x, y in edge:
        c.set(x, y, colour)


def Logo(width, height, big, small, colour):
    c = Canvas(width, height, BACK_TOP)
    c.fill(0, height - 3, width, height, colour)
    c.text(big, 2, -2, (236, 240, 246), "large")
    if small:
        c.text(small, 4 + TextWidth(big, "large") + 8, height - 19, CAPTION, "small")
    return c


# ---------------------------------------------------------------- layouts
# Places of the controls, (left, top, right, bottom) in client pixels.

PLAY_KEYS = ["PlayFirst", "PlayPrevious", "PlayPause", "PlayPaly", "PlayNext", "PlaySpeedPlay", "PlayLast"]


def Row(keys, x0, y0, w, h, gap):
    return {k: (x0 + i * (w + gap), y0, x0 + i * (w + gap) + w, y0 + h) for i, k in enumerate(keys)}


def EnhancerLayout():
    main = {
        "OriginalThumb": (12, 96, 192, 231), "ImageShow": (204, 124, 796, 568), "ThumbList": (12, 268, 192, 640),
        "Thumbnail": (0, 0, 80, 60), "PlayTime": (330, 574, 670, 594), "PXControl": (808, 64, 1016, 756),
        "SliderCtrlBig": (0, 0, 16, 24), "SliderCtrlSmall": (0, 0, 10, 16), "SegmentBegin": (204, 626, 220, 642),
        "SegmentEnd": (780, 626, 796, 642), "PlayBeginTime": (204, 574, 324, 594), "PlayEndTime": (676, 574, 796, 594),
        "WindowAbout": (900, 14, 932, 46), "WindowMin": (940, 14, 972, 46), "WindowExit": (980, 14, 1012, 46),
    }
    play = {"PlayBar": (204, 598, 796, 622)}
    play.update(Row(PLAY_KEYS, 308, 650, 48, 40, 8))
    return {
        "Logo": {"LogoCompany": (12, 10, 172, 50), "LogoAP": (184, 10, 424, 50)},
        "Main": main,
        "PlayTool": play,
        "FileTool": Row(["FileOpen", "FileSaveImage", "FileSaveVideo", "FilePrint", "FileSegment"], 204, 64, 64, 48, 8),
        "Feature": {"Stabilizer": (564, 64, 628, 112)},
        "ThumbnailList": Row(["ListAdd", "ListRename", "ListDelete", "ListLoad", "ListSave"], 12, 650, 32, 32, 4),
        "Zoom": Row(["ZoomIn", "ZoomOut", "ZoomReset", "FullScreen"], 408, 704, 40, 40, 8),
        "Control": PanelLayout(),
    }


SLIDER_KEYS = [("Brighness", "B", "Brightness"), ("Contrast", "C", "Contrast"), ("Saturation", "S", "Saturation"),
               ("Hue", "H", "Hue"), ("Gamma", "G", "Gamma")]
CHECK_KEYS = [("GrayScale", "GrayRegion", "Gray Scale"), ("Normalize", "NormalRegion", "Normalize"),
              ("Equalize", "EqualRegion", "Equalize"), ("Deinterlace", "DeinterlaceRegion", "Deinterlace"),
              ("BOB", "BOBRegion", "Background"), ("Greedy", "GreedyRegion", "Dynamic")]


def PanelLayout():
    """The plug-in's panel, in its own client pixels (208 x 692)."""
    layout = {}
    for i, (key, letter, _) in enumerate(SLIDER_KEYS):
        y = 36 + i * 56 + 20
        layout["LArrow" + letter] = (6, y, 22, y + 16)
        layout[key] = (26, y, 146, y + 16)
        layout["RArrow" + letter] = (150, y, 166, y + 16)
        layout["Edit" + letter] = (170, y, 204, y + 16)
    for i, (key, region, _) in enumerate(CHECK_KEYS):
        indent = 28 if i >= 4 else 12
        layout[key] = layout[region] = (indent, 330 + i * 22, 200, 346 + i * 22)
    layout["FilterList"] = (8, 480, 200, 600)
    layout.update({"Sharpen": (8, 608, 102, 632), "Reduction": (106, 608, 200, 632), "Undo": (8, 640, 102, 664),
                   "Default": (106, 640, 200, 664)})
    return layout


def StabilizerLayout():
    main = {
        "OriginalImageShow": (16, 100, 504, 466), "StabilizedImageShow": (520, 100, 1008, 466),
        "PlayTime": (432, 474, 592, 494), "SliderCtrlBig": (0, 0, 16, 24), "SegmentBegin": (16, 528, 32, 544),
        "SegmentEnd": (992, 528, 1008, 544), "PlayBeginTime": (16, 474, 136, 494), "PlayEndTime": (888, 474, 1008, 494),
        "WindowAbout": (900, 14, 932, 46), "WindowMin": (940, 14, 972, 46), "WindowExit": (980, 14, 1012, 46),
    }
    play = {"PlayBar": (16, 500, 1008, 524)}
    play.update(Row([k for k in PLAY_KEYS if k != "PlaySpeedPlay"], 348, 556, 48, 40, 8))
    control = {
        "Deinterlace": (40, 644, 240, 662), "DeinterlaceRegion": (40, 644, 240, 662),
        "BOB": (60, 668, 260, 686), "BOBRegion": (60, 668, 260, 686),
        "Greedy": (60, 692, 260, 710), "GreedyRegion": (60, 692, 260, 710),
        "Smoothness": (420, 664, 600, 784),
    }
    return {
        "Logo": {"LogoCompany": (12, 10, 172, 50), "LogoAP": (184, 10, 424, 50)},
        "Main": main,
        "PlayTool": play,
        "Control": control,
        "FileTool": Row(["FileOpen", "FileSaveVideo", "FileSegment"], 748, 664, 64, 48, 8),
    }


def LayoutText(layout):
    lines = []
    for section, keys in layout.items():
        lines.append("[%s]" % section)
        for key, r in keys.items():
            lines.append("%s=%d,%d,%d,%d" % ((key,) + tuple(r)))
        if section == "Main":
            lines.append("OEM=0")
        lines.append("")
    return "\r\n".join(lines)


def Panel(c, r, caption=None):
    x0, y0, x1, y1 = r
    c.rounded(x0 - 6, y0 - (26 if caption else 6), x1 + 6, y1 + 6, 6, PANEL)
    c.frame(x0 - 1, y0 - 1, x1 + 1, y1 + 1, PANEL_EDGE)
    c.fill(x0, y0, x1, y1, WELL)
    if caption:
        c.text(caption, x0, y0 - 22, CAPTION)


def WindowBackground(layout, program):
    c = Canvas(1024, 768)
    c.gradient(0, 0, 1024, 768, BACK_TOP, BACK_BOTTOM)
    c.fill(0, 58, 1024, 59, PANEL_EDGE)
    main = layout["Main"]
    if program == "QN":
        Panel(c, main["OriginalThumb"], "Original")
        Panel(c, main["ThumbList"], "Settings")
        Panel(c, main["ImageShow"])
        x0, y0, x1, y1 = main["PXControl"]
        c.rounded(x0 - 2, y0 - 2, x1 + 2, y1 + 2, 6, PANEL_EDGE)
        play_bottom = layout["Zoom"]["ZoomIn"][3]
    else:
        Panel(c, main["OriginalImageShow"], "Original")
        Panel(c, main["StabilizedImageShow"], "Stabilized")
        control = layout["Control"]
        x0, y0 = control["Deinterlace"][0], control["Deinterlace"][1]
        c.rounded(x0 - 24, y0 - 32, 620, 752, 6, PANEL)
        c.text("Deinterlace", x0, y0 - 24, CAPTION)
        f = layout["FileTool"]["FileOpen"]
        c.rounded(f[0] - 28, y0 - 32, 1008, 752, 6, PANEL)
        c.text("Video file", f[0], y0 - 24, CAPTION)
        sx, sy = control["Smoothness"][0], control["Smoothness"][1]
        c.text("Smoothness", sx, sy - 24, CAPTION)
        play_bottom = layout["PlayTool"]["PlayFirst"][3]
    bx0, by0, bx1, by1 = layout["PlayTool"]["PlayBar"]
    c.rounded(bx0 - 8, main["PlayBeginTime"][1] - 4, bx1 + 8, play_bottom + 8, 8, PANEL)
    return c


def PanelBackground(layout):
    x0, y0, x1, y1 = EnhancerLayout()["Main"]["PXControl"]
    c = Canvas(x1 - x0, y1 - y0, PANEL)
    c.frame(0, 0, c.width, c.height, PANEL_EDGE)
    c.text("Adjustments", 8, 8, (236, 240, 246))
    c.fill(8, 26, c.width - 8, 27, PANEL_EDGE)
    for key, letter, caption in SLIDER_KEYS:
        r = layout[key]
        c.text(caption, r[0], r[1] - 18, CAPTION)
        e = layout["Edit" + letter]
        c.rounded(e[0], e[1], e[2], e[3], 2, (226, 230, 236))  # the value is drawn in black on it
    c.fill(8, 318, c.width - 8, 319, PANEL_EDGE)
    c.text("Filters", 8, layout["FilterList"][1] - 20, CAPTION)
    f = layout["FilterList"]
    c.fill(f[0] - 1, f[1] - 1, f[2] + 1, f[3] + 1, PANEL_EDGE)
    return c


# ---------------------------------------------------------------- output


def Write(folder, name, canvas, rc_lines):
    path = os.path.join(folder, name + ".bmp")
    with open(path, "wb") as f:
        f.write(canvas.bmp())
    rc_lines.append('%s BITMAP "%s"' % (name, path.replace("\\", "/")))


def VersionInfo(file_name):
    return [
        "1 VERSIONINFO",
        "FILEVERSION 1,0,0,0",
        "PRODUCTVERSION 1,0,0,0",
        "FILETYPE 2",
        "BEGIN",
        '  BLOCK "StringFileInfo"',
        "  BEGIN",
        '    BLOCK "040904b0"',
        "    BEGIN",
        '      VALUE "FileDescription", "Skin bitmaps of the video suite"',
        '      VALUE "FileVersion", "1.0.0.0"',
        '      VALUE "OriginalFilename", "%s"' % file_name,
        "    END",
        "  END",
        '  BLOCK "VarFileInfo"',
        "  BEGIN",
        '    VALUE "Translation", 0x409, 1200',
        "  END",
        "END",
    ]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = os.path.abspath(sys.argv[1])
    masks = {}
    for stem, (width, height, label, symbol) in BUTTONS.items():
        if symbol:
            x, y, side = SymbolBox(width, height, label)
            masks[stem] = Mask(SYMBOLS[symbol], x, y, side, side)

    shared = {}
    for stem in BUTTONS:
        for state in STATES:
            shared["IDB_%s_%s" % (stem, state)] = Button(stem, state, masks)
    shared["IDB_SLIDERCTRLBIG_UP"] = Thumb(16, 24, False)
    shared["IDB_SLIDERCTRLBIG_DW"] = Thumb(16, 24, True)
    shared["IDB_SLIDERCTRLSMALL_UP"] = Thumb(10, 16, False)
    shared["IDB_SLIDERCTRLSMALL_DW"] = Thumb(10, 16, True)
    shared["IDB_SEGMENTBEGIN_ON"] = Marker(True)
    shared["IDB_SEGMENTEND_ON"] = Marker(False)
    shared["IDB_LOCK_ON"] = Lock(True)
    shared["IDB_LOCK_OFF"] = Lock(False)
    panel = PanelLayout()
    tw = panel["Brighness"][2] - panel["Brighness"][0]
    th = panel["Brighness"][3] - panel["Brighness"][1]
    for kind in ("BRIGHTNESS", "CONTRAST", "SATURATION", "HUE", "GAMMA"):
        shared["IDB_SLIDER" + kind] = Track(tw, th, kind)
    shared["IDB_CONTROLBACKGROUND"] = PanelBackground(panel)
    shared["IDB_QUELMAR"] = Logo(160, 40, "QUELMAR", None, (220, 120, 40))
    shared["IDB_LANTRIVE"] = Logo(240, 40, "Lantrive", "Video Enhancer", ACCENT)
    shared["IDB_LANTRIVE_HSK"] = Logo(240, 40, "Video", "Enhancer", ACCENT)
    shared["IDB_I_TAMSEL"] = Logo(240, 40, "Tamsel", "Video Stabilizer", (120, 210, 140))
    shared["IDB_I_TAMSEL_HSK"] = Logo(240, 40, "Video", "Stabilizer", (120, 210, 140))

    for program, layout in (("QN", EnhancerLayout()), ("ZR", StabilizerLayout())):
        folder = os.path.join(out, program)
        os.makedirs(folder, exist_ok=True)
        bar = layout["PlayTool"]["PlayBar"]
        images = dict(shared)
        images["IDB_SLIDERPLAYING"] = PlayBar(bar[2] - bar[0], bar[3] - bar[1])
        images["IDB_BACKGROUND"] = WindowBackground(layout, program)
        rc = ["// Generated by make_skin.py: the skin bitmaps of %sRes.dll, by name." % program]
        for name in sorted(images):
            Write(folder, name, images[name], rc)
        rc += VersionInfo(program + "Res.dll")
        with open(os.path.join(out, program + "Res.rc"), "w") as f:
            f.write("\n".join(rc) + "\n")
        with open(os.path.join(out, program + "layout.bin"), "w", newline="") as f:
            f.write(LayoutText(layout))


if __name__ == "__main__":
    main()
