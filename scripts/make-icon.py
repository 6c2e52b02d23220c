#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws brisvue's program icon, a magnifying glass over a small server
rack, and writes client/resources/icon.cpp: the ID_ICON pointer template
with its five XPM images (32x32 and 40x40 in 16 and 256 colours, 16x16 in
16 colours). From the same drawing it writes the desktop's icons under
packaging/icons/: PNG images of 16 to 256 pixels for the hicolor theme and
a scalable SVG. Run from anywhere; needs only Python 3.

    scripts/make-icon.py [--png DIR]   # --png also writes previews (ImageMagick)
"""
import math
import os
import struct
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "client", "resources", "icon.cpp")
DESKTOP_ICONS = os.path.join(ROOT, "packaging", "icons")
DESKTOP_SIZES = [16, 32, 48, 64, 128, 256]

# (size, colour depth), in the order of the pointer resource.
IMAGES = [(32, 4), (40, 4), (32, 8), (16, 4), (40, 8)]

# The classic 16-colour palette; the 16-colour images use only these.
VGA = {
    "black": (0, 0, 0), "darkblue": (0, 0, 128), "darkgreen": (0, 128, 0),
    "darkcyan": (0, 128, 128), "darkred": (128, 0, 0), "darkpink": (128, 0, 128),
    "brown": (128, 128, 0), "palegray": (204, 204, 204), "darkgray": (128, 128, 128),
    "blue": (0, 0, 255), "green": (0, 255, 0), "cyan": (0, 255, 255),
    "red": (255, 0, 0), "pink": (255, 0, 255), "yellow": (255, 255, 0),
    "white": (255, 255, 255),
}

# Geometry in a unit square, y downwards.
LENS = (0.42, 0.42)
LENS_OUTER = 0.36
LENS_INNER = 0.265
HANDLE = ((0.69, 0.69), (0.91, 0.91))
HANDLE_RADIUS = 0.085


def length(x, y):
    return math.hypot(x, y)


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return length(px - (ax + t * dx), py - (ay + t * dy))


def round_rect_distance(px, py, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    return length(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def lens_distance(px, py):
    return length(px - LENS[0], py - LENS[1])


# Server rack seen through the glass: two units, each a bar with a light.
RACK = [(0.255, 0.285, 0.585, 0.405), (0.255, 0.445, 0.585, 0.565)]


def layers(px, py, t):
    """Yields (inside, true colour, 16-colour name) from the bottom layer up
    for the point (px, py); t is the point's position along the glass's
    diagonal (0 top left, 1 bottom right) for the shading."""
    d_lens = lens_distance(px, py)
    # Glass, lighter at the top left.
    glass = tuple(int(a + (b - a) * t) for a, b in zip((236, 248, 255), (150, 200, 232)))
    yield d_lens < LENS_INNER + 0.01, glass, "white"
    for x0, y0, x1, y1 in RACK:
        inside = round_rect_distance(px, py, x0, y0, x1, y1, 0.025) < 0 and d_lens < LENS_INNER
        yield inside, (58, 72, 94), "darkgray"
        slot = round_rect_distance(px, py, x0 + 0.04, (y0 + y1) / 2 - 0.012, x1 - 0.14, (y0 + y1) / 2 + 0.012, 0.0) < 0
        yield inside and slot, (120, 136, 160), "palegray"
        led = abs(px - (x1 - 0.07)) < 0.032 and abs(py - (y0 + y1) / 2) < 0.032
        yield inside and led, (64, 230, 90), "green"
    # Glare on the glass.
    glare_r = length(px - LENS[0], py - LENS[1])
    angle = math.atan2(py - LENS[1], px - LENS[0])
    glare = 0.19 < glare_r < 0.225 and -2.75 < angle < -1.95
    yield glare, (255, 255, 255), "white"
    # Rim, with a light upper left edge.
    ring = LENS_INNER <= d_lens < LENS_OUTER
    rim = tuple(int(a + (b - a) * t) for a, b in zip((52, 84, 134), (18, 32, 64)))
    yield ring, rim, "darkblue"
    # Handle: a dark grip and a lighter collar where it meets the rim.
    d_handle = segment_distance(px, py, *HANDLE)
    yield d_handle < HANDLE_RADIUS, (40, 40, 44), "black"
    collar = segment_distance(px, py, (0.655, 0.655), (0.72, 0.72)) < HANDLE_RADIUS * 0.95
    yield collar and d_lens >= LENS_OUTER - 0.01, (150, 150, 160), "darkgray"
    # Highlight along the grip.
    shine = segment_distance(px, py, (0.76, 0.735), (0.89, 0.865)) < 0.018
    yield shine, (110, 110, 120), "black"


def sample(px, py):
    t = max(0.0, min(1.0, ((px - 0.15) + (py - 0.15)) / 1.1))
    colour = None
    name = None
    for inside, rgb, vga in layers(px, py, t):
        if inside:
            colour, name = rgb, vga
    return colour, name


# At 16 pixels the drawing is set by hand, pixel by pixel, so that the rim,
# both rack units and the handle stay apart.
PIXELS_16 = [
    "....BBBBB.......",
    "...BBBBBBB......",
    "..BBWWWWWBB.....",
    ".BBWWWWWWWBB....",
    "BBWGGGGGgGWBB...",
    "BBWGGGGGGGWBB...",
    "BBWWWWWWWWWBB...",
    "BBWGGGGGgGWBB...",
    "BBWGGGGGGGWBB...",
    ".BBWWWWWWWBB....",
    "..BBWWWWWBBD....",
    "...BBBBBBBDDK...",
    "....BBBBB..KKK..",
    "............KKK.",
    ".............KKK",
    "..............KK",
]
LEGEND_16 = {"B": "darkblue", "W": "white", "G": "darkgray", "g": "green", "D": "darkgray", "K": "black"}


def pixel_samples(size, x, y, n):
    """The drawing at n x n points evenly inside pixel (x, y)."""
    return [sample((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size) for sy in range(n) for sx in range(n)]


def render(size, depth):
    """Pixels as colour tuples or None (transparent)."""
    if size == 16:
        return [[None if c == "." else VGA[LEGEND_16[c]] for c in row] for row in PIXELS_16]
    n = 4 if depth == 8 else 1  # 256-colour images are smoothed, 16-colour ones stay crisp
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            hits = pixel_samples(size, x, y, n)
            covered = [h for h in hits if h[0] is not None]
            if len(covered) * 2 < len(hits):
                row.append(None)
            elif depth == 4:
                row.append(VGA[covered[0][1]])
            else:
                row.append(tuple(sum(c[0][i] for c in covered) // len(covered) for i in range(3)))
        pixels.append(row)
    return pixels


def quantize(pixels, limit):
    """Merges the nearest colours until at most `limit` are left."""
    counts = {}
    for row in pixels:
        for p in row:
            if p is not None:
                counts[p] = counts.get(p, 0) + 1
    palette = dict((c, c) for c in counts)
    while len(set(palette.values())) > limit:
        colours = sorted(set(palette.values()))
        best = None
        for i, a in enumerate(colours):
            for b in colours[i + 1:]:
                d = sum((a[k] - b[k]) ** 2 for k in range(3))
                if best is None or d < best[0]:
                    best = (d, a, b)
        _, a, b = best
        for c, m in palette.items():
            if m == b:
                palette[c] = a
    return [[None if p is None else palette[p] for p in row] for row in pixels]


def xpm_lines(pixels):
    colours = sorted(set(p for row in pixels for p in row if p is not None))
    symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789#$%&*+-=@^~"
    width = 1 if len(colours) < len(symbols) else 2

    def symbol(i):
        if width == 1:
            return symbols[i]
        return symbols[i // len(symbols)] + symbols[i % len(symbols)]

    table = dict((c, symbol(i)) for i, c in enumerate(colours))
    blank = "." * width
    size = len(pixels)
    lines = ["%d %d %d %d" % (size, size, len(colours) + 1, width), blank + " c None"]
    lines += ["%s c #%02X%02X%02X" % (table[c], *c) for c in colours]
    lines += ["".join(blank if p is None else table[p] for p in row) for row in pixels]
    return lines


def write_cpp(images):
    out = [
        "// SPDX-License-Identifier: GPL-2.0-or-later",
        "// brisvue's program icon ID_ICON: a magnifying glass over a server rack,",
        "// in five images. Generated by scripts/make-icon.py; edit that, not this.",
        '#include "resources/ids.h"',
        '#include "resources/resources.h"',
        "",
        "namespace {",
        "",
    ]
    for (size, depth), lines in images:
        out.append("const char* const Icon%d_%d[] = {" % (size, depth))
        out += ['    "%s",' % line for line in lines]
        out += ["};", ""]
    out.append("const POINTERIMAGE IconImages[] = {")
    for (size, depth), _ in images:
        out.append("    {%d, %d, %d, Icon%d_%d}," % (size, size, depth, size, depth))
    out += [
        "};",
        "",
        "}  // namespace",
        "",
        "const POINTERTEMPLATE AppIcon = {ID_ICON, IconImages, %d};" % len(images),
        "",
    ]
    with open(OUTPUT, "w") as f:
        f.write("\n".join(out))


def render_smooth(size):
    """Pixels as (r, g, b, a) for the desktop: every pixel sampled 4 x 4
    times, its alpha the share of samples the drawing covers. At 16 pixels
    the hand-set drawing is used, as in the program's own icon."""
    if size == 16:
        return [[(0, 0, 0, 0) if c == "." else VGA[LEGEND_16[c]] + (255,) for c in row] for row in PIXELS_16]
    n = 4
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            covered = [colour for colour, _ in pixel_samples(size, x, y, n) if colour is not None]
            if not covered:
                row.append((0, 0, 0, 0))
            else:
                rgb = tuple(sum(c[i] for c in covered) // len(covered) for i in range(3))
                row.append(rgb + ((255 * len(covered) + n * n // 2) // (n * n),))
        pixels.append(row)
    return pixels


def png_bytes(pixels):
    """An 8-bit RGBA PNG, written with zlib alone."""
    size = len(pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def svg_text():
    """The drawing of layers() as vector shapes, in a 256-unit square."""
    k = 256

    def n(v):
        return ("%.2f" % (v * k)).rstrip("0").rstrip(".")

    def hex_colour(rgb):
        return "#%02x%02x%02x" % rgb

    def line(a, b, width, colour, extra=""):
        return '<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="%s" stroke-linecap="round"%s/>' % (
            n(a[0]), n(a[1]), n(b[0]), n(b[1]), hex_colour(colour), n(width), extra)

    cx, cy = LENS
    # The shading runs along the diagonal: 0 at (0.15, 0.15), 1 at (0.7, 0.7).
    out = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        "  <title>brisvue</title>",
        "  <defs>",
        '    <linearGradient id="glass" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" x2="%s" y2="%s">'
        % (n(0.15), n(0.15), n(0.7), n(0.7)),
        '      <stop offset="0" stop-color="#ecf8ff"/><stop offset="1" stop-color="#96c8e8"/>',
        "    </linearGradient>",
        '    <linearGradient id="rim" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" x2="%s" y2="%s">'
        % (n(0.15), n(0.15), n(0.7), n(0.7)),
        '      <stop offset="0" stop-color="#345486"/><stop offset="1" stop-color="#122040"/>',
        "    </linearGradient>",
        '    <clipPath id="lens"><circle cx="%s" cy="%s" r="%s"/></clipPath>' % (n(cx), n(cy), n(LENS_INNER)),
        '    <clipPath id="outside-rim"><path clip-rule="evenodd" d="M0 0H256V256H0Z M%s %s a%s %s 0 1 0 %s 0 a%s %s 0 1 0 %s 0Z"/></clipPath>'
        % (n(cx - (LENS_OUTER - 0.01)), n(cy), n(LENS_OUTER - 0.01), n(LENS_OUTER - 0.01), n(2 * (LENS_OUTER - 0.01)),
           n(LENS_OUTER - 0.01), n(LENS_OUTER - 0.01), n(-2 * (LENS_OUTER - 0.01))),
        "  </defs>",
        '  <circle cx="%s" cy="%s" r="%s" fill="url(#glass)"/>' % (n(cx), n(cy), n(LENS_INNER + 0.01)),
        '  <g clip-path="url(#lens)">',
    ]
    for x0, y0, x1, y1 in RACK:
        mid = (y0 + y1) / 2
        out.append('    <rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="#3a485e"/>'
                   % (n(x0), n(y0), n(x1 - x0), n(y1 - y0), n(0.025)))
        out.append('    <rect x="%s" y="%s" width="%s" height="%s" fill="#7888a0"/>'
                   % (n(x0 + 0.04), n(mid - 0.012), n(x1 - 0.14 - x0 - 0.04), n(0.024)))
        out.append('    <rect x="%s" y="%s" width="%s" height="%s" fill="#40e65a"/>'
                   % (n(x1 - 0.07 - 0.032), n(mid - 0.032), n(0.064), n(0.064)))
    out.append("  </g>")
    # Glare: a short arc on the upper left of the glass.
    r = (0.19 + 0.225) / 2
    a0, a1 = -2.75, -1.95
    out.append('  <path d="M%s %s A%s %s 0 0 1 %s %s" fill="none" stroke="#ffffff" stroke-width="%s"/>' % (
        n(cx + r * math.cos(a0)), n(cy + r * math.sin(a0)), n(r), n(r),
        n(cx + r * math.cos(a1)), n(cy + r * math.sin(a1)), n(0.035)))
    out.append('  <circle cx="%s" cy="%s" r="%s" fill="none" stroke="url(#rim)" stroke-width="%s"/>' % (
        n(cx), n(cy), n((LENS_INNER + LENS_OUTER) / 2), n(LENS_OUTER - LENS_INNER)))
    out.append("  " + line(HANDLE[0], HANDLE[1], 2 * HANDLE_RADIUS, (40, 40, 44)))
    out.append("  " + line((0.655, 0.655), (0.72, 0.72), 2 * HANDLE_RADIUS * 0.95, (150, 150, 160),
                           ' clip-path="url(#outside-rim)"'))
    out.append("  " + line((0.76, 0.735), (0.89, 0.865), 0.036, (110, 110, 120)))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def write_desktop_icons():
    for size in DESKTOP_SIZES:
        folder = os.path.join(DESKTOP_ICONS, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "brisvue.png"), "wb") as f:
            f.write(png_bytes(render_smooth(size)))
    folder = os.path.join(DESKTOP_ICONS, "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "brisvue.svg"), "w") as f:
        f.write(svg_text())


def main():
    write_desktop_icons()
    images = []
    for size, depth in IMAGES:
        pixels = render(size, depth)
        pixels = quantize(pixels, 16 if depth == 4 else 255)
        images.append(((size, depth), xpm_lines(pixels)))
    write_cpp(images)
    if len(sys.argv) == 3 and sys.argv[1] == "--png":
        os.makedirs(sys.argv[2], exist_ok=True)
        for (size, depth), lines in images:
            xpm = os.path.join(sys.argv[2], "icon%d_%d.xpm" % (size, depth))
            with open(xpm, "w") as f:
                f.write("/* XPM */\nstatic char* icon[] = {\n")
                f.write(",\n".join('"%s"' % line for line in lines))
                f.write("\n};\n")
            subprocess.run(["convert", xpm, "-scale", "800%", xpm[:-4] + ".png"], check=True)


if __name__ == "__main__":
    main()
