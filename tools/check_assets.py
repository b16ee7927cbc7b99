#!/usr/bin/env python3
"""Check the built assets against what the game needs.

    python3 tools/check_assets.py --assets build/assets --manifest assets/manifest.txt \
        --code app game tutorial frontend result ranking native

Fails (exit status 1, every problem listed) when
  * a file named in the manifest is not in the assets folder;
  * a string literal in the C++ code of the given folders that ends in .png, .ogg,
    .ExportJson, .otf, .ttf or .ttc names no built asset (a literal without "/"
    may be the tail of a name put together in code, e.g. "ranking/" + "Gray.png";
    printf-style %d / %s parts match anything; folders that do not exist are
    skipped; names on a "# not assets:" line of the manifest are files the game
    writes and are ignored);
  * a PNG does not decode (signature, chunk CRCs, IHDR, the inflated IDAT stream
    has exactly the bytes width, height, colour type, bit depth and interlacing
    call for, valid row filters, IEND);
  * a sound does not decode (`sox --i -D` must report a positive length);
  * a font file is not a TrueType/OpenType font or collection;
  * an .ExportJson does not parse, lacks the keys the game reads, references
    (display names, config_png_path) a picture that is not next to it, has key
    frames outside their movement or naming unknown bones or displays, or lacks a
    movement that a "# plays FILE: M1 M2" line of the manifest names;
  * a word of the tutorial's or the title's speaks of a finger rather than the
    mouse (finger, tap, touch; 指, タップ, タッチ): the words drawn into their
    pictures (--words-pictures: the pictures' source folder; each generator is
    run as the builder runs it and the text of its SVG read) and the string
    literals of their code (--words-code).
Python 3 standard library only (plus the sox program for sounds).
"""

import argparse
import concurrent.futures
import glob
import html
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

EXTS = (".png", ".ogg", ".ExportJson", ".otf", ".ttf", ".ttc")
CODE_SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hpp", ".hh", ".inl")
PNG_SIG = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


# ----------------------------------------------------------------------------
# Manifest
# ----------------------------------------------------------------------------


def read_manifest(path):
    """Names, movements to check per animation file, and names that are not assets."""
    names, plays, not_assets = [], {}, set()
    with open(path, encoding="utf-8") as fh:
        for line in fh:
            line = line.strip()
            if not line:
                continue
            if line.startswith("#"):
                m = re.match(r"#\s*plays\s+(\S+\.ExportJson)\s*:\s*(.*)$", line)
                if m:
                    plays.setdefault(m.group(1), []).extend(m.group(2).split())
                m = re.match(r"#\s*not assets\s*:\s*(.*)$", line)
                if m:
                    not_assets.update(m.group(1).split())
                continue
            names.append(line)
    return names, plays, not_assets


# ----------------------------------------------------------------------------
# PNG
# ----------------------------------------------------------------------------


def png_problem(data):
    """None when the PNG decodes, else what is wrong with it."""
    if data[:8] != PNG_SIG:
        return "not a PNG (bad signature)"
    pos, ihdr, idat, seen_iend = 8, None, [], False
    while pos + 8 <= len(data):
        length, ctype = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = data[pos + 8 + length:pos + 12 + length]
        if len(body) != length or len(crc) != 4:
            return "truncated %s chunk" % ctype.decode("latin-1")
        if zlib.crc32(ctype + body) & 0xFFFFFFFF != struct.unpack(">I", crc)[0]:
            return "bad CRC in %s chunk" % ctype.decode("latin-1")
        if ctype == b"IHDR":
            if length != 13:
                return "IHDR has length %d" % length
            ihdr = struct.unpack(">IIBBBBB", body)
        elif ctype == b"IDAT":
            idat.append(body)
        elif ctype == b"IEND":
            seen_iend = True
            break
        pos += 12 + length
    if not seen_iend:
        return "truncated: the file ends before the IEND chunk"
    if ihdr is None:
        return "no IHDR chunk"
    w, h, depth, ctype, comp, filt, inter = ihdr
    if w == 0 or h == 0:
        return "zero size %dx%d" % (w, h)
    if ctype not in CHANNELS or depth not in DEPTHS[ctype] or comp != 0 or filt != 0 or inter > 1:
        return "invalid IHDR (colour type %d, bit depth %d)" % (ctype, depth)
    if not idat:
        return "no IDAT chunk"
    try:
        raw = zlib.decompress(b"".join(idat))
    except zlib.error as e:
        return "IDAT does not inflate: %s" % e
    bits = CHANNELS[ctype] * depth
    passes = ADAM7 if inter else [(0, 0, 1, 1)]
    expected, rows = 0, []
    for x0, y0, dx, dy in passes:
        pw = (w - x0 + dx - 1) // dx if w > x0 else 0
        ph = (h - y0 + dy - 1) // dy if h > y0 else 0
        if pw and ph:
            rb = (pw * bits + 7) // 8
            rows.extend(expected + r * (rb + 1) for r in range(ph))
            expected += ph * (rb + 1)
    if len(raw) != expected:
        return "image data is %d bytes, %dx%d colour type %d depth %d needs %d" % (
            len(raw), w, h, ctype, depth, expected)
    bad = [r for r in rows if raw[r] > 4]
    if bad:
        return "invalid row filter %d" % raw[bad[0]]
    return None


# ----------------------------------------------------------------------------
# Sounds and fonts
# ----------------------------------------------------------------------------


def sound_problem(path, sox):
    res = subprocess.run([sox, "--i", "-D", path], capture_output=True, text=True)
    try:
        length = float(res.stdout.strip())
    except ValueError:
        length = 0.0
    if res.returncode != 0 or length <= 0:
        err = (res.stderr.strip().splitlines() or ["length %s" % res.stdout.strip()])[-1]
        return "sound does not decode (%s)" % err
    return None


def font_problem(data):
    if data[:4] not in (b"\x00\x01\x00\x00", b"OTTO", b"true", b"ttcf"):
        return "not a TrueType/OpenType font"
    return None


# ----------------------------------------------------------------------------
# Animations
# ----------------------------------------------------------------------------


def anim_problems(rel, path, asset_set, wanted_movements):
    out = []
    try:
        with open(path, encoding="utf-8") as fh:
            doc = json.load(fh)
    except (OSError, ValueError) as e:
        return ["%s: does not parse: %s" % (rel, e)]
    folder = os.path.dirname(rel)

    def pic(name):
        return os.path.normpath(os.path.join(folder, name)) if folder else name

    try:
        arms = doc["armature_data"]
        anims = doc["animation_data"]
        if not arms or not anims:
            return ["%s: no armature or no animation" % rel]
        bones = {}
        for arm in arms:
            for b in arm["bone_data"]:
                bones[b["name"]] = len(b.get("display_data", []))
                if b.get("parent") and b["parent"] not in [x["name"] for x in arm["bone_data"]]:
                    out.append("%s: bone %s has unknown parent %s" % (rel, b["name"], b["parent"]))
                for d in b.get("display_data", []):
                    if pic(d["name"]) not in asset_set:
                        out.append("%s: bone %s shows %s, which is not next to it" % (rel, b["name"], d["name"]))
        for name in doc.get("config_png_path", []):
            if pic(name) not in asset_set:
                out.append("%s: config_png_path names %s, which is not next to it" % (rel, name))
        movements = set()
        for an in anims:
            for mv in an["mov_data"]:
                movements.add(mv["name"])
                dr = mv["dr"]
                for mb in mv["mov_bone_data"]:
                    if mb["name"] not in bones:
                        out.append("%s: movement %s animates unknown bone %s" % (rel, mv["name"], mb["name"]))
                        continue
                    last = -1
                    for fr in mb["frame_data"]:
                        if not last < fr["fi"] <= dr:
                            out.append("%s: movement %s, bone %s: key frame %s out of order or past %d"
                                       % (rel, mv["name"], mb["name"], fr["fi"], dr))
                        last = fr["fi"]
                        if fr.get("dI", 0) >= bones[mb["name"]]:
                            out.append("%s: movement %s, bone %s: display %d does not exist"
                                       % (rel, mv["name"], mb["name"], fr["dI"]))
        for m in wanted_movements:
            if m not in movements:
                out.append("%s: movement %s is played by the game but missing" % (rel, m))
    except (KeyError, TypeError) as e:
        out.append("%s: missing or malformed key %s" % (rel, e))
    return out


# ----------------------------------------------------------------------------
# C++ string literals
# ----------------------------------------------------------------------------


def cpp_literals(text):
    """(line, literal) for every ordinary string literal outside comments."""
    out, i, n, line = [], 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
        elif text.startswith('R"', i) and _raw_prefix(text, i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end
            body = text[i + m.end():end]
            out.append((line, body))
            line += body.count("\n")
            i = end + len(m.group(1)) + 2
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c == '"':
            j, buf = i + 1, []
            while j < n and text[j] != '"' and text[j] != "\n":
                if text[j] == "\\" and j + 1 < n:
                    buf.append(text[j:j + 2])
                    j += 2
                else:
                    buf.append(text[j])
                    j += 1
            out.append((line, "".join(buf)))
            i = j + 1
        else:
            i += 1
    return out


def _raw_prefix(text, i):
    """True when the R at i starts a raw string literal (R"..", u8R"..", LR"..")."""
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] == "_"):
        j -= 1
    return text[j:i] in ("", "u8", "u", "U", "L")


def code_problems(dirs, asset_set, not_assets):
    out, count = [], 0
    tails = {}
    for a in asset_set:
        tails.setdefault(os.path.basename(a), []).append(a)
    for d in dirs:
        if not os.path.isdir(d):
            continue
        for dirpath, dirnames, filenames in os.walk(d):
            dirnames.sort()
            for fn in sorted(filenames):
                if not fn.endswith(CODE_SUFFIXES):
                    continue
                p = os.path.join(dirpath, fn)
                with open(p, encoding="utf-8", errors="replace") as fh:
                    text = fh.read()
                for line, lit in cpp_literals(text):
                    if not lit.endswith(EXTS) or lit.startswith(".") or lit in not_assets:
                        continue
                    count += 1
                    if not literal_found(lit, asset_set):
                        out.append("%s:%d: \"%s\" names no built asset" % (p, line, lit))
    return out, count


def literal_found(lit, asset_set):
    if "%" in lit or "{}" in lit:
        pat = re.escape(lit)
        pat = re.sub(r"\\%[-+ #0-9.]*[a-zA-Z]|\\\{\\\}", ".+", pat)
        rx = re.compile(("" if "/" in lit else r"(.*/)?") + pat + "$")
        return any(rx.match(a) for a in asset_set)
    if lit in asset_set:
        return True
    return "/" not in lit and any(a.endswith("/" + lit) for a in asset_set)


# ----------------------------------------------------------------------------
# Words of the tutorial and the title
# ----------------------------------------------------------------------------
# The game is played with a mouse: its teaching speaks of clicking, dragging and
# releasing the button, never of fingers on a touch screen.

TOUCH_WORDS = re.compile(r"\b(fingers?|fingertips?|taps?|tapped|tapping|touch(es|ed|ing)?)\b|指|タップ|タッチ",
                         re.IGNORECASE)
# The pictures the tutorial, the title and the ranking's messages show, as sources under the
# pictures folder.
WORDS_PICTURES = ["back/Gamesetumei/setumei*.svg.py", "back/Tname*.svg.py", "back/tback.svg.py",
                  "ranking/Kanryou*.svg.py", "ranking/Shippai*.svg.py",
                  "back/back2.svg.py", "button/Start*.svg.py", "button/Ranking*.svg.py", "button/Apps*.svg.py",
                  "button/Twitter*.svg.py", "button/sound*.svg.py"]


def touch_words(text):
    """The words of text that speak of touching the screen."""
    return [m.group(0) for m in TOUCH_WORDS.finditer(text)]


def svg_words(svg):
    """Every piece of text an SVG draws, one per <text> element."""
    return [html.unescape(re.sub(r"<[^>]*>", "", body)) for body in re.findall(r"<text\b[^>]*>(.*?)</text>", svg, re.S)]


def source_svg(src, pictures):
    """A picture's SVG: the file itself, or what its generator prints, run as the
    asset builder runs it: from the repository root, its folder and those above
    it up to pictures/ and tools/ on the module path."""
    if not src.endswith(".py"):
        with open(src, encoding="utf-8") as fh:
            return fh.read()
    search, d = [], os.path.dirname(os.path.abspath(src))
    while True:
        search.append(d)
        if os.path.samefile(d, pictures) or d == os.path.dirname(d):
            break
        d = os.path.dirname(d)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    search.append(os.path.join(root, "tools"))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(search), PYTHONHASHSEED="0", PYTHONDONTWRITEBYTECODE="1")
    res = subprocess.run([sys.executable, os.path.abspath(src)], cwd=root, env=env, capture_output=True)
    if res.returncode != 0:
        last = res.stderr.decode("utf-8", "replace").strip().splitlines()[-1:]
        raise RuntimeError(last[0] if last else "exit status %d" % res.returncode)
    return res.stdout.decode("utf-8")


def picture_word_problems(pictures, patterns=WORDS_PICTURES):
    found = {pat: glob.glob(os.path.join(pictures, pat)) for pat in patterns}
    out = ["%s: no source of %s there, so its words went unchecked" % (pictures, pat)
           for pat, srcs in found.items() if not srcs]
    sources = sorted({p for srcs in found.values() for p in srcs})

    def one(src):
        try:
            words = svg_words(source_svg(src, pictures))
        except (RuntimeError, OSError, UnicodeDecodeError) as e:
            return ["%s: cannot read its words (%s)" % (src, e)]
        return ['%s: "%s" speaks of %s; the game is played with the mouse' % (src, w, ", ".join(touch_words(w)))
                for w in words if touch_words(w)]

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        return out + [p for problems in pool.map(one, sources) for p in problems]


# Words a player must read are at least 12 px of ink tall at 1x (24 px in the 2x pictures): the
# Latin face's capitals are 0.70 em, kana about 0.85 em. These pictures are held to it; one the
# game shows smaller than drawn is named with the least scale it is shown at.
READABLE_PICTURES = ["back/Gamesetumei/setumei*.svg.py", "back/Tname*.svg.py", "button/Start*.svg.py",
                     "button/Ranking*.svg.py", "button/Apps*.svg.py", "button/Twitter*.svg.py",
                     "button/sound*.svg.py", "back/Sback*.svg.py", "back/metor/NTback*.svg.py",
                     "server/banner.svg.py", "back/ready*.svg.py", "back/go*.svg.py", "back/Fiver*.svg.py",
                     "back/Gameover*.svg.py", "ranking/Retry*.svg.py",
                     ("back/rNew*.svg.py", 0.7)]  # the result's sticker, kStickerMinScale
READABLE_INK_PX = 24
INK_EM = {"Cherry Bomb": 0.70, "M PLUS 2": 0.85}


def svg_text_sizes(svg):
    """(words, family, font size in px) of every <text> element that draws words."""
    out = []
    for attrs, body in re.findall(r"<text\b([^>]*)>(.*?)</text>", svg, re.S):
        words = html.unescape(re.sub(r"<[^>]*>", "", body)).strip()
        fam = re.search(r"font-family=\"'?([^'\"]+)'?\"", attrs)
        size = re.search(r'font-size="([\d.]+)"', attrs)
        # signs alone (a play triangle, a "+" or a dot) are not words to read
        if fam and size and re.search(r"[A-Za-z\u3040-\u30ff\u4e00-\u9fff]", words):
            out.append((words, fam.group(1), float(size.group(1))))
    return out


def small_text_problems(pictures, patterns=READABLE_PICTURES):
    scales = {}
    for entry in patterns:
        pat, scale = (entry, 1.0) if isinstance(entry, str) else entry
        for p in glob.glob(os.path.join(pictures, pat)):
            scales[p] = min(scale, scales.get(p, scale))

    def one(src):
        try:
            sizes = svg_text_sizes(source_svg(src, pictures))
        except (RuntimeError, OSError, UnicodeDecodeError) as e:
            return ["%s: cannot read its words (%s)" % (src, e)]
        scale = scales[src]
        shown = "" if scale == 1.0 else " shown at %g" % scale
        return ['%s: "%s" is %.1f px of ink at 2x%s, under the readable %d'
                % (src, w, size * INK_EM[fam] * scale, shown, READABLE_INK_PX)
                for w, fam, size in sizes if fam in INK_EM and size * INK_EM[fam] * scale < READABLE_INK_PX - 0.05]

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        return [p for problems in pool.map(one, sorted(scales)) for p in problems]


def code_word_problems(dirs):
    out = []
    for d in dirs:
        for dirpath, dirnames, filenames in os.walk(d):
            dirnames.sort()
            for fn in sorted(f for f in filenames if f.endswith(CODE_SUFFIXES)):
                p = os.path.join(dirpath, fn)
                with open(p, encoding="utf-8", errors="replace") as fh:
                    for line, lit in cpp_literals(fh.read()):
                        if touch_words(lit):
                            out.append('%s:%d: "%s" speaks of %s; the game is played with the mouse'
                                       % (p, line, lit, ", ".join(touch_words(lit))))
    return out


# ----------------------------------------------------------------------------


def check(assets, manifest, code_dirs):
    """All problems found, and a summary of what was checked."""
    problems = []
    names, plays, not_assets = read_manifest(manifest)
    asset_set = set()
    for dirpath, _, filenames in os.walk(assets):
        for fn in filenames:
            asset_set.add(os.path.relpath(os.path.join(dirpath, fn), assets).replace(os.sep, "/"))
    for n in names:
        if n not in asset_set:
            problems.append("%s: listed in the manifest but not built" % n)
    for f in plays:
        if f not in names:
            problems.append("%s: has a plays line but is not listed in the manifest" % f)
    code_out, literals = code_problems(code_dirs, asset_set, not_assets)
    problems += code_out
    sox = shutil.which("sox")
    counts = {"png": 0, "sound": 0, "anim": 0, "font": 0}
    for rel in sorted(asset_set):
        path = os.path.join(assets, rel)
        if rel.endswith(".png"):
            counts["png"] += 1
            with open(path, "rb") as fh:
                p = png_problem(fh.read())
        elif rel.endswith(".ogg"):
            counts["sound"] += 1
            p = sound_problem(path, sox) if sox else "cannot check: sox is not installed"
        elif rel.endswith((".otf", ".ttf", ".ttc")):
            counts["font"] += 1
            with open(path, "rb") as fh:
                p = font_problem(fh.read(4))
        elif rel.endswith(".ExportJson"):
            counts["anim"] += 1
            problems += anim_problems(rel, path, asset_set, plays.get(rel, []))
            p = None
        else:
            p = None
        if p:
            problems.append("%s: %s" % (rel, p))
    unlisted = sorted(a for a in asset_set if a.endswith(EXTS) and a not in names)
    summary = ("%d manifest names, %d code references, %d pictures, %d sounds, %d animations, %d fonts checked"
               % (len(names), literals, counts["png"], counts["sound"], counts["anim"], counts["font"]))
    return problems, summary, unlisted


def main(argv=None):
    ap = argparse.ArgumentParser(description="Check the built assets (see the module docstring).")
    ap.add_argument("--assets", default="build/assets")
    ap.add_argument("--manifest", default="assets/manifest.txt")
    ap.add_argument("--code", nargs="*", default=[], help="folders of C++ code to scan for asset names")
    ap.add_argument("--words-pictures", help="the pictures' source folder: the tutorial's and title's words")
    ap.add_argument("--words-code", nargs="*", default=[], help="folders of the tutorial's and title's code")
    a = ap.parse_args(argv)
    if not os.path.isdir(a.assets):
        print("check_assets: no assets folder %s (build the assets first)" % a.assets, file=sys.stderr)
        return 1
    problems, summary, unlisted = check(a.assets, a.manifest, a.code)
    if a.words_pictures:
        problems += picture_word_problems(a.words_pictures)
        problems += small_text_problems(a.words_pictures)
    problems += code_word_problems(a.words_code)
    if unlisted:
        print("note: %d built files are not in the manifest: %s" % (len(unlisted), " ".join(unlisted[:20])
                                                                     + (" ..." if len(unlisted) > 20 else "")))
    if problems:
        for p in problems:
            print("problem: " + p)
        print("check_assets: %d problems (%s)" % (len(problems), summary))
        return 1
    print("check_assets: ok (%s)" % summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
