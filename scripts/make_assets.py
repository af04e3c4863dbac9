#!/usr/bin/env python3
"""Draw the icons and the sample image from code.

Run from the repository root:  python3 scripts/make_assets.py
It (re)writes assets/kvrico32.png (the window icon, also the 32 x 32 menu
icon), the same drawing at the other sizes of the icon theme
(assets/kvricoN.png for N = 16, 24, 48, 64, 128, 256) and as a scalable
assets/kvrico.svg, all of those sizes in one assets/kelvor.ico (the Windows
program's icon), and assets/sample.png. Only the standard library is used, so a
bare python3 is enough, and the output is the same bytes on every run (a
fixed-seed generator, no clock, no platform fonts).
"""

import math
import os
import struct
import zlib

# ---------------------------------------------------------------- PNG writer


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, channels, pixels):
    """Write 8-bit RGB (3 channels) or RGBA (4) pixels, rows top to bottom.

    Every row uses filter type 0, so the file is plain scanlines under zlib.
    """
    colour_type = {3: 2, 4: 6}[channels]
    stride = width * channels
    rows = [b"\x00" + bytes(pixels[y * stride:(y + 1) * stride]) for y in range(height)]
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr)
            + _chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + _chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


# ------------------------------------------------------------- small helpers


class XorShift:
    """32-bit xorshift: tiny, and identical on every Python version."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF or 1

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return s

    def below(self, n):
        return self.next() % n


def clamp8(v):
    return 0 if v < 0 else 255 if v > 255 else int(v + 0.5)


def hue_rgb(h):
    """Fully saturated colour for hue h in [0, 1)."""
    h6 = (h % 1.0) * 6.0
    i = int(h6)
    f = h6 - i
    up, down = clamp8(255 * f), clamp8(255 * (1 - f))
    return [(255, up, 0), (down, 255, 0), (0, 255, up),
            (0, down, 255), (up, 0, 255), (255, 0, down)][i]


# 5 x 7 glyphs, one string per row, '#' is ink.
FONT = {
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#### ", "    #", "    #", " ### ", "    #", "    #", "#### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "5": ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    "6": [" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "],
    "7": ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    "8": [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    "9": [" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "],
    "A": [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "B": ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    "C": [" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "],
    "D": ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "F": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "],
    "G": [" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"],
    "H": ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "I": [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "K": ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "M": ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    "N": ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "P": ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "T": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    "U": ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "V": ["#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "],
    "W": ["#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"],
    "X": ["#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"],
    "Y": ["#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "],
    "+": ["     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "],
    " ": ["     "] * 7,
}


# -------------------------------------------------------------------- canvas


class Canvas:
    """An RGB image in one bytearray; shapes are drawn as runs of pixels."""

    def __init__(self, width, height, colour):
        self.w, self.h = width, height
        self.px = bytearray(bytes(colour) * (width * height))

    def span(self, y, x0, x1, colour):
        """Pixels x0 .. x1-1 of row y, clipped to the canvas."""
        x0, x1 = max(x0, 0), min(x1, self.w)
        if 0 <= y < self.h and x0 < x1:
            i = (y * self.w + x0) * 3
            self.px[i:i + (x1 - x0) * 3] = bytes(colour) * (x1 - x0)

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            self.span(y, x0, x1, colour)

    def put(self, x, y, colour):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 3
            self.px[i:i + 3] = bytes(colour)

    def row(self, y, x0, data):
        """Copy a prepared run of RGB bytes into row y from column x0."""
        i = (y * self.w + x0) * 3
        self.px[i:i + len(data)] = data

    def line(self, x0, y0, x1, y1, colour):
        """A 1-pixel Bresenham line, both end points included."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, colour)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, colour):
        for y in range(int(cy - r), int(cy + r) + 1):
            d = r * r - (y + 0.5 - cy) ** 2
            if d > 0:
                half = math.sqrt(d)
                self.span(y, int(round(cx - half)), int(round(cx + half)), colour)

    def ring(self, cx, cy, r, colour):
        """A 1-pixel circle outline."""
        steps = int(2 * math.pi * r * 2)
        for k in range(steps):
            a = 2 * math.pi * k / steps
            self.put(int(round(cx + r * math.cos(a))), int(round(cy + r * math.sin(a))), colour)

    def polygon(self, points, colour):
        """Even-odd scanline fill, sampling each pixel at its centre."""
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= yc < by) or (by <= yc < ay):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                self.span(y, int(math.ceil(a - 0.5)), int(math.ceil(b - 0.5)), colour)

    def text(self, x, y, s, scale, colour):
        for ch in s:
            for gy, bits in enumerate(FONT[ch]):
                for gx, bit in enumerate(bits):
                    if bit == "#":
                        self.rect(x + gx * scale, y + gy * scale,
                                  x + (gx + 1) * scale, y + (gy + 1) * scale, colour)
            x += 6 * scale


# --------------------------------------------------------------- sample image

W, H = 1200, 800
WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def draw_hue_sweep(c, x0, y0, x1, y1):
    """Hue runs left to right; each column goes white -> full colour -> black."""
    base = b"".join(bytes(hue_rgb((x - x0) / (x1 - x0))) for x in range(x0, x1))
    mid = (y1 - y0) / 2
    for y in range(y0, y1):
        t = (y - y0 + 0.5) / mid
        if t < 1:   # towards white
            table = bytes(clamp8(v + (255 - v) * (1 - t)) for v in range(256))
        else:       # towards black
            table = bytes(clamp8(v * (2 - t)) for v in range(256))
        c.row(y, x0, base.translate(table))


def draw_arrow_panel(c, x0, y0, x1, y1):
    """A bold arrow pointing up-right with an 'UP' label: flips and turns show at once."""
    c.rect(x0, y0, x1, y1, (24, 28, 48))
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2 + 6
    # The arrow is drawn pointing right, then turned 45 degrees anticlockwise.
    shape = [(-70, -14), (10, -14), (10, -40), (70, 0), (10, 40), (10, 14), (-70, 14)]
    a = math.radians(-45)
    pts = [(cx + px * math.cos(a) - py * math.sin(a), cy + px * math.sin(a) + py * math.cos(a))
           for px, py in shape]
    c.polygon(pts, (255, 196, 0))
    c.text(x0 + 12, y0 + 12, "UP", 4, WHITE)
    # A small red square in the panel's bottom-right corner, for the same reason.
    c.rect(x1 - 26, y1 - 26, x1 - 10, y1 - 10, (230, 40, 40))


def draw_grey_ramps(c, y0, y1, y2):
    """A smooth 0..255 ramp, then 16 flat steps labelled with their hex value."""
    ramp = b"".join(bytes((clamp8(255 * x / (W - 1)),) * 3) for x in range(W))
    for y in range(y0, y1):
        c.row(y, 0, ramp)
    step_w = W // 16
    for k in range(16):
        v = k * 17
        c.rect(k * step_w, y1, (k + 1) * step_w, y2, (v, v, v))
        ink = BLACK if v > 120 else WHITE
        c.text(k * step_w + 4, y1 + 4, "%X" % k, 2, ink)


def draw_shapes_panel(c, x0, y0, x1, y1):
    """Flat colours with hard edges: discs, triangles, a square, a checkerboard."""
    c.rect(x0, y0, x1, y1, (40, 90, 170))
    c.disc(x0 + 90, y0 + 90, 62, (220, 30, 40))
    c.disc(x0 + 90, y0 + 90, 26, (250, 240, 220))
    c.polygon([(x0 + 180, y0 + 160), (x0 + 300, y0 + 30), (x0 + 380, y0 + 160)], (255, 210, 30))
    c.rect(x0 + 30, y0 + 190, x0 + 150, y0 + 310, (40, 180, 70))
    c.polygon([(x0 + 60, y0 + 220), (x0 + 120, y0 + 220), (x0 + 60, y0 + 280)], (250, 250, 250))
    cell = 20
    for j in range(8):
        for i in range(8):
            col = (16, 16, 16) if (i + j) % 2 else (240, 240, 240)
            c.rect(x0 + 190 + i * cell, y0 + 190 + j * cell,
                   x0 + 190 + (i + 1) * cell, y0 + 190 + (j + 1) * cell, col)
    # Small coloured discs at rising sizes along the bottom edge.
    for k in range(7):
        c.disc(x0 + 140 + k * 36, y1 - 50, 3 + k * 2, hue_rgb(k / 7))
    # A right-angled triangle with its right angle in the panel's bottom-left corner.
    c.polygon([(x0 + 8, y1 - 8), (x0 + 8, y1 - 100), (x0 + 100, y1 - 8)], (255, 140, 0))


def draw_lines_panel(c, x0, y0, x1, y1):
    """Fine detail: a 1-px grid, line pairs, diagonals and thin circles."""
    c.rect(x0, y0, x1, y1, (250, 250, 245))
    for x in range(x0, x1, 10):
        c.rect(x, y0, x + 1, y1, (200, 200, 210) if (x - x0) % 50 else (120, 120, 150))
    for y in range(y0, y1, 10):
        c.span(y, x0, x1, (200, 200, 210) if (y - y0) % 50 else (120, 120, 150))
    # Line pairs: alternating 1-px black and white, vertical then horizontal.
    c.rect(x0 + 20, y0 + 20, x0 + 180, y0 + 120, WHITE)
    for x in range(x0 + 20, x0 + 100, 2):
        c.rect(x, y0 + 20, x + 1, y0 + 120, BLACK)
    for y in range(y0 + 20, y0 + 120, 2):
        c.span(y, x0 + 100, x0 + 180, BLACK)
    # Diagonals both ways, so the diagonal motion blur smears one set and keeps the other.
    for k in range(6):
        c.line(x0 + 200 + k * 12, y0 + 120, x0 + 300 + k * 12, y0 + 20, (200, 0, 0))
        c.line(x0 + 200 + k * 12, y0 + 20, x0 + 300 + k * 12, y0 + 120, (0, 0, 200))
    # A fan of lines at many angles.
    fx, fy = x0 + 30, y1 - 30
    for k in range(10):
        a = math.radians(k * 9)
        c.line(fx, fy, int(round(fx + 330 * math.cos(a))), int(round(fy - 330 * math.sin(a))),
               (30, 30, 30) if k % 2 else (0, 120, 60))
    for r in range(20, 120, 12):
        c.ring(x1 - 90, y0 + 250, r, (150, 0, 150))


def draw_label_panel(c, x0, y0, x1, y1, rng):
    """Flat bands, a title and lines of word-like marks: readable only the right way round."""
    bands = [(250, 200, 60), (240, 110, 40), (200, 40, 90), (90, 40, 140)]
    bh = (y1 - y0) // len(bands)
    for k, col in enumerate(bands):
        c.rect(x0, y0 + k * bh, x1, y0 + (k + 1) * bh, col)
    c.text(x0 + 20, y0 + 20, "KELVOR 2", 6, BLACK)
    c.text(x0 + 20, y0 + 78, "SAMPLE 1200X800", 3, (40, 20, 0))
    # Paragraphs of "words": short white bars of random length, left aligned.
    y = y0 + 2 * bh + 8
    while y < y1 - 10:
        x = x0 + 20
        limit = x1 - 20 - rng.below(60)
        while True:
            n = 6 + rng.below(34)
            if x + n > limit:
                break
            c.rect(x, y, x + n, y + 5, WHITE)
            x += n + 6
        y += 12


def draw_texture_panel(c, x0, y0, x1, y1, rng):
    """A radial gradient disc on a flat ground, beside a patch of fine noise."""
    c.rect(x0, y0, x1, y1, (30, 120, 110))
    # Radial gradient disc: smooth inside, hard rim outside.
    cx, cy, r = x0 + 120, (y0 + y1) / 2, 100
    for y in range(int(cy - r), int(cy + r)):
        dy = y + 0.5 - cy
        run = bytearray()
        xs = None
        for x in range(int(cx - r), int(cx + r)):
            dx = x + 0.5 - cx
            d = math.sqrt(dx * dx + dy * dy) / r
            if d < 1:
                if xs is None:
                    xs = x
                hl = math.sqrt((dx + 35) ** 2 + (dy + 35) ** 2) / (1.6 * r)
                t = max(0.0, 1.0 - hl)
                run += bytes((clamp8(40 + 215 * t), clamp8(60 + 180 * t * t), clamp8(200 + 55 * t)))
        if xs is not None:
            c.row(y, xs, bytes(run))
    # Fine noise: a mid colour with independent small offsets per channel.
    nx0, ny0, nx1, ny1 = x0 + 250, y0 + 30, x1 - 20, y1 - 30
    base = (150, 110, 70)
    for y in range(ny0, ny1):
        run = bytearray()
        for _ in range(nx0, nx1):
            n = rng.next()
            run += bytes((base[0] + (n & 31) - 16,
                          base[1] + ((n >> 8) & 31) - 16,
                          base[2] + ((n >> 16) & 31) - 16))
        c.row(y, nx0, bytes(run))


def make_sample():
    rng = XorShift(0x4B56)
    c = Canvas(W, H, (128, 128, 128))
    draw_hue_sweep(c, 0, 0, 1000, 200)
    draw_arrow_panel(c, 1000, 0, 1200, 200)
    draw_grey_ramps(c, 200, 250, 290)
    draw_shapes_panel(c, 0, 290, 400, 800)
    draw_lines_panel(c, 400, 290, 800, 800)
    draw_label_panel(c, 800, 290, 1200, 550, rng)
    draw_texture_panel(c, 800, 550, 1200, 800, rng)
    return c


# ---------------------------------------------------------------------- icon

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# The drawing, in units of a 32 x 32 icon: the tile's rounded square, the
# lens's rim and aperture radii, the hexagonal opening's apothem and the
# highlight.
TILE_LO, TILE_HI, TILE_RADIUS = 1.0, 31.0, 7.0
RIM_OUTER, RIM_INNER = 13.0, 11.0
OPENING = 4.2
HIGHLIGHT_X, HIGHLIGHT_Y, HIGHLIGHT_R = 14.4, 14.4, 1.3
TILE_TOP, TILE_BOTTOM = (30, 40, 90), (50, 70, 130)
RIM = (235, 238, 245)
BLADES = [(240, 70, 60), (250, 170, 40), (250, 225, 60),
          (70, 200, 110), (50, 150, 240), (160, 90, 230)]
OPENING_COLOUR, HIGHLIGHT = (12, 14, 24), (255, 255, 255)


def icon_sample(x, y):
    """Colour and coverage of the icon at a point, in 32 x 32 pixel units.

    A rounded dark tile holding a lens: a pale rim, a six-colour aperture
    and a dark hexagonal opening, with a small highlight.
    """
    # Rounded square: inside if the distance to the inner rectangle is within the radius.
    qx = max(TILE_LO + TILE_RADIUS - x, 0.0, x - (TILE_HI - TILE_RADIUS))
    qy = max(TILE_LO + TILE_RADIUS - y, 0.0, y - (TILE_HI - TILE_RADIUS))
    if qx * qx + qy * qy > TILE_RADIUS * TILE_RADIUS:
        return None
    dx, dy = x - 16.0, y - 16.0
    d = math.hypot(dx, dy)
    if d > RIM_OUTER:
        t = y / 32.0
        return tuple(int(a + (b - a) * t) for a, b in zip(TILE_TOP, TILE_BOTTOM))
    if d > RIM_INNER:
        return RIM
    ang = math.atan2(dy, dx)
    # Hexagon opening: distance to the nearest of six edges, turned by 30 degrees.
    sector = (ang + math.pi / 6) % (math.pi / 3) - math.pi / 6
    if d * math.cos(sector) < OPENING:
        if math.hypot(x - HIGHLIGHT_X, y - HIGHLIGHT_Y) < HIGHLIGHT_R:
            return HIGHLIGHT
        return OPENING_COLOUR
    blade = int(((ang + 2 * math.pi) % (2 * math.pi)) / (math.pi / 3)) % 6
    return BLADES[blade]


def make_icon(size):
    """The icon at size x size pixels, each the average of 4 x 4 samples."""
    ss, unit = 4, 32.0 / size
    px = bytearray()
    for y in range(size):
        for x in range(size):
            acc = [0, 0, 0]
            hits = 0
            for j in range(ss):
                for i in range(ss):
                    col = icon_sample((x + (i + 0.5) / ss) * unit, (y + (j + 0.5) / ss) * unit)
                    if col is not None:
                        hits += 1
                        for k in range(3):
                            acc[k] += col[k]
            if hits:
                px += bytes((acc[0] // hits, acc[1] // hits, acc[2] // hits,
                             (hits * 255 + ss * ss // 2) // (ss * ss)))
            else:
                px += b"\x00\x00\x00\x00"
    return px


def icon_svg():
    """The same drawing as vector shapes, on the 32-unit grid."""
    def colour(c):
        return "#%02x%02x%02x" % c

    def point(radius, degrees):
        a = math.radians(degrees)
        return "%.3f,%.3f" % (16 + radius * math.cos(a), 16 + radius * math.sin(a))

    side = TILE_HI - TILE_LO
    # Screen angles run clockwise (y points down), as atan2 does in icon_sample.
    blades = "".join(
        '<path d="M16,16 L%s A%g,%g 0 0 1 %s Z" fill="%s"/>\n'
        % (point(RIM_INNER, 60 * k), RIM_INNER, RIM_INNER, point(RIM_INNER, 60 * (k + 1)), colour(BLADES[k]))
        for k in range(6))
    corner = OPENING / math.cos(math.pi / 6)
    hexagon = " ".join(point(corner, 30 + 60 * k) for k in range(6))
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">\n'
        '<defs><linearGradient id="tile" x1="0" y1="0" x2="0" y2="32" gradientUnits="userSpaceOnUse">'
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient></defs>\n'
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="url(#tile)"/>\n'
        '<circle cx="16" cy="16" r="%g" fill="%s"/>\n'
        '%s'
        '<polygon points="%s" fill="%s"/>\n'
        '<circle cx="%g" cy="%g" r="%g" fill="%s"/>\n'
        '</svg>\n'
        % (colour(TILE_TOP), colour(TILE_BOTTOM), TILE_LO, TILE_LO, side, side, TILE_RADIUS,
           RIM_OUTER, colour(RIM), blades, hexagon, colour(OPENING_COLOUR),
           HIGHLIGHT_X, HIGHLIGHT_Y, HIGHLIGHT_R, colour(HIGHLIGHT)))


def write_ico(path, pngs):
    """An icon file holding each (size, PNG bytes) pair as it stands."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries, images = b"", b""
    for size, png in pngs:
        # 0 stands for 256 in the one-byte width and height.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
        images += png
        offset += len(png)
    with open(path, "wb") as f:
        f.write(header + entries + images)
    return len(header) + len(entries) + len(images)


def main():
    pngs = []
    for size in ICON_SIZES:
        path = "assets/kvrico%d.png" % size
        print("%-21s %d bytes" % (path, write_png(path, size, size, 4, make_icon(size))))
        with open(path, "rb") as f:
            pngs.append((size, f.read()))
    with open("assets/kvrico.svg", "w") as f:
        f.write(icon_svg())
    print("%-21s %d bytes" % ("assets/kvrico.svg", os.path.getsize("assets/kvrico.svg")))
    print("%-21s %d bytes" % ("assets/kelvor.ico", write_ico("assets/kelvor.ico", pngs)))
    c = make_sample()
    print("%-21s %d bytes" % ("assets/sample.png", write_png("assets/sample.png", c.w, c.h, 3, c.px)))


if __name__ == "__main__":
    main()
