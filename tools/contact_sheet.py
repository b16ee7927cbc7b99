#!/usr/bin/env python3
"""Contact sheets of every built picture, for looking at the art as a set.

    python3 tools/contact_sheet.py [--assets build/assets] [--out build/shots] [--only PREFIX ...]

Writes build/shots/contact_sheet_1x_light.png, _1x_dark, _2x_light and
_2x_dark (with _2, _3 ... pages when a sheet gets too tall): every PNG at 1x
(its size in design points, as on a standard screen) and at 2x (its own
pixels, as on the game's 2x screens), labelled with its name and pixel size,
on a light (menu cream) or a dark background. The sheet is an SVG that references the PNGs by absolute path,
converted with rsvg-convert (librsvg only loads files at or below the SVG's
folder, so the SVG is written next to the assets folder).
"""

import argparse
import os
import struct
import subprocess
import sys

BACKGROUNDS = {"light": ("#FFF4E0", "#8A644A", "#F1E3C8"), "dark": ("#2B2540", "#FFFFFF", "#3A3355")}
SHEET_W = 2400
PAGE_H = 12000
PAD = 16
LABEL_H = 30


def png_size(path):
    with open(path, "rb") as fh:
        head = fh.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def collect(assets, only):
    items = []
    for dirpath, dirnames, filenames in os.walk(assets):
        dirnames.sort()
        for n in sorted(filenames):
            if not n.endswith(".png"):
                continue
            p = os.path.join(dirpath, n)
            rel = os.path.relpath(p, assets)
            if only and not any(rel.startswith(o) for o in only):
                continue
            size = png_size(p)
            if size:
                items.append((rel, p, size))
    return items


def rows_of(items, scale):
    """Pack items left to right into rows: [(row height, [(rel, path, size, x, w, h)])]."""
    rows, cur, x, row_h = [], [], PAD, 0
    for rel, path, (w, h) in items:
        dw, dh = w * scale, h * scale
        cell_w = max(dw, len("%s %dx%d" % (rel, w, h)) * 7.9) + PAD
        if x + cell_w > SHEET_W and cur:
            rows.append((row_h, cur))
            cur, x, row_h = [], PAD, 0
        cur.append((rel, path, (w, h), x, dw, dh))
        x += cell_w
        row_h = max(row_h, dh + LABEL_H)
    if cur:
        rows.append((row_h, cur))
    return rows


def pages(rows):
    """Split rows into pages no taller than PAGE_H."""
    out, cur, h = [], [], 60
    for row in rows:
        if cur and h + row[0] + PAD > PAGE_H:
            out.append(cur)
            cur, h = [], 60
        cur.append(row)
        h += row[0] + PAD
    if cur:
        out.append(cur)
    return out


def page_svg(rows, title, bg, ink, tile):
    parts = ['<text x="%d" y="%d" font-family="DejaVu Sans" font-weight="bold" font-size="28" fill="%s">%s</text>'
             % (PAD, 40, ink, esc(title))]
    y = 60
    for row_h, cells in rows:
        for rel, path, (w, h), x, dw, dh in cells:
            parts.append('<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>' % (x, y, dw, dh, tile))
            parts.append('<image x="%g" y="%g" width="%g" height="%g" xlink:href="file://%s"/>'
                         % (x, y, dw, dh, esc(path)))
            parts.append('<text x="%g" y="%g" font-family="DejaVu Sans" font-size="13" fill="%s">%s %dx%d</text>'
                         % (x, y + dh + 18, ink, esc(rel), w, h))
        y += row_h + PAD
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="%d" height="%d"><rect width="100%%" height="100%%" fill="%s"/>%s</svg>'
            % (SHEET_W, y, bg, "".join(parts)))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--assets", default="build/assets")
    ap.add_argument("--out", default="build/shots")
    ap.add_argument("--only", nargs="*", default=[], help="only pictures whose name starts with one of these")
    ap.add_argument("--name", default="contact_sheet", help="file name prefix of the sheets")
    a = ap.parse_args(argv)
    assets = os.path.abspath(a.assets)
    items = collect(assets, a.only)
    if not items:
        print("no pictures under %s" % assets, file=sys.stderr)
        return 1
    os.makedirs(a.out, exist_ok=True)
    for scale, label in ((0.5, "1x"), (1.0, "2x")):
        book = pages(rows_of(items, scale))
        for key, (bg, ink, tile) in BACKGROUNDS.items():
            for n, rows in enumerate(book, 1):
                suffix = "" if n == 1 else "_%d" % n
                title = "%s, %s background: %s%s" % (
                    label, key, "pictures at their size in design points" if scale < 1 else "pictures at their own pixels",
                    "" if len(book) == 1 else " (page %d of %d)" % (n, len(book)))
                svg_path = os.path.join(os.path.dirname(assets), ".%s_%s_%s%s.svg" % (a.name, label, key, suffix))
                with open(svg_path, "w", encoding="utf-8") as fh:
                    fh.write(page_svg(rows, title, bg, ink, tile))
                png = os.path.join(a.out, "%s_%s_%s%s.png" % (a.name, label, key, suffix))
                res = subprocess.run(["rsvg-convert", "-u", "-o", png, svg_path], capture_output=True, text=True)
                os.remove(svg_path)
                if res.returncode != 0:
                    print("rsvg-convert failed: %s" % res.stderr, file=sys.stderr)
                    return 1
                print("wrote %s" % png)
    print("%d pictures" % len(items))
    return 0


if __name__ == "__main__":
    sys.exit(main())
