#!/usr/bin/env python3
"""Writes the test glyph font: a small TrueType font named "Segoe MDL2 Assets" with our own simple
drawings for the four code points the dock draws (the menu, Bluetooth and Wi-Fi buttons and the
menus' check mark), so that Wine, which has no such font, shows them in screenshots and golden
frames. Only the test and run prefixes install it; no release carries it.

    tools/glyphfont/glyphfont.py OUT.ttf

The output depends on nothing but this file: the same bytes on every run and every machine.
"""
import math
import struct
import sys

FAMILY = "Segoe MDL2 Assets"
UNITS_PER_EM = 1000
ASCENT = 800  # the line is exactly one em: 800 above the baseline, 200 below
DESCENT = 200
# Every drawing sits in the box x 100..900, y -100..700, centred on the line's middle.
LEFT, RIGHT, BOTTOM, TOP = 100, 900, -100, 700
CENTRE_X = (LEFT + RIGHT) / 2
CENTRE_Y = (BOTTOM + TOP) / 2
STROKE = 70


def area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def contour(points):
    """A closed outline of on-curve points, rounded to font units, turned clockwise (TrueType's
    filled side), without repeated points."""
    rounded = []
    for x, y in points:
        p = (int(round(x)), int(round(y)))
        if not rounded or rounded[-1] != p:
            rounded.append(p)
    if len(rounded) > 1 and rounded[0] == rounded[-1]:
        rounded.pop()
    if area(rounded) > 0:
        rounded.reverse()
    return rounded


def bar(x0, y0, x1, y1):
    return contour([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def segment(a, b, width=STROKE):
    """A straight stroke from a to b with square ends that reach half the width past both points,
    so that strokes meeting at a corner leave no notch."""
    (ax, ay), (bx, by) = a, b
    length = math.hypot(bx - ax, by - ay)
    ux, uy = (bx - ax) / length, (by - ay) / length
    h = width / 2
    ax, ay, bx, by = ax - ux * h, ay - uy * h, bx + ux * h, by + uy * h
    nx, ny = -uy * h, ux * h
    return contour([(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)])


def polyline(points, width=STROKE):
    return [segment(a, b, width) for a, b in zip(points, points[1:])]


def arc_band(cx, cy, inner, outer, start_deg, end_deg, steps=24):
    """The band between two circles about (cx, cy), from one angle to the other."""
    angles = [math.radians(start_deg + (end_deg - start_deg) * i / steps) for i in range(steps + 1)]
    out = [(cx + outer * math.cos(a), cy + outer * math.sin(a)) for a in angles]
    back = [(cx + inner * math.cos(a), cy + inner * math.sin(a)) for a in reversed(angles)]
    return contour(out + back)


def disc(cx, cy, r, steps=24):
    return contour([(cx + r * math.cos(2 * math.pi * i / steps),
                     cy + r * math.sin(2 * math.pi * i / steps)) for i in range(steps)])


def menu_glyph():
    """Three lines."""
    h = STROKE / 2
    return [bar(LEFT + 40, y - h, RIGHT - 40, y + h) for y in (CENTRE_Y + 250, CENTRE_Y, CENTRE_Y - 250)]


def bluetooth_glyph():
    """The rune: a stem with two closed chevrons to its right, and two strokes crossing to the
    left from the chevrons' tips."""
    x, w = CENTRE_X - 40, 210
    top, bottom = TOP - 20, BOTTOM + 20
    upper, lower = CENTRE_Y + 190, CENTRE_Y - 190
    return polyline([(x - w, upper), (x + w, lower), (x, bottom), (x, top), (x + w, upper),
                     (x - w, lower)], width=60)


def wifi_glyph():
    """A dot and three arcs above it, spreading 45 degrees to each side."""
    cx, cy = CENTRE_X, BOTTOM + 60
    shapes = [disc(cx, cy, 60)]
    for radius in (250, 450, 650):
        shapes.append(arc_band(cx, cy, radius - STROKE / 2 - 10, radius + STROKE / 2 - 10, 45, 135))
    return shapes


def check_glyph():
    """A tick: a short stroke down to the right, a long one up to the right."""
    return polyline([(LEFT + 40, CENTRE_Y + 20), (LEFT + 280, CENTRE_Y - 230),
                     (RIGHT - 40, CENTRE_Y + 300)])


def notdef_glyph():
    """A frame: the outer square filled, the inner one turned the other way as its hole."""
    return [bar(LEFT, BOTTOM, RIGHT, TOP), bar(LEFT + 60, BOTTOM + 60, RIGHT - 60, TOP - 60)[::-1]]


# Glyph 0 is .notdef; the rest follow in code-point order, as the character map needs.
GLYPHS = [
    (None, ".notdef", notdef_glyph),
    (0xE701, "wifi", wifi_glyph),
    (0xE702, "bluetooth", bluetooth_glyph),
    (0xE713, "menu", menu_glyph),
    (0xE73E, "checkmark", check_glyph),
]


def glyph_record(contours):
    points = [p for c in contours for p in c]
    if not points:
        return b""
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes([0x01] * len(points))  # every point on the curve, coordinates as 16-bit deltas
    last = 0
    for x, _ in points:
        out += struct.pack(">h", x - last)
        last = x
    last = 0
    for _, y in points:
        out += struct.pack(">h", y - last)
        last = y
    return out + b"\0" * (-len(out) % 4)


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def cmap_table():
    codes = [(code, gid) for gid, (code, _, _) in enumerate(GLYPHS) if code is not None]
    # Format 4: one segment per code point, then the closing 0xFFFF segment.
    ends = [c for c, _ in codes] + [0xFFFF]
    starts = [c for c, _ in codes] + [0xFFFF]
    deltas = [(gid - c) & 0xFFFF for c, gid in codes] + [1]
    seg_x2 = 2 * len(ends)
    search = 2 * 2 ** int(math.log2(len(ends)))
    body = struct.pack(">HHHH", seg_x2, search, int(math.log2(search // 2)), seg_x2 - search)
    body += struct.pack(">%dH" % len(ends), *ends) + b"\0\0"
    body += struct.pack(">%dH" % len(starts), *starts)
    body += struct.pack(">%dH" % len(deltas), *deltas)
    body += struct.pack(">%dH" % len(ends), *([0] * len(ends)))
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def name_table():
    names = [(0, "Test drawings of the Brimlight project"), (1, FAMILY), (2, "Regular"),
             (3, FAMILY + " (Brimlight test glyphs)"), (4, FAMILY), (5, "Version 1.0"),
             (6, "SegoeMDL2Assets")]
    records, strings = b"", b""
    for name_id, text in names:
        data = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(data), len(strings))
        strings += data
    return struct.pack(">HHH", 0, len(names), 6 + 12 * len(names)) + records + strings


def font_bytes():
    outlines = [make() for _, _, make in GLYPHS]
    glyf, offsets = b"", []
    for contours in outlines:
        offsets.append(len(glyf))
        glyf += glyph_record(contours)
    offsets.append(len(glyf))
    loca = struct.pack(">%dI" % len(offsets), *offsets)
    points = [p for contours in outlines for c in contours for p in c]
    x_min, x_max = min(p[0] for p in points), max(p[0] for p in points)
    y_min, y_max = min(p[1] for p in points), max(p[1] for p in points)
    n = len(GLYPHS)
    max_points = max(sum(len(c) for c in contours) for contours in outlines)
    max_contours = max(len(contours) for contours in outlines)

    head = struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                       UNITS_PER_EM, 0, 0, x_min, y_min, x_max, y_max, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, ASCENT, -DESCENT, 0, UNITS_PER_EM, x_min,
                       UNITS_PER_EM - x_max, x_max, 1, 0, 0, 0, 0, 0, 0, 0, n)
    hmtx = b"".join(struct.pack(">Hh", UNITS_PER_EM, min([p[0] for c in contours for p in c] or [0]))
                    for contours in outlines)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, n, max_points, max_contours, 0, 0, 2, 0, 0,
                       0, 0, 0, 0, 0, 0)
    os2 = struct.pack(">HhHHHhhhhhhhhhhh", 4, UNITS_PER_EM, 400, 5, 0, 650, 700, 0, 140, 650, 700, 0,
                      480, 50, 250, 0)
    os2 += bytes(10)  # PANOSE
    os2 += struct.pack(">IIII", 0, 0, 0, 0)  # Unicode ranges
    os2 += b"BRIM"
    os2 += struct.pack(">HHH", 0x0040, 0xE701, 0xE73E)
    os2 += struct.pack(">hhhHH", ASCENT, -DESCENT, 0, ASCENT, DESCENT)
    os2 += struct.pack(">II", 1, 0)  # code pages: Latin 1
    os2 += struct.pack(">hhHHH", 0, 700, 0, 0x20, 0)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)

    tables = {b"OS/2": os2, b"cmap": cmap_table(), b"glyf": glyf, b"head": head, b"hhea": hhea,
              b"hmtx": hmtx, b"loca": loca, b"maxp": maxp, b"name": name_table(), b"post": post}
    tags = sorted(tables)
    search = 16 * 2 ** int(math.log2(len(tags)))
    directory = struct.pack(">IHHHH", 0x00010000, len(tags), search, int(math.log2(search // 16)),
                            16 * len(tags) - search)
    offset = 12 + 16 * len(tags)
    body = b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = directory + body
    # head's checkSumAdjustment makes the whole file sum to the magic number.
    head_at = 12 + 16 * len(tags) + sum(len(tables[t]) + (-len(tables[t]) % 4)
                                        for t in tags[:tags.index(b"head")])
    adjustment = (0xB1B0AFBA - checksum(font)) & 0xFFFFFFFF
    return font[:head_at + 8] + struct.pack(">I", adjustment) + font[head_at + 12:]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: glyphfont.py OUT.ttf")
    with open(sys.argv[1], "wb") as out:
        out.write(font_bytes())


if __name__ == "__main__":
    main()
