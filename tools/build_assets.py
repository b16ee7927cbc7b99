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
                                (installed, a font of a Debian package is a link instead:
                                see packaging/install.cmake)
  icons/<name>.svg[.py]      -> icons/hicolor/scalable/apps/<name>.svg and
                                icons/hicolor/NxN/apps/<name>.png for the desktop's usual sizes

Python generators run with the repository root as working directory and with
their own folder, every folder above it up to pictures/ (or anim/), and tools/
on PYTHONPATH (so `import artlib` and shared helpers like `import _scene` work). Other *.py files in the source tree are helpers.

Each generator sees a fresh interpreter's state, but the shared modules are
not parsed again for every one: a worker imports a group's modules once and
forks a child per generator (see ScriptRunner). A generator whose modules
cannot be imported that way runs as `python3 SOURCE`, as sounds always do.

Incremental: each output has a stamp (in OUT/../.asset_stamps) holding a hash
of everything it was made from: the source, the local helper modules a
generator imports, this builder, and the tool (rsvg-convert's version,
synth.py, sox's version). Unchanged outputs are skipped; outputs whose source
has gone are removed; a deleted or altered output is made again. Every input
file is read and parsed at most once per run. Deterministic: generators get
PYTHONHASHSEED=0 and a fixed locale, and nothing depends on the clock. Jobs run
in parallel, the long sound renders first. Exit status 1 when any job fails,
naming the file.
"""

import argparse
import ast
import builtins
import hashlib
import importlib
import json
import os
import pickle
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import traceback
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(ROOT, "tools")
SYNTH = os.path.join(TOOLS, "synth.py")
BUILDER = os.path.abspath(__file__)
# The sizes a desktop looks up an application's icon at (the hicolor theme's usual ones).
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
ALLOWED_FONTS = {"Cherry Bomb", "M PLUS 2"}
# What a generator's interpreter gets on top of the caller's environment.
GENERATOR_ENV = {"PYTHONHASHSEED": "0", "LC_ALL": "C.UTF-8", "PYTHONDONTWRITEBYTECODE": "1"}
# The caller's environment; a worker is started with GENERATOR_ENV added and keeps the
# caller's here for the programs it runs.
_caller_env = None


def caller_env():
    return dict(os.environ if _caller_env is None else _caller_env)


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


_input_shas = {}


def sha_input(path):
    """sha_file for inputs, which do not change during a run: each is read once."""
    if path not in _input_shas:
        _input_shas[path] = sha_file(path)
    return _input_shas[path]


def tool_version(cmd):
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, check=False)
        return (out.stdout + out.stderr).strip()
    except OSError:
        return None


_scanned = {}


def scan_imports(path):
    """(every top-level module name path imports anywhere, the module-level imports
    in the order they run as (name, full dotted name)); each file is parsed once."""
    if path not in _scanned:
        try:
            with open(path, encoding="utf-8") as fh:
                tree = ast.parse(fh.read(), path)
        except (OSError, SyntaxError):
            _scanned[path] = (frozenset(), ())
            return _scanned[path]
        names = set()
        for node in ast.walk(tree):
            if isinstance(node, ast.Import):
                names.update(a.name.split(".")[0] for a in node.names)
            elif isinstance(node, ast.ImportFrom) and node.module and not node.level:
                names.add(node.module.split(".")[0])
        in_order = []
        for node in tree.body:
            if isinstance(node, ast.Import):
                in_order.extend((a.name.split(".")[0], a.name) for a in node.names)
            elif isinstance(node, ast.ImportFrom) and node.module and not node.level:
                in_order.append((node.module.split(".")[0], node.module))
        _scanned[path] = (frozenset(names), tuple(in_order))
    return _scanned[path]


def find_local(name, search):
    """The file `import name` finds in the search folders, or None."""
    for d in search:
        cand = os.path.join(d, name + ".py")
        if os.path.isfile(cand):
            return cand
    return None


def local_imports(path, search, seen=None):
    """Files of the local modules a python file imports (recursively)."""
    seen = set() if seen is None else seen
    for name in sorted(scan_imports(path)[0]):
        cand = find_local(name, search)
        if cand is not None and cand not in seen:
            seen.add(cand)
            local_imports(cand, search, seen)
    return seen


def preload_names(path, search):
    """The local modules a generator imports at module level, in the order it imports
    them: importing these is what every run of it starts with."""
    out = []
    for name, full in scan_imports(path)[1]:
        if find_local(name, search) is not None and full not in out:
            out.append(full)
    return tuple(out)


# ----------------------------------------------------------------------------
# Jobs
# ----------------------------------------------------------------------------


class Job:
    """One output file and how to make it."""

    def __init__(self, kind, src, rel_out, deps, tool_key, search=()):
        self.kind = kind          # svg, svgpy, animpy, animjson, sound, font, iconsvg, iconpng
        self.src = src            # absolute source path
        self.rel_out = rel_out    # output path relative to OUT
        self.deps = deps          # extra files whose content matters
        self.tool_key = tool_key  # text naming the tool and its version
        self.search = search      # PYTHONPATH for generators
        # Generators that import the same modules from the same files share a worker's imports.
        self.preload = preload_names(src, search) if search else ()
        self.module_key = (self.preload, tuple(sorted(deps)))

    def input_hash(self):
        h = hashlib.sha256()
        h.update(sha_input(BUILDER).encode())
        h.update(self.kind.encode())
        h.update(self.tool_key.encode())
        h.update(self.rel_out.encode())
        for p in [self.src] + sorted(self.deps):
            h.update(os.path.relpath(p, ROOT).encode())
            h.update(sha_input(p).encode())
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
    icon_root = os.path.join(src_root, "icons")
    for name in sorted(os.listdir(icon_root)) if os.path.isdir(icon_root) else ():
        path = os.path.join(icon_root, name)
        base = name[:-len(".svg.py")] if name.endswith(".svg.py") else name[:-len(".svg")]
        if not name.endswith((".svg", ".svg.py")):
            continue
        search = (icon_root, TOOLS) if name.endswith(".py") else ()
        deps = local_imports(path, search) if search else set()
        apps = "icons/hicolor/%s/apps/" + base
        jobs.append(Job("iconsvg", path, apps % "scalable" + ".svg", deps, tools["rsvg"], search))
        for n in ICON_SIZES:
            jobs.append(Job("iconpng", path, apps % ("%dx%d" % (n, n)) + ".png", deps, tools["rsvg"],
                            search))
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


def generator_env(job):
    env = caller_env()
    env.update(GENERATOR_ENV)
    env["PYTHONPATH"] = os.pathsep.join(job.search)
    return env


def run_generator_alone(job):
    """The generator as a program of its own: `python3 SOURCE`."""
    res = subprocess.run([sys.executable, job.src], cwd=ROOT, env=generator_env(job), capture_output=True)
    return res.returncode, res.stdout, res.stderr


def run_generator(job):
    if _runner is not None and _runner.can_run(job):
        code, out, err = _runner.run(job)
    else:
        code, out, err = run_generator_alone(job)
    if code != 0:
        raise BuildError("generator failed (exit %d):\n%s" % (code, err.decode("utf-8", "replace")[-2000:]))
    return out


# ----------------------------------------------------------------------------
# Generators in a worker: shared modules imported once, a forked child per run
# ----------------------------------------------------------------------------


def _exit_status(exc):
    """What the interpreter exits with after an uncaught SystemExit."""
    if exc.code is None:
        return 0
    if isinstance(exc.code, int):
        return exc.code
    print(exc.code, file=sys.stderr)
    return 1


class ScriptRunner:
    """Runs generators the way `python3 SOURCE` would, without starting an interpreter
    and parsing the shared modules for each one.

    The worker imports the modules a generator starts by importing (with the sys.path
    and environment that generator's own interpreter would have) and forks; the child
    runs the generator as __main__ and exits. Nothing ever runs in the worker but those
    imports, so every child starts from the state a fresh interpreter reaches after
    them, whatever ran before it. The next generator that imports the same modules
    from the same files forks from the same imports; another set drops them first.
    """

    def __init__(self):
        # The worker is started as `python3 build_assets.py` without PYTHONPATH: what follows
        # its own folder is what follows a generator's folder and PYTHONPATH.
        self.base_path = sys.path[1:]
        self.key = None
        self.loaded = set()
        self.baseline = set(sys.modules)
        flags = sys.flags
        # A worker started with other interpreter settings than a generator's own would
        # make other bytes; those generators then run as programs of their own.
        self.usable = (hasattr(os, "fork") and os.environ.get("PYTHONHASHSEED") == "0"
                       and flags.hash_randomization == 0 and flags.optimize == 0
                       and not flags.ignore_environment and not flags.isolated
                       and not flags.no_site and not flags.no_user_site
                       and not getattr(flags, "safe_path", False)
                       and (sys.stdout.encoding or "").lower().replace("-", "") == "utf8")
        sys.dont_write_bytecode = True

    def can_run(self, job):
        # a local module named like one the worker itself has loaded could not be imported anew
        return self.usable and not any(os.path.basename(d)[:-3] in self.baseline for d in job.deps)

    def sys_path(self, job):
        return [os.path.dirname(os.path.realpath(job.src))] + list(job.search) + self.base_path

    def _drop(self):
        for name in self.loaded:
            sys.modules.pop(name, None)
        self.loaded = set()
        self.key = None

    def _load(self, job):
        if self.key == job.module_key:
            return True
        self._drop()
        before = set(sys.modules)
        env, path = dict(os.environ), list(sys.path)
        os.environ.clear()
        os.environ.update(generator_env(job))
        sys.path[:] = self.sys_path(job)
        try:
            for name in job.preload:
                importlib.import_module(name)
            ok = True
        except BaseException:  # noqa: BLE001 - the generator's own run reports it
            ok = False
        finally:
            os.environ.clear()
            os.environ.update(env)
            sys.path[:] = path
            self.loaded = set(sys.modules) - before
        if ok:
            self.key = job.module_key
        else:
            self._drop()
        return ok

    def run(self, job):
        if not self._load(job):
            return run_generator_alone(job)
        sys.stdout.flush()
        sys.stderr.flush()
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            pid = os.fork()
            if pid == 0:
                self._child(job, out.fileno(), err.fileno())
            _, status = os.waitpid(pid, 0)
            out.seek(0)
            err.seek(0)
            return os.waitstatus_to_exitcode(status), out.read(), err.read()

    def _child(self, job, out_fd, err_fd):
        status = 1
        try:
            os.dup2(out_fd, 1)
            os.dup2(err_fd, 2)
            os.chdir(ROOT)
            os.environ.clear()
            os.environ.update(generator_env(job))
            sys.path[:] = self.sys_path(job)
            sys.argv[:] = [job.src]
            main = types.ModuleType("__main__")
            main.__file__ = job.src
            main.__builtins__ = builtins
            sys.modules["__main__"] = main
            with open(job.src, "rb") as fh:
                code = compile(fh.read(), job.src, "exec", dont_inherit=True)
            try:
                exec(code, main.__dict__)
                status = 0
            except SystemExit as e:
                status = _exit_status(e)
            except BaseException:  # noqa: BLE001 - as the interpreter reports it
                kind, exc, tb = sys.exc_info()
                traceback.print_exception(kind, exc, tb.tb_next)
            sys.stdout.flush()
            sys.stderr.flush()
        except BaseException:  # noqa: BLE001 - never return into the worker
            status = status or 1
        finally:
            os._exit(status)


_runner = None


def worker_main():
    """A worker: reads (jobs, OUT, work folder) batches from stdin and answers each with the
    jobs' results; the first message is the caller's environment."""
    global _caller_env, _runner
    channel_in = os.fdopen(os.dup(0), "rb")
    channel_out = os.fdopen(os.dup(1), "wb")
    # nothing but the answers may reach the channel
    os.dup2(2, 1)
    devnull = os.open(os.devnull, os.O_RDONLY)
    os.dup2(devnull, 0)
    os.close(devnull)
    _caller_env = pickle.load(channel_in)
    os.chdir(ROOT)
    _runner = ScriptRunner()
    try:
        while True:
            try:
                jobs, out_root, work_dir = pickle.load(channel_in)
            except EOFError:
                return 0
            results = [build_one(job_from_fields(f), out_root, work_dir) for f in jobs]
            pickle.dump(results, channel_out)
            channel_out.flush()
    except KeyboardInterrupt:  # the builder itself reports the interruption
        return 130


def job_from_fields(fields):
    job = Job.__new__(Job)
    job.__dict__.update(fields)
    return job


def icon_svg(job):
    """The SVG of an icon source: the file itself, or what its generator prints."""
    if job.src.endswith(".py"):
        return run_generator(job)
    with open(job.src, "rb") as fh:
        return fh.read()


def make_png(job, svg_bytes, out_path, work_dir, side=None):
    """The SVG drawn at its declared size, or scaled to side x side pixels (icons)."""
    text = svg_bytes.decode("utf-8")
    (w, h), bad = svg_checks(text)
    if bad:
        raise BuildError("font families not on Debian: %s (use %s)" % (", ".join(bad), " or ".join(sorted(ALLOWED_FONTS))))
    svg_copy = os.path.join(work_dir, job.rel_out[:-4] + ".svg")
    os.makedirs(os.path.dirname(svg_copy), exist_ok=True)
    with open(svg_copy, "wb") as fh:
        fh.write(svg_bytes)
    env = dict(caller_env(), LC_ALL="C.UTF-8")
    scale = ["-w", str(side), "-h", str(side)] if side else []
    res = subprocess.run(["rsvg-convert", "--format", "png"] + scale + ["-o", out_path, svg_copy],
                         capture_output=True, env=env)
    if res.returncode != 0:
        raise BuildError("rsvg-convert failed:\n%s" % res.stderr.decode("utf-8", "replace")[-2000:])
    got = png_size(out_path)
    if got is None:
        raise BuildError("rsvg-convert wrote no PNG")
    if side:
        w = h = side
    if w is not None and h is not None and got != (round(w), round(h)):
        raise BuildError("PNG is %dx%d but the SVG declares %gx%g" % (got[0], got[1], w, h))


def build_one(job, out_root, work_dir):
    out_path = os.path.join(out_root, job.rel_out)
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    tmp = out_path + ".tmp" + os.path.splitext(out_path)[1]
    try:
        if job.kind == "svg":
            with open(job.src, "rb") as fh:
                make_png(job, fh.read(), tmp, work_dir)
        elif job.kind == "svgpy":
            make_png(job, run_generator(job), tmp, work_dir)
        elif job.kind == "iconsvg":
            data = icon_svg(job)
            if svg_checks(data.decode("utf-8"))[1]:
                raise BuildError("an icon draws its pictures without any font")
            with open(tmp, "wb") as fh:
                fh.write(data)
        elif job.kind == "iconpng":
            make_png(job, icon_svg(job), tmp, work_dir, side=int(job.rel_out.split("/")[2].split("x")[0]))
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
                                 env=dict(caller_env(), PYTHONHASHSEED="0", LC_ALL="C.UTF-8"))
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


def plan(todo, workers):
    """The jobs in batches for the workers, longest first: each sound alone (one render can
    take seconds), then the generators in runs that import the same modules, so a worker
    imports them once for the run, then the rest one at a time."""
    sounds = sorted((j for j in todo if j.kind == "sound"),
                    key=lambda j: (-os.path.getsize(j.src), j.rel_out))
    gens = sorted((j for j in todo if j.kind in ("svgpy", "animpy")), key=lambda j: (j.module_key, j.rel_out))
    rest = [j for j in todo if j.kind not in ("sound", "svgpy", "animpy")]
    # a few batches a worker, so that the workers finish close together
    size = max(1, -(-len(gens) // (3 * workers)))
    batches = []
    for j in gens:
        if batches and len(batches[-1]) < size and batches[-1][0].module_key == j.module_key:
            batches[-1].append(j)
        else:
            batches.append([j])
    return [[j] for j in sounds] + batches + [[j] for j in rest]


def stopped(proc, task):
    """Results for a batch whose worker went away."""
    why = "the build worker stopped (exit %d)" % proc.wait() if proc else "no build worker is left"
    return [(j.rel_out, why, None) for j in task]


def run_tasks(tasks, workers, out_root, work_dir):
    """Results (rel_out, error, output hash) of every job, as they finish."""
    # A worker starts as a fresh interpreter with a generator's settings (hash seed, locale),
    # so that generator code can run in it; it hands the caller's environment to the
    # programs it runs.
    env = dict(os.environ)
    env.update(GENERATOR_ENV)
    env.pop("PYTHONPATH", None)
    pending = list(reversed(tasks))
    busy = {}
    procs = []
    try:
        for _ in range(workers):
            p = subprocess.Popen([sys.executable, BUILDER, "--worker"], cwd=ROOT, env=env,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            procs.append(p)
            pickle.dump(dict(os.environ), p.stdin)
        idle = list(procs)
        while pending or busy:
            while pending and idle:
                p = idle.pop()
                task = pending.pop()
                try:
                    pickle.dump(([vars(j) for j in task], out_root, work_dir), p.stdin)
                    p.stdin.flush()
                except OSError:
                    yield from stopped(p, task)
                    continue
                busy[p.stdout.fileno()] = (p, task)
            if not busy:  # every worker has stopped
                for task in reversed(pending):
                    yield from stopped(None, task)
                pending = []
                break
            ready, _, _ = select.select(list(busy), [], [])
            for fd in ready:
                p, task = busy.pop(fd)
                try:
                    results = pickle.load(p.stdout)
                except (EOFError, pickle.UnpicklingError):
                    yield from stopped(p, task)
                    continue
                idle.append(p)
                yield from results
    finally:
        for p in procs:
            try:
                p.stdin.close()
            except OSError:
                pass
        for p in procs:
            if p.poll() is None and (pending or busy):
                p.kill()
            p.wait()
            p.stdout.close()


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
    by_out = {j.rel_out: j for j in jobs}
    for j in jobs:
        hashes[j.rel_out] = j.input_hash()
        if not a.force and up_to_date(j, out_root, stamp_root, hashes[j.rel_out]):
            skipped += 1
        else:
            todo.append(j)

    failures = []
    built = 0
    if todo:
        tasks = plan(todo, max(1, a.jobs))
        for rel, err, out_hash in run_tasks(tasks, max(1, min(a.jobs, len(tasks))), out_root, work_dir):
            job = by_out[rel]
            sp = stamp_path(stamp_root, rel)
            if err:
                failures.append((job, err))
                print("FAILED %s (from %s)\n  %s" % (rel, show(job.src),
                                                     err.replace("\n", "\n  ")), file=sys.stderr)
                if os.path.exists(sp):
                    os.remove(sp)
                continue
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
    sys.exit(worker_main() if sys.argv[1:] == ["--worker"] else main())
