"""tools/check_assets.py finds missing and broken assets.

    python3 -m unittest discover -s tests/tools
"""

import io
import os
import struct
import sys
import tempfile
import unittest
import zlib
from contextlib import redirect_stdout

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_assets  # noqa: E402


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(w=2, h=2, rows=None, sig=b"\x89PNG\r\n\x1a\n"):
    """An RGBA PNG; rows overrides the raw (filtered) image data."""
    raw = rows if rows is not None else b"".join(b"\x00" + b"\xff" * 4 * w for _ in range(h))
    return (sig + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class PngDecoding(unittest.TestCase):
    def test_cases(self):
        good = png()
        cases = [
            ("good", good, None),
            ("bad signature", png(sig=b"\x89PNG\r\n\x1a\x00"), "signature"),
            ("short image data", png(rows=b"\x00" * 9), "needs 18"),
            ("bad row filter", png(rows=(b"\x07" + b"\x00" * 8) * 2), "filter"),
            ("truncated file", good[:40], "truncated"),
            ("damaged chunk", good[:30] + bytes([good[30] ^ 0xFF]) + good[31:], "CRC"),
        ]
        for name, data, expect in cases:
            with self.subTest(name):
                problem = check_assets.png_problem(data)
                if expect is None:
                    self.assertIsNone(problem)
                else:
                    self.assertIn(expect, problem or "")


class WholeCheck(unittest.TestCase):
    def test_missing_and_broken_files_are_reported(self):
        with tempfile.TemporaryDirectory() as tmp:
            assets = os.path.join(tmp, "assets")
            os.makedirs(os.path.join(assets, "back"))
            with open(os.path.join(assets, "back", "good.png"), "wb") as fh:
                fh.write(png())
            with open(os.path.join(assets, "back", "broken.png"), "wb") as fh:
                fh.write(png()[:45])
            manifest = os.path.join(tmp, "manifest.txt")
            with open(manifest, "w") as fh:
                fh.write("# game\nback/good.png\nback/broken.png\nback/missing.png\n"
                         "# not assets: shot.png\n")
            code = os.path.join(tmp, "game")
            os.makedirs(code)
            with open(os.path.join(code, "scene.cpp"), "w") as fh:
                fh.write('auto a = "back/good.png"; // "back/commented.png"\n'
                         'auto b = "back/typo.png"; auto c = std::string("back/") + "good.png";\n'
                         'auto d = "shot.png"; auto e = ".png";\n')
            out = io.StringIO()
            with redirect_stdout(out):
                status = check_assets.main(["--assets", assets, "--manifest", manifest,
                                            "--code", code, os.path.join(tmp, "absent")])
            report = out.getvalue()
            self.assertEqual(status, 1)
            self.assertIn("back/missing.png: listed in the manifest but not built", report)
            self.assertIn("back/broken.png: truncated", report)
            self.assertIn('scene.cpp:2: "back/typo.png" names no built asset', report)
            for fine in ("back/good.png:", "commented", "shot.png", '".png"'):
                self.assertNotIn(fine, report)


class TouchWords(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("Tap to continue", ["Tap"]),
            ("Put your finger on a cat", ["finger"]),
            ("a touching cat of the same kind", ["touching"]),
            ("ネコにタッチ！", ["タッチ"]),
            ("指をはなして", ["指"]),
            ("タップしてね", ["タップ"]),
            ("Click, then release the button", []),
            ("クリックで次へ", []),
            ("Stripes on a tapestry", []),
        ]
        for text, words in cases:
            with self.subTest(text):
                self.assertEqual(check_assets.touch_words(text), words)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(text)


class WordsOfTheTutorialAndTitle(unittest.TestCase):
    def test_touch_words_in_pictures_and_code_are_reported(self):
        with tempfile.TemporaryDirectory() as tmp:
            pictures = os.path.join(tmp, "pictures")
            # The pages share their words through a helper above them, as the real ones do.
            write(os.path.join(pictures, "_pages.py"),
                  'def page(foot):\n'
                  '    return \'<svg><text x="1">\u25b6 <tspan>%s</tspan></text><text>Drag &amp; drop</text></svg>\' % foot\n')
            write(os.path.join(pictures, "back", "page0.svg.py"), 'import _pages\nprint(_pages.page("Click to go on"))\n')
            write(os.path.join(pictures, "back", "page1.svg.py"), 'import _pages\nprint(_pages.page("Tap to go on"))\n')
            write(os.path.join(pictures, "back", "logo.svg"), "<svg><text>ネコにタッチ</text></svg>")
            write(os.path.join(pictures, "back", "broken.svg.py"), "raise SystemExit('no font')\n")
            problems = check_assets.picture_word_problems(
                pictures, ["back/page*.svg.py", "back/logo.svg", "back/broken.svg.py", "back/gone*.svg.py"])
            report = "\n".join(problems)
            self.assertIn('page1.svg.py: "\u25b6 Tap to go on" speaks of Tap', report)
            self.assertIn('logo.svg: "ネコにタッチ" speaks of タッチ', report)
            self.assertIn("broken.svg.py: cannot read its words (no font)", report)
            self.assertIn("no source of back/gone*.svg.py", report)
            self.assertNotIn("page0", report)
            self.assertEqual(len(problems), 4, report)

            code = os.path.join(tmp, "tutorial")
            write(os.path.join(code, "page.cpp"),
                  '// a tap turns the page\nvoid tapPage() { show("Click to go on"); }\n'
                  'void hint() { show("Tap a cat"); }\n')
            self.assertEqual(check_assets.code_word_problems([code]),
                             ['%s:3: "Tap a cat" speaks of Tap; the game is played with the mouse'
                              % os.path.join(code, "page.cpp")])


class SmallText(unittest.TestCase):
    def test_words_under_12_px_of_ink_at_1x_are_reported(self):
        with tempfile.TemporaryDirectory() as tmp:
            pictures = os.path.join(tmp, "pictures")
            latin, ja = "font-family=\"'Cherry Bomb'\"", "font-family=\"'M PLUS 2'\""
            write(os.path.join(pictures, "back", "hud.svg"),
                  '<svg><text %s font-size="32">SCORE</text><text %s font-size="35">TIME</text>'
                  '<text %s font-size="28">スコア</text><text %s font-size="29">タイム</text>'
                  '<text %s font-size="12">▶ +</text></svg>' % (latin, latin, ja, ja, latin))
            problems = check_assets.small_text_problems(pictures, ["back/hud.svg"])
            report = "\n".join(problems)
            self.assertIn('"SCORE" is 22.4 px of ink', report)
            self.assertIn('"スコア" is 23.8 px of ink', report)
            self.assertEqual(len(problems), 2, report)  # a sign alone is not a word to read
            # shown smaller than drawn, even the large words fall under
            problems = check_assets.small_text_problems(pictures, [("back/hud.svg", 0.8)])
            report = "\n".join(problems)
            self.assertIn('"TIME" is 19.6 px of ink at 2x shown at 0.8', report)
            self.assertEqual(len(problems), 4, report)


if __name__ == "__main__":
    unittest.main()
