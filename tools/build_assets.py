#!/usr/bin/env python3
"""Build Zabolin's runtime assets from their sources.

    python3 tools/build_assets.py assets build/assets [-j N] [--force]

Sources (under SRC) and what they become (under OUT):
  pictures/<rel>.svg         -> <rel>.png          rsvg-convert
  pictures/<rel>.svg.py      -> <rel>.png          the script prints SVG, then rsvg-convert
  anim/<rel>.anim.py         -> <rel>.ExportJson   the script prints the JSON
  anim/<rel>.ExportJson      -> <rel>.ExportJson   checked and copied
  sound/<name>.json          -> sound/<name>.ogg   python3 tools/synth.py IN OUT
  fonts.json                 -> one copy per entry of a free font file under the game's name

Python generators run with the repository root as working directory and with
their own folder, every folder above it up to pictures/ (or anim/), and tools/
on PYTHONPATH (so `import artlib` and shared helpers like `import _scene` work). Other *.py files in the source tree are helpers.

Incremental: each output has a stamp (in OUT/../.asset_stamps) holding a hash
of everything it was made from: the source, the local helper modules a
generator imports, and the tool (rsvg-convert's version, synth.py, sox's
version, this builder's recipe). Unchanged outputs are skipped; outputs whose
source has gone are removed. Deterministic: generators get PYTHONHASHSEED=0 and
a fixed locale, and nothing depends on the clock. Jobs run in parallel.
Exit status 1 when any job fails, naming the file.
"""

import argparse
import ast
import hashlib
import json
import multiprocessing
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

RECIPE = "zabolin-assets-3"  # bump when the way outputs are made changes
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(ROOT, "tools")
SYNTH = os.path.join(TOOLS, "synth.py")
ALLOWED_FONTS = {"DejaVu Sans", "IPAGothic"}


# ----------------------------------------------------------------------------
# Hashing helpers
# ----------------------------------------------------------------------------


def show(path):
    """A path as printed: relative to the repository when it is inside it."""
    rel = os.path.relpath(path, ROOT)
    return path if rel.startswith(os.pardir) else rel


def sha_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as fh:
        for chunk in iter(lambda: fh.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def tool_version(cmd):
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, check=False)
        return (out.stdout + out.stderr).strip()
    except OSError:
        return None


def local_imports(path, search, seen=None):
    """Files of the local modules a python file imports (recursively)."""
    seen = set() if seen is None else seen
    try:
        with open(path, encoding="utf-8") as fh:
            tree = ast.parse(fh.read(), path)
    except (OSError, SyntaxError):
        return seen
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            names.update(a.name.split(".")[0] for a in node.names)
        elif isinstance(node, ast.ImportFrom) and node.module and not node.level:
            names.add(node.module.split(".")[0])
    for name in sorted(names):
        for d in search:
            cand = os.path.join(d, name + ".py")
            if os.path.isfile(cand):
                if cand not in seen:
                    seen.add(cand)
                    local_imports(cand, search, seen)
                break
    return seen


# ----------------------------------------------------------------------------
# Jobs
# ----------------------------------------------------------------------------


class Job:
    """One output file and how to make it."""

    def __init__(self, kind, src, rel_out, deps, tool_key, search=()):
        self.kind = kind          # svg, svgpy, animpy, animjson, sound, font
        self.src = src            # absolute source path
        self.rel_out = rel_out    # output path relative to OUT
        self.deps = deps          # extra files whose content matters
        self.tool_key = tool_key  # text naming the tool and its version
        self.search = search      # PYTHONPATH for generators

    def input_hash(self):
        h = hashlib.sha256()
        h.update(RECIPE.encode())
        h.update(self.kind.encode())
        h.update(self.tool_key.encode())
        h.update(self.rel_out.encode())
        for p in [self.src] + sorted(self.deps):
            h.update(os.path.relpath(p, ROOT).encode())
            h.update(sha_file(p).encode())
        return h.hexdigest()


def ancestors(dirpath, root):
    """dirpath, its parent, ... up to and including root."""
    out = [dirpath]
    while os.path.abspath(out[-1]) != os.path.abspath(root):
        out.append(os.path.dirname(out[-1]))
    return out


def discover(src_root, tools):
    """All jobs for the source tree, and the problems found on the way."""
    jobs, problems, notes = [], [], []
    pic_root = os.path.join(src_root, "pictures")
    anim_root = os.path.join(src_root, "anim")
    for root, kind_root in ((pic_root, "pictures"), (anim_root, "anim")):
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in sorted(filenames):
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                search = tuple(ancestors(dirpath, root)) + (TOOLS,)
                if kind_root == "pictures" and name.endswith(".svg.py"):
                    deps = local_imports(path, search)
                    jobs.append(Job("svgpy", path, rel[:-len(".svg.py")] + ".png", deps,
                                    tools["rsvg"], search))
                elif kind_root == "pictures" and name.endswith(".svg"):
                    jobs.append(Job("svg", path, rel[:-len(".svg")] + ".png", set(), tools["rsvg"]))
                elif kind_root == "anim" and name.endswith(".anim.py"):
                    deps = local_imports(path, search)
                    jobs.append(Job("animpy", path, rel[:-len(".anim.py")] + ".ExportJson", deps,
                                    "python", search))
                elif kind_root == "anim" and name.endswith(".ExportJson"):
                    jobs.append(Job("animjson", path, rel, set(), "copy"))
    sound_root = os.path.join(src_root, "sound")
    if os.path.isdir(sound_root):
        sounds = sorted(n for n in os.listdir(sound_root) if n.endswith(".json"))
        if sounds and tools["synth"] is None:
            notes.append("skipped %d sounds: tools/synth.py does not exist yet" % len(sounds))
        elif sounds:
            deps = local_imports(SYNTH, (TOOLS,)) | {SYNTH}
            for n in sounds:
                jobs.append(Job("sound", os.path.join(sound_root, n),
                                os.path.join("sound", n[:-len(".json")] + ".ogg"), deps, tools["synth"]))
    fonts_json = os.path.join(src_root, "fonts.json")
    if os.path.isfile(fonts_json):
        try:
            with open(fonts_json, encoding="utf-8") as fh:
                fonts = json.load(fh)
        except ValueError as e:
            problems.append("%s: not valid JSON: %s" % (fonts_json, e))
            fonts = {}
        for game_name, entry in sorted(fonts.items()):
            if game_name.startswith("_"):
                continue
            source = entry["file"] if isinstance(entry, dict) else entry
            if not os.path.isfile(source):
                pkg = entry.get("package", "?") if isinstance(entry, dict) else "?"
                problems.append("%s: font file %s for %s is missing (Debian package %s)"
                                % (fonts_json, source, game_name, pkg))
                continue
            jobs.append(Job("font", source, game_name, {fonts_json}, "copy"))
    seen = {}
    for j in jobs:
        if j.rel_out in seen:
            problems.append("%s and %s both make %s" % (seen[j.rel_out].src, j.src, j.rel_out))
        seen[j.rel_out] = j
    return jobs, problems, notes


# ----------------------------------------------------------------------------
# Making one output (runs in a worker process)
# ----------------------------------------------------------------------------


def png_size(path):
    with open(path, "rb") as fh:
        head = fh.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def svg_checks(svg_text):
    """Declared pixel size of an SVG and any font family that is not allowed."""
    m = re.search(r"<svg\b[^>]*>", svg_text, re.S)
    if not m:
        raise BuildError("no <svg> element")
    tag = m.group(0)
    size = []
    for attr in ("width", "height"):
        a = re.search(r'\s%s="([0-9.]+)(px)?"' % attr, tag)
        size.append(float(a.group(1)) if a else None)
    families = set(re.findall(r'font-family="([^"]+)"', svg_text))
    families |= set(f.strip() for f in re.findall(r"font-family:\s*([^;\"']+)", svg_text))
    bad = set()
    for fam in families:
        for part in fam.split(","):
            part = part.strip().strip("'\"")
            if part and part not in ALLOWED_FONTS and part not in ("sans-serif",):
                bad.add(part)
    return size, sorted(bad)


class BuildError(Exception):
    pass


def run_generator(job):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(job.search)
    env["PYTHONHASHSEED"] = "0"
    env["LC_ALL"] = "C.UTF-8"
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    res = subprocess.run([sys.executable, job.src], cwd=ROOT, env=env, capture_output=True)
    if res.returncode != 0:
        raise BuildError("generator failed (exit %d):\n%s" % (res.returncode,
                                                             res.stderr.decode("utf-8", "replace")[-2000:]))
    return res.stdout


def make_png(job, svg_bytes, out_path, work_dir):
    text = svg_bytes.decode("utf-8")
    (w, h), bad = svg_checks(text)
    if bad:
        raise BuildError("font families not on Debian: %s (use DejaVu Sans or IPAGothic)" % ", ".join(bad))
    svg_copy = os.path.join(work_dir, job.rel_out[:-4] + ".svg")
    os.makedirs(os.path.dirname(svg_copy), exist_ok=True)
    with open(svg_copy, "wb") as fh:
        fh.write(svg_bytes)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    res = subprocess.run(["rsvg-convert", "--format", "png", "-o", out_path, svg_copy],
                         capture_output=True, env=env)
    if res.returncode != 0:
        raise BuildError("rsvg-convert failed:\n%s" % res.stderr.decode("utf-8", "replace")[-2000:])
    got = png_size(out_path)
    if got is None:
        raise BuildError("rsvg-convert wrote no PNG")
    if w is not None and h is not None and got != (round(w), round(h)):
        raise BuildError("PNG is %dx%d but the SVG declares %gx%g" % (got[0], got[1], w, h))


def build_one(args):
    job, out_root, work_dir = args
    out_path = os.path.join(out_root, job.rel_out)
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    tmp = out_path + ".tmp" + os.path.splitext(out_path)[1]
    try:
        if job.kind == "svg":
            with open(job.src, "rb") as fh:
                make_png(job, fh.read(), tmp, work_dir)
        elif job.kind == "svgpy":
            make_png(job, run_generator(job), tmp, work_dir)
        elif job.kind in ("animpy", "animjson"):
            if job.kind == "animpy":
                data = run_generator(job)
            else:
                with open(job.src, "rb") as fh:
                    data = fh.read()
            try:
                json.loads(data.decode("utf-8"))
            except ValueError as e:
                raise BuildError("output is not valid JSON: %s" % e)
            with open(tmp, "wb") as fh:
                fh.write(data)
        elif job.kind == "sound":
            res = subprocess.run([sys.executable, SYNTH, job.src, tmp], cwd=ROOT, capture_output=True,
                                 env=dict(os.environ, PYTHONHASHSEED="0", LC_ALL="C.UTF-8"))
            if res.returncode != 0 or not os.path.isfile(tmp):
                why = "exit %d" % res.returncode if res.returncode else "it wrote no output file"
                raise BuildError("synth.py failed (%s):\n%s" % (
                    why, (res.stderr + res.stdout).decode("utf-8", "replace")[-2000:]))
        elif job.kind == "font":
            shutil.copyfile(job.src, tmp)
        os.replace(tmp, out_path)
        return job.rel_out, None, sha_file(out_path)
    except Exception as e:  # noqa: BLE001 - reported with the file's name
        if os.path.exists(tmp):
            os.remove(tmp)
        msg = str(e) if isinstance(e, BuildError) else "%s: %s" % (type(e).__name__, e)
        return job.rel_out, msg, None


# ----------------------------------------------------------------------------
# Stamps
# ----------------------------------------------------------------------------


def stamp_path(stamp_root, rel_out):
    return os.path.join(stamp_root, rel_out + ".stamp")


def read_stamp(path):
    try:
        with open(path, encoding="utf-8") as fh:
            return json.load(fh)
    except (OSError, ValueError):
        return None


def up_to_date(job, out_root, stamp_root, in_hash):
    st = read_stamp(stamp_path(stamp_root, job.rel_out))
    out = os.path.join(out_root, job.rel_out)
    if not st or st.get("inputs") != in_hash or not os.path.isfile(out):
        return False
    return st.get("output") == sha_file(out)


def remove_stale(out_root, stamp_root, wanted):
    removed = []
    for dirpath, _, filenames in os.walk(stamp_root):
        for n in filenames:
            if not n.endswith(".stamp"):
                continue
            sp = os.path.join(dirpath, n)
            rel = os.path.relpath(sp, stamp_root)[:-len(".stamp")]
            if rel in wanted:
                continue
            st = read_stamp(sp) or {}
            out = os.path.join(out_root, rel)
            if os.path.isfile(out) and st.get("output") in (None, sha_file(out)):
                os.remove(out)
            os.remove(sp)
            removed.append(rel)
    return sorted(removed)


# ----------------------------------------------------------------------------


def main(argv=None):
    ap = argparse.ArgumentParser(description="Build Zabolin's assets (see the module docstring).")
    ap.add_argument("src", help="source folder, normally assets")
    ap.add_argument("out", help="output folder, normally build/assets")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--force", action="store_true", help="rebuild everything")
    a = ap.parse_args(argv)
    src_root = os.path.abspath(a.src)
    out_root = os.path.abspath(a.out)
    parent = os.path.dirname(out_root)
    stamp_root = os.path.join(parent, ".asset_stamps")
    work_dir = os.path.join(parent, ".asset_svg")

    rsvg = tool_version(["rsvg-convert", "--version"])
    synth = None
    if os.path.isfile(SYNTH):
        sox = tool_version(["sox", "--version"])
        synth = "synth+" + (sox or "no-sox")
    tools = {"rsvg": rsvg or "missing", "synth": synth}

    jobs, problems, notes = discover(src_root, tools)
    if rsvg is None and any(j.kind in ("svg", "svgpy") for j in jobs):
        problems.append("rsvg-convert not found (Debian package librsvg2-bin)")
    if problems:
        for p in problems:
            print("error: " + p, file=sys.stderr)
        return 1

    todo = []
    skipped = 0
    hashes = {}
    for j in jobs:
        hashes[j.rel_out] = j.input_hash()
        if not a.force and up_to_date(j, out_root, stamp_root, hashes[j.rel_out]):
            skipped += 1
        else:
            todo.append(j)

    failures = []
    built = 0
    if todo:
        with multiprocessing.Pool(max(1, min(a.jobs, len(todo)))) as pool:
            for rel, err, out_hash in pool.imap_unordered(build_one, [(j, out_root, work_dir) for j in todo]):
                job = next(j for j in todo if j.rel_out == rel)
                if err:
                    failures.append((job, err))
                    print("FAILED %s (from %s)\n  %s" % (rel, show(job.src),
                                                         err.replace("\n", "\n  ")), file=sys.stderr)
                    sp = stamp_path(stamp_root, rel)
                    if os.path.exists(sp):
                        os.remove(sp)
                    continue
                sp = stamp_path(stamp_root, rel)
                os.makedirs(os.path.dirname(sp), exist_ok=True)
                with open(sp, "w", encoding="utf-8") as fh:
                    json.dump({"inputs": hashes[rel], "output": out_hash,
                               "source": show(job.src)}, fh, indent=1, sort_keys=True)
                built += 1
                print("built %s" % rel)

    removed = remove_stale(out_root, stamp_root, set(hashes)) if os.path.isdir(stamp_root) else []
    for r in removed:
        print("removed stale %s" % r)
    for n in notes:
        print("note: " + n)
    print("assets: %d built, %d up to date, %d failed, %d removed (%d total)"
          % (built, skipped, len(failures), len(removed), len(jobs)))
    if failures:
        print("failed: " + ", ".join(show(j.src) for j, _ in failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
