"""tools/colour_check.py: the cat kinds stay apart for players with a colour-vision deficiency.

The pit cats are drawn from their sources here (as the asset builder draws them) and
checked; a fixture of the old green and pink cats shows the check catching kinds that merge.

Run: python3 -m unittest discover -s tests/tools
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "tools", "colour_check.py")
sys.path.insert(0, os.path.join(ROOT, "tools"))

import colour_check as C  # noqa: E402

KINDS = range(6)


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)


def flat_cats(folder, fills):
    """Round one-colour cats Neko<k>.png in folder/back/Neko, on a transparent square."""
    out = os.path.join(folder, "back", "Neko")
    os.makedirs(out, exist_ok=True)
    size = 40
    for k, fill in enumerate(fills):
        rgb = bytes(int(fill[i:i + 2], 16) for i in (1, 3, 5))
        rows = []
        for y in range(size):
            row = bytearray()
            for x in range(size):
                inside = (x - size / 2 + 0.5) ** 2 + (y - size / 2 + 0.5) ** 2 < (size / 2 - 2) ** 2
                row += rgb + (b"\xff" if inside else b"\x00")
            rows.append(bytes(row))
        C.write_png(os.path.join(out, "Neko%d.png" % k), size, size, rows, channels=4)


@unittest.skipUnless(shutil.which("rsvg-convert"), "rsvg-convert (librsvg2-bin) draws the cats")
class TheCatsAsDrawn(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        out = os.path.join(cls.tmp.name, "back", "Neko")
        os.makedirs(out)
        src = os.path.join(ROOT, "assets", "pictures", "back", "Neko")
        env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "tools"))
        for k in KINDS:
            svg = subprocess.run([sys.executable, os.path.join(src, "Neko%d.svg.py" % k)], cwd=ROOT, env=env,
                                 capture_output=True, text=True, check=True).stdout
            subprocess.run(["rsvg-convert", "-o", os.path.join(out, "Neko%d.png" % k)], input=svg.encode(),
                           check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_pair_of_kinds_in_the_pit_stays_apart_in_every_view(self):
        got = run("--assets", self.tmp.name)
        self.assertEqual(got.returncode, 0, got.stdout + got.stderr)
        dist = C.distances(C.cat_means(self.tmp.name))
        self.assertEqual(len(dist), 4 * 7)  # normal and three views; six pairs and the fever pair
        for (view, a, b), d in dist.items():
            self.assertGreaterEqual(d, C.MIN_DELTA_E, "%s %d-%d" % (view, a, b))


class TheCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def test_it_names_the_kinds_a_deficiency_merges(self):
        # the palette's own bluish green and reddish purple: two greys to a deuteranope
        flat_cats(self.tmp.name, ["#E69F00", "#56B4E9", "#009E73", "#CC79A7", "#F0E442", "#D55E00"])
        got = run("--assets", self.tmp.name)
        self.assertEqual(got.returncode, 1, got.stdout)
        self.assertIn("kinds 2 and 3 are only", got.stderr)
        low = {line.split(" for ")[1] for line in got.stderr.splitlines() if line.startswith("kinds 2 and 3")}
        self.assertEqual(low, {"deutan"})
        self.assertNotIn("normal", got.stderr)

    def test_a_missing_picture_is_an_error_not_a_pass(self):
        got = run("--assets", self.tmp.name)
        self.assertEqual(got.returncode, 2)
        self.assertIn("Neko0.png", got.stderr)

    def test_the_simulations_keep_white_and_grey_and_merge_red_with_green(self):
        for view in C.VIEWS:
            for grey in (1.0, 0.2):
                sim = C.simulate(view, (grey, grey, grey))
                self.assertLess(max(abs(c - grey) for c in sim), 0.002, view)
        red, green = (C.LINEAR[200], C.LINEAR[60], C.LINEAR[40]), (C.LINEAR[90], C.LINEAR[120], C.LINEAR[20])
        self.assertGreater(C.delta_e(red, green), 40)
        self.assertLess(C.delta_e(C.simulate("deutan", red), C.simulate("deutan", green)), 15)

    def test_a_screenshot_is_written_as_the_view_shows_it(self):
        src, dst = os.path.join(self.tmp.name, "in.png"), os.path.join(self.tmp.name, "out.png")
        C.write_png(src, 2, 1, [b"\xff\x00\x00\xff\x00\x00\xff\xff"], channels=4)
        got = run("--simulate", "protan", src, dst)
        self.assertEqual(got.returncode, 0, got.stderr)
        w, h, n, rows = C.read_png(dst)
        self.assertEqual((w, h, n), (2, 1, 3))
        expect = [C.simulate("protan", (1.0, 0.0, 0.0)), C.simulate("protan", (0.0, 0.0, 1.0))]
        for i, sim in enumerate(expect):
            self.assertEqual(tuple(rows[0][3 * i:3 * i + 3]), tuple(int(round(C.to_srgb(v))) for v in sim))
        self.assertNotEqual(run("--simulate", "purple", src, dst).returncode, 0)


if __name__ == "__main__":
    unittest.main()
