#!/usr/bin/env python3
"""Draws the program's art and writes it next to this script.

    velorin.ico            the window icon: 32x32 in 2 colours, 32x32 and 16x16 in 16 colours
    icons/velorin-N.png    the same icon for desktop menus, N = 16, 32, 48, 64, 128
    seed-drill.jpg         the 98x160 picture beside the readouts

The build uses the files as committed; run this again only to change the art:

    python3 app/resources/make-art.py

Only the standard library is used, except for the JPEG: Python has no JPEG encoder, so the picture
is written as a PPM and handed to ImageMagick's convert once.
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The 16 colours that every 4-bit icon of the classic desktop uses, in their usual order.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE = 0, 1, 2, 3
NAVY, PURPLE, TEAL, SILVER = 4, 5, 6, 7
GREY, RED, LIME, YELLOW = 8, 9, 10, 11
BLUE, FUCHSIA, AQUA, WHITE = 12, 13, 14, 15


# --- shapes, in a unit square (u to the right, v downwards) --------------------------------------

def in_rounded_square(u, v, margin, radius):
    lo, hi = margin + radius, 1.0 - margin - radius
    du = max(lo - u, 0.0, u - hi)
    dv = max(lo - v, 0.0, v - hi)
    if u < margin or u > 1.0 - margin or v < margin or v > 1.0 - margin:
        return False
    return du * du + dv * dv <= radius * radius


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def in_ellipse(px, py, cx, cy, a, b, angle):
    """Inside an ellipse with semi-axes a (along angle) and b."""
    c, s = math.cos(angle), math.sin(angle)
    x, y = px - cx, py - cy
    along = x * c + y * s
    across = -x * s + y * c
    return (along / a) ** 2 + (across / b) ** 2 <= 1.0


def wheat_ear(px, py, base, tip, grain_len, grain_width, grains=5):
    """'grain', 'edge' (a grain's rim), 'stem' or None for a stylised ear of wheat.

    The ear runs from base (the stem's foot) to tip. The lower 45 % of it is bare stem; the upper
    part carries pairs of grains leaning out from the axis, smaller towards the tip, each with a
    darker rim so that neighbouring grains stay apart.
    """
    bx, by = base
    tx, ty = tip
    axis = math.atan2(ty - by, tx - bx)
    length = math.hypot(tx - bx, ty - by)
    ux, uy = (tx - bx) / length, (ty - by) / length
    ear_start = 0.45
    centres = []
    for k in range(grains):
        s = ear_start + (1.0 - ear_start) * (k + 0.35) / grains
        scale = 1.0 - 0.3 * k / grains
        cx, cy = bx + ux * length * s, by + uy * length * s
        for side in (-1, 1):
            lean = axis + side * 0.62
            centres.append((cx + math.cos(lean) * grain_len * 0.75 * scale,
                            cy + math.sin(lean) * grain_len * 0.75 * scale,
                            grain_len * scale, grain_width * scale, lean))
    top = 0.96
    centres.append((bx + ux * length * top, by + uy * length * top,
                    grain_len * 0.8, grain_width * 0.8, axis))
    for cx, cy, a, b, angle in reversed(centres):  # upper grains lie over lower ones
        if in_ellipse(px, py, cx, cy, a, b, angle):
            return 'grain' if in_ellipse(px, py, cx, cy, a * 0.78, b * 0.6, angle) else 'edge'
    if distance_to_segment(px, py, bx, by, tx, ty) <= grain_width * 0.3:
        return 'stem'
    return None


# --- the icon -------------------------------------------------------------------------------------

def icon_index(u, v):
    """The icon's colour at (u, v) as a palette index, or None where it is transparent."""
    if not in_rounded_square(u, v, 0.02, 0.16):
        return None
    part = wheat_ear(u, v, base=(0.30, 0.99), tip=(0.52, 0.08), grain_len=0.12, grain_width=0.065, grains=4)
    if part == 'grain':
        return YELLOW
    if part in ('edge', 'stem'):
        return OLIVE
    horizon = 0.58
    if v < horizon:
        if math.hypot(u - 0.78, v - 0.22) <= 0.12:
            return YELLOW
        return AQUA
    # Seeded rows running to a vanishing point above the horizon.
    t = (u - 0.5) / (v - horizon + 0.12)
    return GREEN if math.floor(t * 2.2 + 100.0) % 2 == 0 else LIME


def mono_of(index):
    """The 2-colour icon: a black ear and sun on a white sky, black and white rows."""
    if index is None:
        return None
    return 1 if index in (AQUA, LIME, WHITE) else 0


def render_indexed(size, colour_at, samples=4):
    """Each pixel takes the colour that covers most of it (None: transparent)."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            votes = {}
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / size
                    v = (y + (sy + 0.5) / samples) / size
                    c = colour_at(u, v)
                    votes[c] = votes.get(c, 0) + 1
            row.append(max(votes.items(), key=lambda kv: (kv[1], kv[0] is not None))[0])
        rows.append(row)
    return rows


def render_rgba(size, samples=6):
    """Full-colour icon for the desktop: the same shapes, edges smoothed."""
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = icon_index((x + (sx + 0.5) / samples) / size,
                                   (y + (sy + 0.5) / samples) / size)
                    if c is not None:
                        cr, cg, cb = VGA[c]
                        r += cr
                        g += cg
                        b += cb
                        a += 1
            n = samples * samples
            row.append((r // a, g // a, b // a, 255 * a // n) if a else (0, 0, 0, 0))
        pixels.append(row)
    return pixels


def ico_image(rows, bits, palette):
    """One image of an ICO file: BITMAPINFOHEADER, palette, colour bits, transparency mask."""
    size = len(rows)
    xor_stride = ((size * bits + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor_data = bytearray()
    and_data = bytearray()
    for row in reversed(rows):  # bottom-up, as bitmaps are stored
        xor_row = bytearray(xor_stride)
        and_row = bytearray(and_stride)
        for x, c in enumerate(row):
            if c is None:
                and_row[x // 8] |= 0x80 >> (x % 8)
                c = 0  # black under the mask leaves the screen as it is
            bit = x * bits
            xor_row[bit // 8] |= c << (8 - bits - bit % 8)
        xor_data += xor_row
        and_data += and_row
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0,
                         len(xor_data) + len(and_data), 0, 0, 0, 0)
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    return header + colours + bytes(xor_data) + bytes(and_data)


def write_ico(path):
    images = [
        (32, 2, ico_image(render_indexed(32, lambda u, v: mono_of(icon_index(u, v))), 1,
                          [(0, 0, 0), (255, 255, 255)])),
        (32, 16, ico_image(render_indexed(32, icon_index), 4, VGA)),
        (16, 16, ico_image(render_indexed(16, icon_index), 4, VGA)),
    ]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    for size, colours, data in images:
        bits = 1 if colours == 2 else 4
        entries += struct.pack('<BBBBHHII', size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(directory + entries + b''.join(data for _, _, data in images))


def write_png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b''.join(b'\x00' + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


# --- the picture: a seed drill in a sown field, with two ears of wheat in front ------------------

PICTURE_W, PICTURE_H = 98, 160


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def picture_colour(x, y):
    horizon = 70.0
    # Foreground ears first: they stand in front of everything.
    for base, tip in (((16.0, 162.0), (24.0, 92.0)), ((84.0, 162.0), (74.0, 100.0))):
        part = wheat_ear(x, y, base, tip, grain_len=7.0, grain_width=3.4, grains=5)
        if part == 'grain':
            return (232, 190, 72)
        if part == 'edge':
            return (150, 104, 34)
        if part == 'stem':
            return (168, 128, 46)
    # The seed drill on the horizon: hopper, frame, two wheels, coulters.
    if math.hypot(x - 36.0, y - 68.0) <= 6.5 or math.hypot(x - 62.0, y - 68.0) <= 6.5:
        inner = min(math.hypot(x - 36.0, y - 68.0), math.hypot(x - 62.0, y - 68.0))
        return (60, 60, 64) if inner > 2.0 else (190, 190, 196)
    if 26.0 <= x <= 72.0 and 60.0 <= y <= 62.5:
        return (70, 70, 76)
    if 48.0 <= y <= 60.0:
        slope = (y - 48.0) * 0.35
        if 24.0 + slope <= x <= 74.0 - slope:
            return (178, 36, 30) if y > 49.5 else (120, 20, 18)
    for cx in (30.0, 40.0, 50.0, 60.0, 70.0):
        if abs(x - cx) <= 0.8 and 62.5 <= y <= 72.0:
            return (70, 70, 76)
    if y < horizon:
        if math.hypot(x - 76.0, y - 20.0) <= 9.0:
            return (255, 226, 96)
        return mix((64, 120, 196), (196, 222, 240), y / horizon)
    # The sown field: rows running to a point on the horizon, darker soil between green drills.
    t = (x - 49.0) / (y - horizon + 6.0)
    soil = mix((122, 86, 52), (92, 62, 38), (y - horizon) / (PICTURE_H - horizon))
    shoots = mix((96, 150, 60), (64, 124, 40), (y - horizon) / (PICTURE_H - horizon))
    return shoots if (t * 5.0) % 2.0 < 0.7 else soil


def render_picture(samples=3):
    rows = []
    for y in range(PICTURE_H):
        row = []
        for x in range(PICTURE_W):
            r = g = b = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = picture_colour(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)
                    r, g, b = r + c[0], g + c[1], b + c[2]
            n = samples * samples
            row.append((r // n, g // n, b // n))
        rows.append(row)
    return rows


def write_jpeg(path, rows):
    convert = '/usr/bin/convert' if os.access('/usr/bin/convert', os.X_OK) else shutil.which('convert')
    if not convert:
        sys.exit('make-art: ImageMagick\'s convert is needed for the JPEG '
                 '(Debian package imagemagick)')
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, 'picture.ppm')
        with open(ppm, 'wb') as f:
            f.write(b'P6\n%d %d\n255\n' % (len(rows[0]), len(rows)))
            f.write(bytes(c for row in rows for px in row for c in px))
        subprocess.run([convert, ppm, '-strip', '-quality', '92', path], check=True)


def main():
    ico = os.path.join(HERE, 'velorin.ico')
    write_ico(ico)
    print('wrote', ico)
    icons = os.path.join(HERE, 'icons')
    os.makedirs(icons, exist_ok=True)
    for size in (16, 32, 48, 64, 128):
        png = os.path.join(icons, 'velorin-%d.png' % size)
        write_png(png, render_rgba(size))
        print('wrote', png)
    jpg = os.path.join(HERE, 'seed-drill.jpg')
    write_jpeg(jpg, render_picture())
    print('wrote', jpg)


if __name__ == '__main__':
    main()
