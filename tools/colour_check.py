#!/usr/bin/env python3
"""How far apart the cat kinds stay for players with a colour-vision deficiency.

    python3 tools/colour_check.py [--assets build/assets] [--min 20]
    python3 tools/colour_check.py --simulate deutan IN.png OUT.png

The first form takes the mean colour of each built pit cat picture
(back/Neko/Neko<k>.png, opaque pixels weighted by alpha, averaged in linear
light), simulates it for protanopia, deuteranopia and tritanopia with the
Machado, Oliveira and Fernandes (2009) matrices at full severity, and prints
the CIELAB distance (CIE 1976) of every pair of kinds that share the pit: the
four kinds of normal play, and the two fever kinds. Exit status 1 when a pair
falls below --min in any view.

The second form writes the simulated view of a whole picture (a screenshot) to
OUT.png, so that a person can look at the pit as such a player sees it.

Python 3 standard library only.
"""

import argparse
import itertools
import math
import os
import struct
import sys
import zlib

# Machado et al. 2009, severity 1.0; they act on linear RGB.
VIEWS = {
    "protan": ((0.152286, 1.052583, -0.204868),
               (0.114503, 0.786281, 0.099216),
               (-0.003882, -0.048116, 1.051998)),
    "deutan": ((0.367322, 0.860646, -0.227968),
               (0.280085, 0.672501, 0.047413),
               (-0.011820, 0.042940, 0.968881)),
    "tritan": ((1.255528, -0.076749, -0.178779),
               (-0.078411, 0.930809, 0.147602),
               (0.004733, 0.691367, 0.303900)),
}
NORMAL_KINDS = (0, 1, 2, 3)
FEVER_KINDS = (4, 5)
MIN_DELTA_E = 20.0

PNG_SIG = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}


# ----------------------------------------------------------------------------
# PNG in and out (8-bit grey, RGB and RGBA, not interlaced: what rsvg-convert
# and the game's screen capture write)
# ----------------------------------------------------------------------------


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """(width, height, channels, rows of bytes) of an 8-bit PNG."""
    with open(path, "rb") as fh:
        data = fh.read()
    if data[:8] != PNG_SIG:
        raise ValueError("%s: not a PNG" % path)
    pos, ihdr, idat = 8, None, []
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    if ihdr is None:
        raise ValueError("%s: no IHDR" % path)
    w, h, depth, ctype, _, _, interlace = ihdr
    if depth != 8 or ctype not in CHANNELS or interlace:
        raise ValueError("%s: only 8-bit, non-interlaced grey/RGB/RGBA PNGs are read" % path)
    n = CHANNELS[ctype]
    raw = zlib.decompress(b"".join(idat))
    stride = w * n
    rows, prev = [], bytearray(stride)
    for y in range(h):
        start = y * (stride + 1)
        ft, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - n] if i >= n else 0
            if ft == 1:
                line[i] = (line[i] + a) & 255
            elif ft == 2:
                line[i] = (line[i] + prev[i]) & 255
            elif ft == 3:
                line[i] = (line[i] + ((a + prev[i]) >> 1)) & 255
            elif ft == 4:
                line[i] = (line[i] + _paeth(a, prev[i], prev[i - n] if i >= n else 0)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, n, rows


def write_png(path, w, h, rows, channels=3):
    """An 8-bit RGB (or, with channels=4, RGBA) PNG from rows of bytes."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + r for r in rows)
    with open(path, "wb") as fh:
        fh.write(PNG_SIG + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2 if channels == 3 else 6, 0, 0, 0))
                 + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


# ----------------------------------------------------------------------------
# Colour
# ----------------------------------------------------------------------------


def to_linear(c):
    c /= 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def to_srgb(v):
    v = max(0.0, min(1.0, v))
    v = v * 12.92 if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055
    return v * 255.0


LINEAR = [to_linear(float(i)) for i in range(256)]


def simulate(view, lin):
    """A linear RGB colour as a player with the given deficiency sees it."""
    if view == "normal":
        return tuple(lin)
    return tuple(max(0.0, min(1.0, sum(m * c for m, c in zip(row, lin)))) for row in VIEWS[view])


def lab(lin):
    """CIELAB (D65) of a linear sRGB colour."""
    r, g, b = lin
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883
    f = lambda t: t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    fx, fy, fz = f(x), f(y), f(z)
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def delta_e(a, b):
    return math.dist(lab(a), lab(b))


def mean_colour(path):
    """Alpha-weighted mean of a picture's pixels, in linear RGB."""
    w, h, n, rows = read_png(path)
    if n < 3:
        raise ValueError("%s: a colour picture is needed" % path)
    sums, weight = [0.0, 0.0, 0.0], 0.0
    for row in rows:
        for i in range(0, w * n, n):
            a = row[i + 3] / 255.0 if n == 4 else 1.0
            # the soft drop shadow (black, 18 %) is not the cat's colour
            if a < 0.5:
                continue
            for c in range(3):
                sums[c] += LINEAR[row[i + c]] * a
            weight += a
    if weight == 0:
        raise ValueError("%s: no opaque pixels" % path)
    return tuple(s / weight for s in sums)


# ----------------------------------------------------------------------------
# Checks
# ----------------------------------------------------------------------------


def pairs():
    return list(itertools.combinations(NORMAL_KINDS, 2)) + list(itertools.combinations(FEVER_KINDS, 2))


def distances(means):
    """{(view, a, b): delta E} for every pair of kinds that share the pit."""
    out = {}
    for view in ("normal",) + tuple(VIEWS):
        for a, b in pairs():
            out[(view, a, b)] = delta_e(simulate(view, means[a]), simulate(view, means[b]))
    return out


def cat_means(assets):
    return {k: mean_colour(os.path.join(assets, "back", "Neko", "Neko%d.png" % k))
            for k in NORMAL_KINDS + FEVER_KINDS}


def report(dist, least):
    views = ("normal",) + tuple(VIEWS)
    lines = ["pair   " + "".join("%9s" % v for v in views)]
    low = []
    for a, b in pairs():
        cells = []
        for v in views:
            d = dist[(v, a, b)]
            cells.append("%8.1f%s" % (d, "*" if d < least else " "))
            if d < least:
                low.append((v, a, b, d))
        lines.append("%d-%d    " % (a, b) + "".join(cells))
    return "\n".join(lines), low


def simulate_picture(view, src, dst):
    w, h, n, rows = read_png(src)
    if n < 3:
        raise ValueError("%s: a colour picture is needed" % src)
    cache, out = {}, []
    for row in rows:
        line = bytearray()
        for i in range(0, w * n, n):
            px = row[i:i + 3]
            got = cache.get(px)
            if got is None:
                sim = simulate(view, [LINEAR[c] for c in px])
                got = cache[px] = bytes(int(round(to_srgb(v))) for v in sim)
            line += got
        out.append(bytes(line))
    write_png(dst, w, h, out)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--assets", default="build/assets")
    ap.add_argument("--min", type=float, default=MIN_DELTA_E, help="least delta E76 a pair may have")
    ap.add_argument("--simulate", nargs=3, metavar=("VIEW", "IN", "OUT"),
                    help="write the simulated view (protan, deutan, tritan) of a picture")
    args = ap.parse_args(argv)
    try:
        if args.simulate:
            view, src, dst = args.simulate
            if view not in VIEWS:
                ap.error("unknown view %r (protan, deutan, tritan)" % view)
            simulate_picture(view, src, dst)
            return 0
        text, low = report(distances(cat_means(args.assets)), args.min)
    except (OSError, ValueError, zlib.error) as e:
        print("colour_check: %s" % e, file=sys.stderr)
        return 2
    print(text)
    for v, a, b, d in low:
        print("kinds %d and %d are only %.1f apart for %s" % (a, b, d, v), file=sys.stderr)
    return 1 if low else 0


if __name__ == "__main__":
    sys.exit(main())
