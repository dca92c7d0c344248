#!/usr/bin/env python3
"""Draws the player's skin into an installed program folder.

    make_skin.py <program folder>

Writes, for every language folder ("bmp", "TC\\bmp", "RUS\\bmp", "TUR\\bmp"),
the background, the buttons in their four states (normal, pressed or on,
hover, disabled), the sliders with their knobs, the A-B markers, the channel
and hour digits and the logo, all as 24-bit BMP files. Magenta (255, 0, 255)
is the transparent colour of button images. The background keeps the name
"backbg.JPG"; the program reads pictures by their content, and a BMP keeps the
skin free of lossy edges. Also writes "bmp\\back_panel.bmp" (the time and
speed panel the engines print on) and "VYL.ini" (the language setting,
when there is none yet). With --icon it writes the program's icon instead.

Only the Python standard library is used, so the build needs nothing more.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixel_font import GLYPH_HEIGHT, glyph, text_width  # noqa: E402

KEY = (255, 0, 255)


class Canvas:
    def __init__(self, width, height, colour=KEY):
        self.width = width
        self.height = height
        self.pixels = bytearray(bytes(colour) * (width * height))

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 3
            self.pixels[i:i + 3] = bytes(colour)

    def get(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def fill(self, x0, y0, x1, y1, colour):
        """Fills [x0, x1) x [y0, y1)."""
        x0, x1 = max(0, x0), min(self.width, x1)
        row = bytes(colour) * max(0, x1 - x0)
        for y in range(max(0, y0), min(self.height, y1)):
            i = (y * self.width + x0) * 3
            self.pixels[i:i + len(row)] = row

    def gradient(self, x0, y0, x1, y1, top, bottom):
        h = max(1, y1 - y0 - 1)
        for y in range(y0, y1):
            t = (y - y0) / h
            c = tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
            self.fill(x0, y, x1, y + 1, c)

    def frame(self, x0, y0, x1, y1, colour):
        self.fill(x0, y0, x1, y0 + 1, colour)
        self.fill(x0, y1 - 1, x1, y1, colour)
        self.fill(x0, y0, x0 + 1, y1, colour)
        self.fill(x1 - 1, y0, x1, y1, colour)

    def round_corners(self, radius=3, colour=KEY):
        """Keys out the corners so that the shape has rounded ends."""
        for dy in range(radius):
            for dx in range(radius):
                if (radius - dx - 0.5) ** 2 + (radius - dy - 0.5) ** 2 > radius * radius:
                    for x, y in ((dx, dy), (self.width - 1 - dx, dy), (dx, self.height - 1 - dy),
                                 (self.width - 1 - dx, self.height - 1 - dy)):
                        self.put(x, y, colour)

    def polygon(self, points, colour):
        """Fills a polygon given by its corners (scan lines through pixel centres)."""
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            cy = y + 0.5
            xs = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= cy < by) or (by <= cy < ay):
                    xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                self.fill(int(round(a)), y, int(round(b)), y + 1, colour)

    def text(self, x, y, text, colour, scale=2):
        for ch in text:
            g = glyph(ch)
            for gy, row in enumerate(g):
                for gx, on in enumerate(row):
                    if on:
                        self.fill(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, colour)
            x += 6 * scale

    def text_centred(self, text, colour, scale=2, box=None, shadow=None):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        w, h = text_width(text, scale), GLYPH_HEIGHT * scale
        x = x0 + (x1 - x0 - w) // 2
        y = y0 + (y1 - y0 - h + 1) // 2
        if shadow:
            self.text(x + 1, y + 1, text, shadow, scale)
        self.text(x, y, text, colour, scale)

    def paste(self, other, x, y):
        for yy in range(other.height):
            for xx in range(other.width):
                c = other.get(xx, yy)
                if c != KEY:
                    self.put(x + xx, y + yy, c)

    def save(self, path):
        """A bottom-up 24-bit BMP with rows padded to four bytes."""
        stride = (self.width * 3 + 3) & ~3
        image = bytearray()
        pad = b"\0" * (stride - self.width * 3)
        for y in range(self.height - 1, -1, -1):
            row = self.pixels[y * self.width * 3:(y + 1) * self.width * 3]
            row[0::3], row[2::3] = row[2::3], row[0::3]  # RGB to the file's BGR
            image += row + pad
        header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(image), 0, 0, 14 + 40)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(header + info + image)


# Button looks by state: 0 normal, 1 pressed or on, 2 hover, 3 disabled.
STYLES = {
    0: dict(top=(70, 86, 108), bottom=(44, 56, 72), border=(128, 148, 172), ink=(244, 246, 250)),
    1: dict(top=(22, 44, 70), bottom=(34, 70, 108), border=(92, 190, 255), ink=(150, 220, 255)),
    2: dict(top=(96, 122, 152), bottom=(62, 82, 106), border=(200, 222, 246), ink=(255, 244, 170)),
    3: dict(top=(46, 50, 56), bottom=(40, 44, 50), border=(66, 72, 80), ink=(104, 110, 118)),
}


def plate(width, height, state):
    """A rounded button face of one state."""
    s = STYLES[state]
    c = Canvas(width, height)
    c.gradient(0, 0, width, height, s["top"], s["bottom"])
    c.frame(0, 0, width, height, s["border"])
    if state == 1:  # pressed: a darker inner line at the top
        c.fill(1, 1, width - 1, 2, (12, 24, 40))
    c.round_corners(3)
    return c, s["ink"]


def label_button(text, width, height, state, scale=2):
    c, ink = plate(width, height, state)
    while scale > 1 and text_width(text, scale) > width - 6:
        scale -= 1
    c.text_centred(text, ink, scale, shadow=(16, 20, 28) if state != 3 else None)
    return c


def icon_button(draw, width, height, state, text=None):
    """A face with an icon drawn by draw(canvas, ink, box); an optional word right of it."""
    c, ink = plate(width, height, state)
    if text:
        tw = text_width(text, 2)
        icon = height - 12
        x0 = (width - icon - 6 - tw) // 2
        draw(c, ink, (x0, 6, x0 + icon, height - 6))
        c.text(x0 + icon + 6, (height - GLYPH_HEIGHT * 2 + 1) // 2, text, ink, 2)
    else:
        draw(c, ink, (8, 7, width - 8, height - 7))
    return c


# Icons, each drawn into a box (x0, y0, x1, y1).
def tri_right(c, ink, x0, y0, x1, y1):
    c.polygon([(x0, y0), (x1, (y0 + y1) / 2), (x0, y1)], ink)


def tri_left(c, ink, x0, y0, x1, y1):
    c.polygon([(x1, y0), (x0, (y0 + y1) / 2), (x1, y1)], ink)


def icon_play(c, ink, b):
    x0, y0, x1, y1 = b
    w = (y1 - y0) * 0.9
    cx = (x0 + x1) / 2
    tri_right(c, ink, cx - w / 2, y0, cx + w / 2, y1)


def icon_reverse(c, ink, b):
    x0, y0, x1, y1 = b
    w = (y1 - y0) * 0.9
    cx = (x0 + x1) / 2
    tri_left(c, ink, cx - w / 2, y0, cx + w / 2, y1)


def icon_pause(c, ink, b):
    x0, y0, x1, y1 = b
    cx = (x0 + x1) // 2
    c.fill(cx - 7, y0, cx - 2, y1, ink)
    c.fill(cx + 2, y0, cx + 7, y1, ink)


def icon_step_forward(c, ink, b):
    x0, y0, x1, y1 = b
    cx = (x0 + x1) // 2
    tri_right(c, ink, cx - 8, y0, cx + 4, y1)
    c.fill(cx + 5, y0, cx + 8, y1, ink)


def icon_step_back(c, ink, b):
    x0, y0, x1, y1 = b
    cx = (x0 + x1) // 2
    c.fill(cx - 8, y0, cx - 5, y1, ink)
    tri_left(c, ink, cx - 4, y0, cx + 8, y1)


def icon_begin(c, ink, b):
    x0, y0, x1, y1 = b
    cx = (x0 + x1) // 2
    c.fill(cx - 11, y0, cx - 8, y1, ink)
    tri_left(c, ink, cx - 8, y0, cx + 1, y1)
    tri_left(c, ink, cx + 1, y0, cx + 10, y1)


def icon_end(c, ink, b):
    x0, y0, x1, y1 = b
    cx = (x0 + x1) // 2
    tri_right(c, ink, cx - 10, y0, cx - 1, y1)
    tri_right(c, ink, cx - 1, y0, cx + 8, y1)
    c.fill(cx + 8, y0, cx + 11, y1, ink)


def icon_slower(c, ink, b):
    x0, y0, x1, y1 = b
    cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
    tri_right(c, ink, cx - 10, y0 + 2, cx, y1 - 2)
    c.fill(cx + 3, cy - 1, cx + 11, cy + 2, ink)


def icon_faster(c, ink, b):
    x0, y0, x1, y1 = b
    cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
    tri_right(c, ink, cx - 10, y0 + 2, cx, y1 - 2)
    c.fill(cx + 3, cy - 1, cx + 11, cy + 2, ink)
    c.fill(cx + 6, cy - 4, cx + 8, cy + 5, ink)


def icon_calendar(c, ink, b):
    x0, y0, x1, y1 = b
    c.frame(x0, y0 + 2, x1, y1, ink)
    c.fill(x0, y0 + 2, x1, y0 + 6, ink)
    c.fill(x0 + 5, y0, x0 + 7, y0 + 4, ink)
    c.fill(x1 - 7, y0, x1 - 5, y0 + 4, ink)
    for gy in range(y0 + 9, y1 - 2, 5):
        for gx in range(x0 + 3, x1 - 3, 5):
            c.fill(gx, gy, gx + 3, gy + 3, ink)


def icon_check(c, ink, b):
    x0, y0, x1, y1 = b
    c.frame(x0, y0, x1, y1, ink)
    h = y1 - y0
    c.polygon([(x0 + 3, y0 + h * 0.5), (x0 + 6, y0 + h * 0.5 - 3), (x0 + h * 0.45 + 2, y1 - h * 0.35),
               (x1 - 5, y0 + 2), (x1 - 2, y0 + 5), (x0 + h * 0.45 + 2, y1 - 2)], ink)


def icon_corners(c, ink, b):
    x0, y0, x1, y1 = b
    n = max(4, (y1 - y0) // 3)
    for (ax, ay, sx, sy) in ((x0, y0, 1, 1), (x1, y0, -1, 1), (x0, y1, 1, -1), (x1, y1, -1, -1)):
        for i in range(n):
            c.put(ax + sx * i - (1 if sx < 0 else 0), ay - (1 if sy < 0 else 0), ink)
            c.put(ax + sx * i - (1 if sx < 0 else 0), ay - (1 if sy < 0 else 0) + sy, ink)
            c.put(ax - (1 if sx < 0 else 0), ay + sy * i - (1 if sy < 0 else 0), ink)
            c.put(ax - (1 if sx < 0 else 0) + sx, ay + sy * i - (1 if sy < 0 else 0), ink)


def icon_speaker(muted):
    def draw(c, ink, b):
        x0, y0, x1, y1 = b
        cy = (y0 + y1) // 2
        c.fill(x0, cy - 3, x0 + 4, cy + 3, ink)
        c.polygon([(x0 + 4, cy - 3), (x0 + 10, y0), (x0 + 10, y1), (x0 + 4, cy + 3)], ink)
        if muted:
            for i in range(7):
                c.fill(x0 + 12 + i, cy - 3 + i, x0 + 14 + i, cy - 2 + i, (230, 80, 80))
                c.fill(x0 + 12 + i, cy + 3 - i, x0 + 14 + i, cy + 4 - i, (230, 80, 80))
        else:
            for r in (4, 8):
                for dy in range(-r, r + 1):
                    dx = int(round((r * r - dy * dy) ** 0.5))
                    c.put(x0 + 11 + dx, cy + dy, ink)
    return draw


def icon_grid(cells):
    """The tile layout of a view button, drawn as its grid."""
    def draw(c, ink, b):
        x0, y0, x1, y1 = b
        w = h = min(x1 - x0, y1 - y0)
        x0 += ((x1 - x0) - w) // 2
        y0 += ((y1 - y0) - h) // 2
        n = {1: 1, 4: 2, 16: 4, 8: 4, 9: 3, 13: 4}[cells]
        big = {8: 3, 13: 2}.get(cells, 1)
        step = w / n
        c.frame(x0, y0, x0 + w + 1, y0 + h + 1, ink)
        for i in range(1, n):
            p = int(round(i * step))
            # Lines stop where the big tile of Eight and Thirteen covers the grid.
            c.fill(x0 + p, y0 + (int(round(big * step)) if i < big else 0), x0 + p + 1, y0 + h + 1, ink)
            c.fill(x0 + (int(round(big * step)) if i < big else 0), y0 + p, x0 + w + 1, y0 + p + 1, ink)
    return draw


# Texts of the worded buttons, by language folder. Traditional Chinese has no
# glyphs in the skin font and shows the English words.
WORDS = {
    "bmp": dict(open="OPEN", list="EVENTS", full="FULL", segment="A-B", export="EXPORT", advance="ADVANCED",
                language="LANGUAGE", power="EXIT", channel="CHANNEL", hour="HOUR", logo="PLAYER"),
    "RUS": dict(open="ОТКРЫТЬ", list="СОБЫТИЯ", full="ЭКРАН", segment="A-B", export="ЭКСПОРТ", advance="СЕРВИС",
                language="ЯЗЫК", power="ВЫХОД", channel="КАНАЛ", hour="ЧАС", logo="ПЛЕЕР"),
    "TUR": dict(open="AC", list="OLAYLAR", full="TAM", segment="A-B", export="AKTAR", advance="GELISMIS",
                language="DIL", power="CIKIS", channel="KANAL", hour="SAAT", logo="OYNATICI"),
}
WORDS["TC"] = WORDS["bmp"]

# File names per state, in the order 0 normal, 2 hover, 1 pressed, 3 disabled.
STATE_ORDER = (0, 2, 1, 3)

RIGHT_W, RIGHT_H = 112, 34  # the right column of buttons at x = 898
TRANSPORT_W, TRANSPORT_H = 40, 36


def four(names, make):
    """names: the four files for states 0, 2, 1, 3; make(state) draws one."""
    return [(name, (lambda s: (lambda: make(s)))(state)) for name, state in zip(names, STATE_ORDER)]


def skin_images(words):
    """(file name, draw function) for every button, slider and marker image."""
    images = []
    views = {"01": 1, "04": 4, "16": 16, "08": 8, "09": 9, "13": 13}
    for tag, cells in views.items():
        images += four([f"{tag}View0.bmp", f"{tag}View2.bmp", f"{tag}View1.bmp", f"{tag}View0.bmp"],
                       lambda s, cells=cells: icon_button(icon_grid(cells), 40, 28, s))
    for n in range(1, 17):
        images += four([f"channel\\channel{n:02d}.bmp", f"channel\\xchannel{n:02d}.bmp",
                        f"channel\\ychannel{n:02d}.bmp", f"channel\\uchannel{n:02d}.bmp"],
                       lambda s, n=n: label_button(f"CH{n:02d}", 60, 22, s))
    images += four(["power.bmp", "power_3.bmp", "power_4.bmp", "power_2.bmp"],
                   lambda s: label_button(words["power"], 76, 28, s))
    images += four(["pb_OpenFile0.bmp", "pb_OpenFile3.bmp", "pb_OpenFile4.bmp", "pb_OpenFile2.bmp"],
                   lambda s: label_button(words["open"], 112, 40, s))
    for name in ("isearch2.bmp", "esearch2.bmp", "findnext2.bmp", "vsearch2.bmp", "bookmark2.bmp"):
        # Places of tools this player does not have: nothing is drawn there.
        images.append((name, lambda: Canvas(4, 4)))
    images += four(["p_date0.bmp", "p_date3.bmp", "p_date4.bmp", "p_date2.bmp"],
                   lambda s: icon_button(icon_calendar, 40, 40, s))
    images += four(["advanced1.bmp", "advanced3.bmp", "advanced4.bmp", "advanced2.bmp"],
                   lambda s: label_button(words["advance"], RIGHT_W, RIGHT_H, s))
    images += four(["pb_Watermark0.bmp", "pb_Watermark3.bmp", "pb_Watermark4.bmp", "pb_Watermark0.bmp"],
                   lambda s: icon_button(icon_check, 36, 24, s))
    images += four(["pb_eventlog0.bmp", "pb_eventlog3.bmp", "pb_eventlog4.bmp", "pb_eventlog0.bmp"],
                   lambda s: label_button(words["list"], RIGHT_W, RIGHT_H, s))
    for tag, icon in (("play2", icon_step_back), ("play4", icon_reverse), ("play5", icon_pause),
                      ("play6", icon_play), ("play8", icon_step_forward), ("play1", icon_begin),
                      ("play9", icon_end), ("play3", icon_slower), ("play7", icon_faster)):
        images += four([f"{tag}.bmp", f"{tag}_3.bmp", f"{tag}_4.bmp", f"{tag}_2.bmp"],
                       lambda s, icon=icon: icon_button(icon, TRANSPORT_W, TRANSPORT_H, s))
    images += four(["pb_export0.bmp", "pb_export3.bmp", "pb_export4.bmp", "pb_export2.bmp"],
                   lambda s: label_button(words["export"], RIGHT_W, RIGHT_H, s))
    images += four(["segment.bmp", "segment_3.bmp", "segment_4.bmp", "segment_2.bmp"],
                   lambda s: label_button(words["segment"], RIGHT_W, RIGHT_H, s))
    # The sound toggle: state 1 (on) shows the speaker sounding, state 0 muted.
    images += [("voice_1.bmp", lambda: icon_button(icon_speaker(True), 30, 24, 0)),
               ("voice_2.bmp", lambda: icon_button(icon_speaker(True), 30, 24, 2)),
               ("voice_3.bmp", lambda: icon_button(icon_speaker(False), 30, 24, 1))]
    images += four(["fullscreen.bmp", "fullscreen_3.bmp", "fullscreen_4.bmp", "fullscreen_2.bmp"],
                   lambda s: icon_button(icon_corners, RIGHT_W, RIGHT_H, s, words["full"]))
    images += four(["Languages.bmp", "Languages3.bmp", "Languages4.bmp", "Languages2.bmp"],
                   lambda s: label_button(words["language"], RIGHT_W, RIGHT_H, s))
    for h in range(24):
        images += four([f"small\\{h:02d}-un.bmp", f"small\\xselect{h:02d}.bmp", f"small\\xxselect{h:02d}.bmp",
                        f"small\\{h:02d}-un.bmp"], lambda s, h=h: hour_label(h, s))
    images.append(("quelmar.bmp", lambda: logo(words["logo"])))
    images.append(("voice_slider.bmp", lambda: knob(10, 16)))
    images.append(("voice_bar.bmp", lambda: slider_back(240, 16)))
    images.append(("slider.bmp", lambda: knob(12, 22)))
    images.append(("slider_back.bmp", lambda: slider_back(736, 22)))
    images.append(("right.bmp", lambda: marker("A", (90, 220, 120))))
    images.append(("left.bmp", lambda: marker("B", (255, 110, 90))))
    # Duplicate names (the disabled image of some buttons is their normal one) draw once.
    seen, unique = set(), []
    for name, make in images:
        if name not in seen:
            seen.add(name)
            unique.append((name, make))
    return unique


def hour_label(h, state):
    c = Canvas(29, 18, (28, 33, 41))
    ink = {0: (150, 160, 175), 1: (150, 220, 255), 2: (255, 244, 170), 3: (150, 160, 175)}[state]
    c.text_centred(f"{h:02d}", ink, 2)
    return c


def knob(width, height):
    c = Canvas(width, height)
    c.gradient(0, 0, width, height, (236, 240, 246), (160, 172, 188))
    c.frame(0, 0, width, height, (40, 48, 60))
    c.fill(width // 2 - 1, 4, width // 2 + 1, height - 4, (60, 70, 86))
    c.round_corners(2)
    return c


def slider_back(width, height):
    c = Canvas(width, height, (24, 28, 35))
    mid = height // 2
    c.fill(2, mid - 2, width - 2, mid + 2, (70, 80, 96))
    c.fill(2, mid - 2, width - 2, mid - 1, (40, 46, 56))
    return c


def marker(letter, colour):
    c = Canvas(11, 22)
    c.fill(5, 0, 7, 22, colour)
    c.text(1, 0, letter, colour, 1)
    c.polygon([(1, 21), (5, 14), (10, 21)], colour)
    return c


def logo(subtitle):
    c = Canvas(150, 56)
    c.text_centred("LUMENO", (236, 242, 250), 3, box=(0, 2, 150, 30), shadow=(10, 12, 16))
    c.text_centred(subtitle, (92, 190, 255), 2, box=(0, 32, 150, 54))
    return c


def background(words):
    c = Canvas(1024, 768)
    c.gradient(0, 0, 1024, 768, (30, 35, 44), (18, 21, 27))
    # The video window's frame and the two control areas.
    c.frame(21, 15, 829, 623, (70, 80, 96))
    c.frame(22, 16, 828, 622, (12, 14, 18))
    c.fill(4, 624, 1020, 625, (60, 68, 82))
    c.fill(830, 70, 831, 620, (60, 68, 82))
    c.text(834, 222, words["channel"], (150, 160, 175), 2)
    c.text(24, 745, words["hour"], (150, 160, 175), 2)
    return c


def time_panel():
    c = Canvas(352, 18, (214, 222, 234))
    c.frame(0, 0, 352, 18, (120, 132, 150))
    return c


def write_icon(path):
    """The program's icon: a 32 x 32 play sign on the skin's slate, as a Windows .ico."""
    c = Canvas(32, 32, (44, 56, 72))
    c.gradient(0, 0, 32, 32, (70, 86, 108), (34, 44, 58))
    c.frame(0, 0, 32, 32, (128, 148, 172))
    c.polygon([(10, 7), (25, 16), (10, 25)], (92, 190, 255))
    pixels = bytearray()
    for y in range(31, -1, -1):
        for x in range(32):
            r, g, b = c.get(x, y)
            pixels += bytes((b, g, r, 255))
    mask = bytes(4 * 32)  # every pixel opaque
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + pixels + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(image), 6 + 16)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + entry + image)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--icon":
        write_icon(sys.argv[2])
        return 0
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_skin.py <program folder> | --icon <file.ico>\n")
        return 2
    root = sys.argv[1]
    folders = {"bmp": "bmp", "TC": os.path.join("TC", "bmp"), "RUS": os.path.join("RUS", "bmp"),
               "TUR": os.path.join("TUR", "bmp")}
    for language, folder in folders.items():
        words = WORDS[language]
        base = os.path.join(root, folder)
        background(words).save(os.path.join(base, "backbg.JPG"))
        for name, make in skin_images(words):
            make().save(os.path.join(base, *name.split("\\")))
    time_panel().save(os.path.join(root, "bmp", "back_panel.bmp"))
    # The language setting: the command id of English as text, zero-padded to
    # 10 bytes. A setting the user already made stays.
    setting = os.path.join(root, "VYL.ini")
    if not os.path.exists(setting):
        with open(setting, "wb") as f:
            f.write(b"32774".ljust(10, b"\0"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
