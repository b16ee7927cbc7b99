"""tools/contact_sheet.py, run the way `./zb shots` runs it: every picture on four sheets.

    python3 -m unittest discover -s tests/tools
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "tools", "contact_sheet.py")


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(w, h):
    raw = b"".join(b"\x00" + b"\xe6\x9f\x00\xff" * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def size_of(path):
    with open(path, "rb") as fh:
        head = fh.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)


class ContactSheet(unittest.TestCase):
    def test_every_picture_at_both_densities_on_both_backgrounds(self):
        with tempfile.TemporaryDirectory() as tmp:
            assets, out = os.path.join(tmp, "assets"), os.path.join(tmp, "shots")
            os.makedirs(os.path.join(assets, "ranking"))
            with open(os.path.join(assets, "ranking", "tall.png"), "wb") as fh:
                fh.write(png(8, 300))
            with open(os.path.join(assets, "ranking", "notes.txt"), "w") as fh:
                fh.write("not a picture")
            res = run("--assets", assets, "--out", out)
            self.assertEqual(res.returncode, 0, res.stderr)
            self.assertIn("1 pictures", res.stdout)
            sheets = {n: size_of(os.path.join(out, n)) for n in sorted(os.listdir(out))}
            self.assertEqual(sorted(sheets), ["contact_sheet_%s_%s.png" % (d, bg)
                                              for d in ("1x", "2x") for bg in ("dark", "light")])
            # the 300 px picture stands 150 points tall at 1x and its full 300 px at 2x
            self.assertEqual(sheets["contact_sheet_2x_light.png"][1] - sheets["contact_sheet_1x_light.png"][1], 150)
            self.assertEqual(sheets["contact_sheet_1x_dark.png"], sheets["contact_sheet_1x_light.png"])
            self.assertEqual(sorted(os.listdir(tmp)), ["assets", "shots"])  # no working SVG left behind

    def test_mistakes_fail_loudly(self):
        with tempfile.TemporaryDirectory() as tmp:
            res = run(tmp, os.path.join(tmp, "shots"))  # folders given without their flags
            self.assertEqual(res.returncode, 2)
            self.assertIn("unrecognized arguments", res.stderr)
            res = run("--assets", tmp, "--out", os.path.join(tmp, "shots"))
            self.assertEqual(res.returncode, 1)
            self.assertIn("no pictures", res.stderr)


if __name__ == "__main__":
    unittest.main()
