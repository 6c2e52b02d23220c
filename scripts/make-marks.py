#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws the server list's marks and writes client/resources/marks.cpp: a
padlock (the server asks a password to play), a star (a favourite), a
circular arrow (redialed: brisvue waits for a place) and a person (a friend
plays there). The Host cell shows one icon, so every sum of the marks is
one icon of its own, ID_MARKS + the sum (lock 1, star 2, redial 4, friend
8): one mark fills the square, two stand side by side, three or four each
keep their quarter. Each as one 16x16 and one 32x32 XPM image, so that a
list row shows them sharp at both common scales. Run from anywhere; needs
only Python 3.

    scripts/make-marks.py
"""
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "client", "resources", "marks.cpp")
SIZES = [16, 32]
SAMPLES = 4  # per pixel and axis: a pixel is drawn when half its samples are covered

INK = (64, 48, 0)        # outlines
GOLD = (224, 176, 32)    # the lock's body, the star's face
STEEL = (96, 96, 96)     # the lock's shackle
TEAL = (0, 128, 112)     # the redial's arrow
BLUE = (48, 96, 192)     # the friend


def lock(x, y):
    """The padlock in a unit square, y downwards: a colour or None."""
    # Body: a rounded rectangle in the lower part.
    if 0.18 <= x <= 0.82 and 0.45 <= y <= 0.92:
        edge = min(x - 0.18, 0.82 - x, y - 0.45, 0.92 - y)
        if math.hypot(x - 0.5, y - 0.66) < 0.06 or (abs(x - 0.5) < 0.03 and 0.66 <= y <= 0.8):
            return INK  # keyhole
        return INK if edge < 0.07 else GOLD
    # Shackle: a half ring above the body.
    r = math.hypot(x - 0.5, y - 0.45)
    if y <= 0.45 and 0.17 <= r <= 0.29:
        return STEEL
    if y > 0.45 and y < 0.5 and (0.21 <= x <= 0.33 or 0.67 <= x <= 0.79):
        return STEEL
    return None


def star_points():
    points = []
    for i in range(10):
        radius = 0.48 if i % 2 == 0 else 0.2
        angle = -math.pi / 2 + i * math.pi / 5
        points.append((0.5 + radius * math.cos(angle), 0.54 + radius * math.sin(angle)))
    return points


STAR = star_points()


def inside(polygon, x, y):
    result = False
    j = len(polygon) - 1
    for i, (xi, yi) in enumerate(polygon):
        xj, yj = polygon[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def edge_distance(polygon, x, y):
    best = 10.0
    for i, (ax, ay) in enumerate(polygon):
        bx, by = polygon[(i + 1) % len(polygon)]
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - (ax + t * dx), y - (ay + t * dy)))
    return best


def star(x, y):
    if not inside(STAR, x, y):
        return None
    return INK if edge_distance(STAR, x, y) < 0.06 else GOLD


def redial(x, y):
    """A circular arrow, open at the upper right, its head pointing on."""
    r = math.hypot(x - 0.5, y - 0.5)
    angle = math.atan2(y - 0.5, x - 0.5)  # y downwards: -pi/2 is the top
    head = [(0.62, 0.05), (0.95, 0.28), (0.58, 0.42)]
    if inside(head, x, y):
        return INK if edge_distance(head, x, y) < 0.05 else TEAL
    if 0.24 <= r <= 0.40 and not (-math.pi / 2 < angle < -math.pi / 8):
        return INK if r < 0.28 or r > 0.36 else TEAL
    return None


def friend(x, y):
    """A person: a head above shoulders."""
    head = math.hypot(x - 0.5, y - 0.3)
    if head <= 0.19:
        return INK if head > 0.14 else BLUE
    # Shoulders: the upper half of an ellipse below the head.
    dx, dy = (x - 0.5) / 0.4, (y - 0.95) / 0.42
    if y <= 0.95 and dx * dx + dy * dy <= 1.0:
        return INK if dx * dx + dy * dy > 0.72 or y > 0.9 else BLUE
    return None


MARKS = [("Lock", lock, 1), ("Star", star, 2), ("Redial", redial, 4), ("Friend", friend, 8)]
QUARTERS = {1: (0.0, 0.0), 2: (0.5, 0.0), 4: (0.0, 0.5), 8: (0.5, 0.5)}


def combined(bits):
    """The shape of the marks whose bits are set: one fills the square, two
    stand side by side at half size, three or four keep their quarters."""
    shapes = [(shape, bit) for _, shape, bit in MARKS if bits & bit]
    if len(shapes) == 1:
        return shapes[0][0]
    if len(shapes) == 2:
        places = [((0.0, 0.25), shapes[0][0]), ((0.5, 0.25), shapes[1][0])]
    else:
        places = [(QUARTERS[bit], shape) for shape, bit in shapes]

    def shape(x, y):
        for (left, top), part in places:
            if left <= x < left + 0.5 and top <= y < top + 0.5:
                return part((x - left) * 2, (y - top) * 2)
        return None

    return shape


def render(shape, size):
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            counts = {}
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = shape((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if colour is not None:
                        counts[colour] = counts.get(colour, 0) + 1
            covered = sum(counts.values())
            if covered * 2 < SAMPLES * SAMPLES:
                row.append(None)
            else:
                row.append(max(counts, key=lambda c: (counts[c], c == INK)))
        pixels.append(row)
    return pixels


def xpm_lines(pixels):
    colours = sorted({p for row in pixels for p in row if p is not None})
    table = {c: chr(ord("A") + i) for i, c in enumerate(colours)}
    size = len(pixels)
    lines = ["%d %d %d 1" % (size, size, len(colours) + 1), ". c None"]
    lines += ["%s c #%02X%02X%02X" % (table[c], *c) for c in colours]
    lines += ["".join("." if p is None else table[p] for p in row) for row in pixels]
    return lines


def name_of(bits):
    return "".join(name for name, _, bit in MARKS if bits & bit)


def main():
    out = [
        "// SPDX-License-Identifier: GPL-2.0-or-later",
        "// The server list's marks: an icon for each sum of the lock (a password",
        "// to play), the star (a favourite), the redial's arrow and the friend,",
        "// ID_MARKS + the sum, at 16 and 32 pixels. Generated by",
        "// scripts/make-marks.py; edit that, not this.",
        '#include "resources/ids.h"',
        '#include "resources/resources.h"',
        "",
        "namespace {",
        "",
    ]
    sums = range(1, 16)
    for bits in sums:
        name = name_of(bits)
        for size in SIZES:
            out.append("const char* const %s%d[] = {" % (name, size))
            out += ['    "%s",' % line for line in xpm_lines(render(combined(bits), size))]
            out += ["};", ""]
        out.append("const POINTERIMAGE %sImages[] = {" % name)
        out += ["    {%d, %d, 8, %s%d}," % (size, size, name, size) for size in SIZES]
        out += ["};", ""]
    out += ["}  // namespace", "", "const POINTERTEMPLATE MarkIcons[MARK_ICON_SUMS - 1] = {"]
    out += ["    {ID_MARKS + %d, %sImages, %d}," % (bits, name_of(bits), len(SIZES)) for bits in sums]
    out += ["};", ""]
    with open(OUTPUT, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
