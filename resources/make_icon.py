#!/usr/bin/env python3
"""Draws the program's icon and writes it as resources/quilmera.ico.

Two images in the 16-colour palette (4 bits per pixel): 32x32 and 16x16.
The picture: a yellow folder with a blue arrow coming down into it, for
"downloads kept in a folder of your choice". Run it again after changing the
drawing; the build embeds the .ico as it is committed.
"""
import os
import struct
import sys

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, OLIVE, NAVY, TEAL, GRAY, YELLOW, BLUE, CYAN, WHITE = 0, 3, 4, 6, 8, 11, 12, 14, 15


class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[None] * size for _ in range(size)]  # None: transparent

    def put(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, fill, outline=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                self.put(x, y, outline if edge and outline is not None else fill)

    def arrow(self, cx, top, shaft_half, shaft_bottom, head_half, tip, fill, outline):
        """A downward arrow centred on column cx (cx is the left of the two
        middle columns, so the arrow is symmetric on an even width)."""
        for y in range(top, shaft_bottom + 1):
            for x in range(cx - shaft_half + 1, cx + shaft_half + 1):
                edge = x in (cx - shaft_half + 1, cx + shaft_half) or y == top
                self.put(x, y, outline if edge else fill)
        rows = tip - shaft_bottom
        for i in range(rows + 1):
            y = shaft_bottom + i
            half = head_half - (head_half * i) // rows
            left, right = cx - half + 1, cx + half
            for x in range(left, right + 1):
                edge = x in (left, right) or i == 0 or i == rows
                if i == 0 and cx - shaft_half + 1 < x < cx + shaft_half:
                    edge = False  # the shaft runs into the head
                self.put(x, y, outline if edge else fill)


def draw_large():
    c = Canvas(32)
    # Folder: back with its tab, then the front flap, with a dark outline.
    c.rect(2, 9, 12, 12, YELLOW, OLIVE)
    c.rect(2, 11, 29, 28, YELLOW, OLIVE)
    c.rect(3, 15, 29, 28, YELLOW, OLIVE)
    for x in range(4, 29):
        c.put(x, 16, WHITE)  # light on the flap's top edge
    for x in range(3, 30):
        c.put(x, 29, GRAY)  # shadow
    c.arrow(15, 1, 3, 13, 7, 21, BLUE, NAVY)
    for y in range(2, 13):
        c.put(14, y, CYAN)  # a highlight down the shaft
    return c


def draw_small():
    c = Canvas(16)
    c.rect(1, 5, 6, 6, YELLOW, OLIVE)
    c.rect(1, 6, 14, 14, YELLOW, OLIVE)
    c.rect(1, 8, 14, 14, YELLOW, OLIVE)
    for x in range(2, 14):
        c.put(x, 9, WHITE)
    c.arrow(7, 0, 2, 6, 4, 11, BLUE, NAVY)
    return c


def bitmap(canvas):
    """The BITMAPINFOHEADER, palette, colour bits and mask of one image."""
    n = canvas.size
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    colour_row = (n * 4 + 31) // 32 * 4
    mask_row = (n + 31) // 32 * 4
    colour, mask = bytearray(), bytearray()
    for y in reversed(range(n)):  # rows are stored from the bottom up
        row = bytearray(colour_row)
        bits = bytearray(mask_row)
        for x in range(n):
            p = canvas.pixels[y][x]
            if p is None:
                bits[x // 8] |= 0x80 >> (x % 8)
                p = BLACK
            row[x // 2] |= p << (4 if x % 2 == 0 else 0)
        colour += row
        mask += bits
    return header + palette + bytes(colour) + bytes(mask)


def main():
    images = [(32, bitmap(draw_large())), (16, bitmap(draw_small()))]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b'', b''
    for size, image in images:
        entries += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
        data += image
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__),
                                                              'quilmera.ico')
    with open(out, 'wb') as f:
        f.write(directory + entries + data)


if __name__ == '__main__':
    main()
