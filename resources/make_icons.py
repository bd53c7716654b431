#!/usr/bin/env python3
"""Draws Kelvane's two icons and writes them as .ico files.

    python3 resources/make_icons.py          # rewrites resources/*.ico beside this script

Kelvane.ico         the program's (and the window's) icon: a small window with a "K" in it,
                    16, 32 and 48 pixels, each in 16 colours (4 bpp) and 256 colours (8 bpp).
KelvaneDocument.ico the .QRX document icon: a page with a folded corner, a few text lines and
                    the program's window mark, 16 and 32 pixels in 16 colours.

Both also hold 32-bit images with an alpha channel at every size the shell and a window at
100% to 200% scaling ask for (DEEP_SIZES): BMP-format up to 64 pixels, the 256-pixel one as a
PNG, as Windows Vista and later read it (smaller, and Explorer's largest views use it).

Standard library only and fully deterministic (no clocks, no randomness, no dict-order
dependence), so a rebuild gives byte-identical files and the committed ones can be checked.
"""

import os
import struct
import sys
import zlib

# The classic Windows 16-colour palette. Index 0 must stay black: transparent pixels carry
# index 0 in the XOR bitmap, so XOR-ing them onto the screen leaves it unchanged.
VGA = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, NAVY, TEAL, SILVER, GREY, RED, BLUE, WHITE = (
    VGA[0], VGA[1], VGA[4], VGA[6], VGA[7], VGA[8], VGA[9], VGA[12], VGA[15])

SUPERSAMPLE = 4  # samples per pixel edge when drawing; also smooths the 256-colour and 32-bit images

# The 32-bit images: the small and large icon at 100%, 125%, 150% and 200% (16/32, 20/40, 24/48,
# 32/64 pixels), and the 256-pixel image of Explorer's largest views, stored as PNG.
DEEP_SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
PNG_FROM = 256  # from this size up an image is stored as PNG


# ---------------------------------------------------------------------------------------------
# Drawing: a picture is a list of layers painted in order; each layer is a shape (a coverage
# test on a point in pixel units) plus a colour for 16-colour and one for 256-colour images.
# Shapes are built per size so frame lines stay whole pixels wide at every size.

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def polygon(points):
    def inside(x, y):
        # Even-odd ray casting.
        hit = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y):
                cross = ax + (y - ay) * (bx - ax) / (by - ay)
                if x < cross:
                    hit = not hit
        return hit
    return inside


def stroke(ax, ay, bx, by, width):
    """A straight bar of the given width from a to b, with square ends."""
    dx, dy = bx - ax, by - ay
    length = (dx * dx + dy * dy) ** 0.5
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return polygon([(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)])


def vertical_gradient(top, bottom, y0, y1):
    def colour(x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    return colour


def render(layers, size, deep, alpha=False):
    """Answers rows of (r, g, b) or None (transparent), top row first; with alpha, rows of
    (r, g, b, a) where a is the share of the pixel the picture covers (0 to 255)."""
    n = SUPERSAMPLE
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            samples = []
            for sy in range(n):
                for sx in range(n):
                    x = px + (sx + 0.5) / n
                    y = py + (sy + 0.5) / n
                    hit = None
                    for shape, flat, rich in layers:
                        if shape(x, y):
                            hit = rich if deep else flat
                            if callable(hit):
                                hit = hit(x / size, y / size)
                    if hit is not None:
                        samples.append(hit)
            if alpha:
                if not samples:
                    row.append((0, 0, 0, 0))
                else:
                    # Straight (not premultiplied) alpha: the covered samples' mean colour.
                    row.append(tuple(round(sum(c[i] for c in samples) / len(samples)) for i in range(3))
                               + (round(255 * len(samples) / (n * n)),))
            elif len(samples) * 2 < n * n:
                row.append(None)  # mostly outside: left to the background
            elif deep:
                row.append(tuple(round(sum(c[i] for c in samples) / len(samples)) for i in range(3)))
            else:
                # 16 colours cannot blend: take the colour covering most of the pixel
                # (ties go to the palette's lower index, so the result is stable).
                counts = {}
                for c in samples:
                    counts[c] = counts.get(c, 0) + 1
                row.append(max(sorted(counts), key=lambda c: (counts[c], -VGA.index(c))))
        rows.append(row)
    return rows


def program_icon(size):
    """A window: dark frame, blue caption bar, white client area holding a red "K"."""
    s = size
    line = max(1, s // 16)
    left, top, right, bottom = round(s * 0.03), round(s * 0.09), s - round(s * 0.03), s - round(s * 0.06)
    caption = top + line + max(3, round(s * 0.19))
    layers = [
        # Frame, then caption bar and client area inset by one line width.
        (rect(left, top, right, bottom), NAVY, (0x10, 0x24, 0x52)),
        (rect(left + line, top + line, right - line, caption), BLUE,
         vertical_gradient((0x4A, 0x8E, 0xE8), (0x12, 0x4A, 0xB0), top / s, caption / s)),
        (rect(left + line, caption + line, right - line, bottom - line), WHITE,
         vertical_gradient((0xFF, 0xFF, 0xFF), (0xDC, 0xE6, 0xF2), caption / s, bottom / s)),
        # A separator line under the caption, in the frame colour.
        (rect(left + line, caption, right - line, caption + line), NAVY, (0x10, 0x24, 0x52)),
    ]
    if s >= 32:
        # Caption buttons: a little square at the right end of the bar.
        b = max(2, round(s * 0.09))
        bx1 = right - line - max(1, round(s * 0.06))
        by0 = top + line + (caption - top - line - b) // 2
        layers.append((rect(bx1 - b, by0, bx1, by0 + b), WHITE, (0xF0, 0xF4, 0xFA)))
    # The "K": one upright bar and two arms meeting near its middle.
    cy0, cy1 = caption + line, bottom - line
    margin = max(1, round((cy1 - cy0) * 0.14))
    ky0, ky1 = cy0 + margin, cy1 - margin
    kx0 = round(s * 0.30)
    w = max(2.0, s * 0.14)
    kx1 = kx0 + w
    mid = ky0 + (ky1 - ky0) * 0.55
    arm_end = s * 0.74
    red_top, red_bottom = (0xE0, 0x30, 0x28), (0x9C, 0x10, 0x10)
    grad = vertical_gradient(red_top, red_bottom, ky0 / s, ky1 / s)
    band = rect(kx0, ky0, s, ky1)  # the arms end square on the bar's top and bottom lines
    upper = stroke(kx1 - w * 0.2, mid + w * 0.2, arm_end + w * 0.1, ky0 - w * 0.4, w * 0.95)
    lower = stroke(kx1 + w * 0.2, mid - w * 0.6, arm_end + w * 0.15, ky1 + w * 0.4, w * 1.05)
    layers += [
        (rect(kx0, ky0, kx1, ky1), RED, grad),
        (lambda x, y: band(x, y) and (upper(x, y) or lower(x, y)), RED, grad),
    ]
    return layers


def document_icon(size):
    """A page with its top-right corner folded over, three text lines and a small window mark."""
    s = size
    line = max(1, s // 32)  # a hairline edge up to 63 pixels, growing with the larger images
    x0, x1 = round(s * 0.16), s - round(s * 0.16)
    y0, y1 = 0, s - line
    fold = round(s * 0.30)
    outer = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    inner = [(x0 + line, y0 + line), (x1 - fold, y0 + line), (x1 - line, y0 + fold + line * 0.5),
             (x1 - line, y1 - line), (x0 + line, y1 - line)]
    layers = [
        (polygon(outer), GREY, GREY),
        (polygon(inner), WHITE, WHITE),
        # The folded flap: a triangle edged like the page.
        (polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]), GREY, GREY),
        (polygon([(x1 - fold + line, y0 + line * 2), (x1 - fold + line, y0 + fold - line),
                  (x1 - line * 2, y0 + fold - line)]), SILVER, SILVER),
    ]
    # Text lines: the first stops short of the fold.
    tx0 = x0 + line + max(1, round(s * 0.08))
    tx1 = x1 - line - max(1, round(s * 0.08))
    pitch = max(2, s // 8)
    ty = y0 + round(s * 0.22)
    for i in range(2 if s < 32 else 3):
        end = x1 - fold - line if i == 0 else tx1
        layers.append((rect(tx0, ty, end, ty + line), GREY, GREY))
        ty += pitch
    # The program's mark: a small window with a blue caption, low on the page.
    mw = round(s * 0.44)
    mh = round(s * 0.30)
    mx0 = tx0
    my1 = y1 - line - max(1, round(s * 0.08))
    my0 = my1 - mh
    cap = my0 + line + max(1, round(mh * 0.22))
    layers += [
        (rect(mx0, my0, mx0 + mw, my1), NAVY, NAVY),
        (rect(mx0 + line, my0 + line, mx0 + mw - line, cap), BLUE, BLUE),
        (rect(mx0 + line, cap, mx0 + mw - line, my1 - line), WHITE, WHITE),
    ]
    if s >= 32:
        # The upright of the program's "K", where there is room for one.
        layers.append((rect(mx0 + 3 * line, cap + line, mx0 + 5 * line, my1 - 2 * line), RED, RED))
    return layers


# ---------------------------------------------------------------------------------------------
# Encoding: classic ICO entries are a BITMAPINFOHEADER (height doubled for XOR + AND), the
# palette, the XOR bitmap bottom-up, then the 1-bit AND mask bottom-up; rows pad to 4 bytes.

def palette_for(rows, bits):
    if bits == 4:
        return list(VGA)
    used = sorted({c for row in rows for c in row if c is not None} - {BLACK})
    # Black first (the transparent pixels' index), then the colours used, padded with black.
    if len(used) > 255:
        raise SystemExit("too many colours for a 256-colour image: %d" % len(used))
    return [BLACK] + used + [BLACK] * (255 - len(used))


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: (sum((a - b) ** 2 for a, b in zip(palette[i], colour)), i))


def quantise(rows, step):
    return [[None if c is None else tuple(min(255, round(v / step) * step) for v in c) for c in row]
            for row in rows]


def encode_image(rows, bits):
    size = len(rows)
    if bits == 8:
        # Coarsen the blends until they fit in 255 colours beside black.
        step = 1
        while len({c for row in quantise(rows, step) for c in row if c is not None} - {BLACK}) > 255:
            step += 1
        rows = quantise(rows, step)
    palette = palette_for(rows, bits)
    lookup = {}
    xor_stride = ((size * bits + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        indices = []
        bits_row = bytearray(and_stride)
        for x, c in enumerate(row):
            if c is None:
                indices.append(0)
                bits_row[x // 8] |= 0x80 >> (x % 8)
            else:
                if c not in lookup:
                    lookup[c] = nearest(palette, c)
                indices.append(lookup[c])
        packed = bytearray(xor_stride)
        if bits == 4:
            for x, i in enumerate(indices):
                packed[x // 2] |= i << (4 if x % 2 == 0 else 0)
        else:
            packed[:size] = bytes(indices)
        xor += packed
        mask += bits_row
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, len(xor) + len(mask), 0, 0,
                         1 << bits, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + colours + bytes(xor) + bytes(mask)


def encode_bgra(rows):
    """A 32-bit image: BGRA bottom-up, then an AND mask that is set where the image is fully
    transparent (read by systems that ignore the alpha channel)."""
    size = len(rows)
    and_stride = ((size + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits_row = bytearray(and_stride)
        for x, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits_row[x // 8] |= 0x80 >> (x % 8)
        mask += bits_row
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def encode_png(rows):
    """An 8-bit RGBA PNG (colour type 6), each row unfiltered; zlib at level 9 is deterministic."""
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def encode(size, bits, rows):
    if bits != 32:
        return encode_image(rows, bits)
    return encode_png(rows) if size >= PNG_FROM else encode_bgra(rows)


def write_ico(path, images):
    """images: list of (size, bits, rows)."""
    blobs = [encode(size, bits, rows) for size, bits, rows in images]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for (size, bits, _), blob in zip(images, blobs):
        # A 256-pixel image is listed as 0 by 0.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bits == 4 else 0, 0, 1, bits,
                           len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = []
    for size in (16, 32, 48):
        layers = program_icon(size)
        program.append((size, 4, render(layers, size, deep=False)))
        program.append((size, 8, render(layers, size, deep=True)))
    document = [(size, 4, render(document_icon(size), size, deep=False)) for size in (16, 32)]
    for images, draw in ((program, program_icon), (document, document_icon)):
        images += [(size, 32, render(draw(size), size, deep=True, alpha=True)) for size in DEEP_SIZES]
    write_ico(os.path.join(here, "Kelvane.ico"), program)
    write_ico(os.path.join(here, "KelvaneDocument.ico"), document)
    return 0


if __name__ == "__main__":
    sys.exit(main())
