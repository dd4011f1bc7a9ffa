#!/usr/bin/env python3
"""Draws the transform handles: a white disc with a dark rim and a dark sign on it.

canvas_scale.png shows a two-headed arrow from the top left to the bottom right, which the canvas turns to the
direction a handle scales in; canvas_rotate.png a turning arrow; canvas_common.png a plain dot.

Usage: make-handle-images.py OUTPUT_FOLDER
"""

import math
import struct
import sys
import zlib

SIZE = 40
CENTRE = (SIZE - 1) / 2
RADIUS = SIZE * 0.42
RIM = 2.0
STROKE = 2.6
WHITE = (255, 255, 255)
DARK = (51, 51, 51)
ACCENT = (40, 120, 220)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def polygon_distance(px, py, points):
    """Signed: negative inside."""
    inside = False
    best = float("inf")
    for i, (ax, ay) in enumerate(points):
        bx, by = points[(i + 1) % len(points)]
        best = min(best, segment_distance(px, py, ax, ay, bx, by))
        if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return -best if inside else best


def coverage(distance):
    """Of a pixel by a shape at that signed distance from its centre."""
    return max(0.0, min(1.0, 0.5 - distance))


def arrow_head(tip_x, tip_y, direction, length, width):
    ux, uy = math.cos(direction), math.sin(direction)
    bx, by = tip_x - ux * length, tip_y - uy * length
    return [(tip_x, tip_y), (bx - uy * width, by + ux * width), (bx + uy * width, by - ux * width)]


def scale_sign(x, y):
    reach = RADIUS * 0.56
    a = (CENTRE - reach, CENTRE - reach)
    b = (CENTRE + reach, CENTRE + reach)
    head = RADIUS * 0.42
    shaft = segment_distance(x, y, a[0] + head * 0.5, a[1] + head * 0.5, b[0] - head * 0.5, b[1] - head * 0.5)
    shaft -= STROKE / 2
    heads = min(polygon_distance(x, y, arrow_head(b[0], b[1], math.pi / 4, head, head * 0.55)),
                polygon_distance(x, y, arrow_head(a[0], a[1], math.pi * 5 / 4, head, head * 0.55)))
    return min(shaft, heads)


def rotate_sign(x, y):
    radius = RADIUS * 0.5
    start, end = math.radians(-60), math.radians(210)
    angle = math.atan2(y - CENTRE, x - CENTRE)
    # Angles from the start, measured the way the arc runs.
    along = (angle - start) % (2 * math.pi)
    if along <= end - start:
        arc = abs(math.hypot(x - CENTRE, y - CENTRE) - radius) - STROKE / 2
    else:
        ends = [(CENTRE + radius * math.cos(a), CENTRE + radius * math.sin(a)) for a in (start, end)]
        arc = min(math.hypot(x - ex, y - ey) for ex, ey in ends) - STROKE / 2
    tip_angle = end + 0.35
    tip = (CENTRE + radius * math.cos(tip_angle), CENTRE + radius * math.sin(tip_angle))
    head = RADIUS * 0.42
    heading = tip_angle + math.pi / 2 - 0.2
    return min(arc, polygon_distance(x, y, arrow_head(tip[0], tip[1], heading, head, head * 0.6)))


def common_sign(x, y):
    return math.hypot(x - CENTRE, y - CENTRE) - RADIUS * 0.32


def over(top, alpha, bottom, bottom_alpha):
    out_alpha = alpha + bottom_alpha * (1 - alpha)
    if out_alpha <= 0:
        return (0, 0, 0), 0.0
    colour = tuple((t * alpha + b * bottom_alpha * (1 - alpha)) / out_alpha for t, b in zip(top, bottom))
    return colour, out_alpha


def image(sign, sign_colour):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            disc = math.hypot(x - CENTRE, y - CENTRE) - RADIUS
            colour, alpha = DARK, coverage(disc) * 0.85
            colour, alpha = over(WHITE, coverage(disc + RIM), colour, alpha)
            colour, alpha = over(sign_colour, coverage(sign(x, y)), colour, alpha)
            row += bytes(round(c) for c in colour) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1]
    for name, sign, colour in (("canvas_scale.png", scale_sign, DARK), ("canvas_rotate.png", rotate_sign, DARK),
                               ("canvas_common.png", common_sign, ACCENT)):
        with open(f"{folder}/{name}", "wb") as file:
            file.write(png(image(sign, colour)))


if __name__ == "__main__":
    main()
