#!/usr/bin/env python3
"""Writes a one-frame SWF movie: the whole stage filled with a focal radial gradient.

    still-focal-movie.py OUT.swf

The picture never changes after the first frame: the saver should draw it once and then
cost almost nothing. Used by scripts/saver-perf.
"""
import struct
import sys


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.used = 0

    def u(self, value, n):
        for i in range(n - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.used += 1
            if self.used == 8:
                self.out.append(self.acc)
                self.acc = self.used = 0

    def s(self, value, n):
        self.u(value & ((1 << n) - 1), n)

    def take(self):
        if self.used:
            self.u(0, 8 - self.used)
        return bytes(self.out)


def sbits(*values):
    n = 1
    for v in values:
        while not -(1 << (n - 1)) <= v < (1 << (n - 1)):
            n += 1
    return n


def rect(x0, x1, y0, y1):
    b = Bits()
    n = sbits(x0, x1, y0, y1)
    b.u(n, 5)
    for v in (x0, x1, y0, y1):
        b.s(v, n)
    return b.take()


def tag(code, body):
    if len(body) < 0x3F:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 0x3F, len(body)) + body


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: still-focal-movie.py OUT.swf")
    width, height = 800 * 20, 600 * 20  # twips
    # The gradient square (-16384..16384) stretched over the stage, centred on it.
    matrix = Bits()
    sx, sy = int(width / 32768 * 65536), int(height / 32768 * 65536)
    n = sbits(sx, sy)
    matrix.u(1, 1)
    matrix.u(n, 5)
    matrix.s(sx, n)
    matrix.s(sy, n)
    matrix.u(0, 1)  # no rotation
    n = sbits(width // 2, height // 2)
    matrix.u(n, 5)
    matrix.s(width // 2, n)
    matrix.s(height // 2, n)
    stops = [(0, (255, 240, 200, 255)), (90, (240, 120, 40, 255)),
             (180, (120, 30, 90, 255)), (255, (20, 20, 60, 255))]
    fill = bytes([0x13]) + matrix.take()
    fill += bytes([len(stops)])  # pad spread, normal interpolation
    for ratio, rgba in stops:
        fill += bytes([ratio, *rgba])
    fill += struct.pack("<h", int(-0.6 * 256))  # focal point, 8.8 fixed
    shape = struct.pack("<H", 1) + rect(0, width, 0, height) + rect(0, width, 0, height)
    shape += bytes([0, 1]) + fill + bytes([0])  # flags; one fill style; no line styles
    records = Bits()
    records.u(1, 4)  # fill index bits
    records.u(0, 4)  # line index bits
    records.u(0b000101, 6)  # style change: fill style 1, move to
    records.u(1, 5)
    records.s(0, 1)
    records.s(0, 1)
    records.u(1, 1)  # fill style 1
    for dx, dy in ((width, 0), (0, height), (-width, 0), (0, -height)):
        n = max(sbits(dx, dy), 2)
        records.u(0b11, 2)  # straight edge
        records.u(n - 2, 4)
        records.u(0, 1)  # vertical or horizontal
        records.u(1 if dx == 0 else 0, 1)
        records.s(dy if dx == 0 else dx, n)
    records.u(0, 6)  # end of shape
    shape += records.take()
    place = bytes([0x06]) + struct.pack("<HH", 1, 1) + bytes([0])
    tags = tag(9, bytes([0, 0, 0])) + tag(83, shape) + tag(26, place) + tag(1, b"") + tag(0, b"")
    header = rect(0, width, 0, height) + struct.pack("<HH", 24 << 8, 1)
    body = header + tags
    with open(sys.argv[1], "wb") as out:
        out.write(b"FWS" + bytes([8]) + struct.pack("<I", 8 + len(body)) + body)


main()
