"""What the tests of the desktop game share: an X server of their own (Xvfb, no window
manager), the real game running in it and read back through its report, real X input through
xdotool, and a small PNG reader for the game's screenshots. Python standard library only."""

import json
import os
import signal
import struct
import subprocess
import sys
import time
import zlib

SKIP = 77  # ctest's SKIP_RETURN_CODE
CREAM = (0xFF, 0xF4, 0xE0)  # the bars beside the design area


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


# Sanitizer builds run the game several times slower: ./zb test --asan stretches every wait.
TIME_SCALE = float(os.environ.get("ZB_TEST_TIME_SCALE", "1") or "1")


def until(what, check, timeout=20.0, every=0.1):
    """Polls check() until it gives something true, which is returned; fails naming `what`."""
    timeout *= TIME_SCALE
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = check()
        if last:
            return last
        time.sleep(every)
    fail("%s did not happen within %g s" % (what, timeout))


class XServer:
    """Xvfb on a display number it picks itself; None from start() when none can be started."""

    def __init__(self, proc, display):
        self.proc, self.display = proc, display

    @staticmethod
    def start(width=1920, height=1080):
        try:
            r, w = os.pipe()
            proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0",
                                     "%dx%dx24" % (width, height), "-nolisten", "tcp"],
                                    pass_fds=(w,), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        except OSError:
            return None
        os.close(w)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip().isdigit():
            proc.kill()
            proc.wait()
            return None
        return XServer(proc, ":" + number.decode().strip())

    def env(self):
        env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy")
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def xdo(self, *args, gone_window_ok=False):
        """xdotool's output; with gone_window_ok, None where the window named is gone."""
        res = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(),
                             capture_output=True, text=True)
        if res.returncode != 0 and args[0] != "search":
            if gone_window_ok and "BadWindow" in res.stderr:
                return None
            fail("xdotool %s: %s" % (" ".join(map(str, args)), res.stderr.strip()))
        return res.stdout

    def game_windows(self):
        # By its class, which the desktop entry names: the window really is the entry's.
        return self.xdo("search", "--onlyvisible", "--class", "net.qorvant.zabolin").split()

    def root(self):
        return self.xdo("search", "--maxdepth", "0", "--name", "").split()[0]

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def start_x_or_skip():
    x = XServer.start()
    if x is None:
        print("SKIP: no X server can be started here (Xvfb is missing or will not run)")
        sys.exit(SKIP)
    return x


class Game:
    """The zabolin program in a window of its own, its report and screenshot read on SIGUSR1."""

    def __init__(self, x, binary, work, *args, name="game"):
        self.x = x
        self.report = os.path.join(work, name + ".json")
        self.shot = os.path.join(work, name + ".png")
        self.log = open(os.path.join(work, name + ".log"), "w")
        self.proc = subprocess.Popen([binary, "--report", self.report, "--screenshot", self.shot]
                                     + list(args), env=x.env(), stdout=self.log, stderr=self.log)
        try:
            self.window = until("the game's window", self.find_window)
        except SystemExit:
            self.explain_missing_window()
            raise

    def explain_missing_window(self):
        """What the game was doing when its window never came: its log, the windows the X
        server has, and, while the game still runs, where each of its threads stands."""
        self.log.flush()
        with open(self.log.name, errors="replace") as fh:
            print("game log:\n" + fh.read()[-4000:], file=sys.stderr)
        try:
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.x.env(),
                                  capture_output=True, text=True, timeout=10).stdout
            print("windows on the display:\n" + tree[-4000:], file=sys.stderr)
        except (OSError, subprocess.TimeoutExpired):
            pass
        if self.proc.poll() is None:
            try:
                stacks = subprocess.run(["gdb", "-p", str(self.proc.pid), "-batch", "-ex",
                                         "thread apply all bt 30"], capture_output=True,
                                        text=True, timeout=60).stdout
                print("game threads:\n" + stacks[-12000:], file=sys.stderr)
            except (OSError, subprocess.TimeoutExpired):
                pass
            self.proc.kill()
            self.proc.wait()

    def find_window(self):
        if self.proc.poll() is not None:
            fail("the game ended at start (status %s)" % self.proc.returncode)
        return next(iter(self.x.game_windows()), None)

    def state(self):
        """The report as the game writes it now (a screenshot is written just before it)."""
        if os.path.exists(self.report):
            os.remove(self.report)
        os.kill(self.proc.pid, signal.SIGUSR1)
        until("a report from the game", lambda: os.path.exists(self.report), timeout=10, every=0.02)
        with open(self.report, encoding="utf-8") as fh:
            return json.load(fh)

    def wait_for(self, what, pred, timeout=20.0):
        seen = {}

        def check():
            seen["r"] = self.state()
            return pred(seen["r"])

        try:
            until(what, check, timeout)
        except SystemExit:
            print("last report: %s" % json.dumps({k: seen.get("r", {}).get(k) for k in
                                                   ("scene", "window", "keyboard", "common")}),
                  file=sys.stderr)
            raise
        return seen["r"]

    def geometry(self):
        out = self.x.xdo("getwindowgeometry", "--shell", self.window)
        g = dict(line.split("=", 1) for line in out.split())
        return {k: int(v) for k, v in g.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}

    def focus(self):
        # SDL may put a fresh window in place of its first one while it sets up drawing (a slow
        # sanitizer build shows it): the window found first can be gone; the game's new one counts.
        if self.x.xdo("windowfocus", "--sync", self.window, gone_window_ok=True) is None:
            self.window = until("the game's window again", self.find_window)
            self.x.xdo("windowfocus", "--sync", self.window)

    def key(self, *names):
        self.focus()
        self.x.xdo("key", "--clearmodifiers", *names)

    def click(self, wx, wy):
        self.x.xdo("mousemove", "--window", self.window, int(wx), int(wy), "click", 1)

    def drag(self, points):
        """The left button held down along `points` (window units), as a finger draws."""
        (sx, sy), rest = points[0], points[1:]
        self.x.xdo("mousemove", "--window", self.window, int(sx), int(sy), "mousedown", 1)
        for px, py in rest:
            self.x.xdo("mousemove", "--window", self.window, int(px), int(py))
        self.x.xdo("mouseup", 1)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as fh:
            fields = fh.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def icon(self):
        """The window's _NET_WM_ICON as (width, height, ARGB pixels), or None without one."""
        out = subprocess.run(["xprop", "-id", self.window, "-notype", "32c", "_NET_WM_ICON"],
                             env=self.x.env(), capture_output=True, text=True).stdout
        if "=" not in out:
            return None
        values = [int(v) for v in out.split("=", 1)[1].split(",")]
        return values[0], values[1], values[2:2 + values[0] * values[1]]

    def stop(self):
        """A window system's quit (SIGTERM arrives as one): the game closes as it would."""
        self.proc.terminate()
        self.ended("on SIGTERM")

    def ended(self, how):
        """The game closes by itself (`how` it was asked to), with status 0."""
        try:
            code = self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail("the game did not close %s" % how)
        self.log.close()
        if code != 0:
            fail("the game closed with status %d (see %s)" % (code, self.log.name))
        # The X server drops a window a moment after its program is gone; until then a search
        # for the next game's window would find this one.
        until("the closed game's window going away",
              lambda: self.window not in self.x.game_windows(), timeout=10, every=0.02)


class Picture:
    """An 8-bit RGB or RGBA PNG, as the game's screenshots are, decoded."""

    def __init__(self, path):
        with open(path, "rb") as fh:
            data = fh.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            fail("%s is not a PNG" % path)
        pos, idat = 8, b""
        while pos < len(data):
            n, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + n]
            if kind == b"IHDR":
                self.width, self.height, depth, colour = struct.unpack(">IIBB", body[:10])
                if depth != 8 or colour not in (2, 6):
                    fail("%s: only 8-bit RGB(A) pictures are read here" % path)
                self.bpp = 3 if colour == 2 else 4
            elif kind == b"IDAT":
                idat += body
            pos += 12 + n
        self.rows = self._unfilter(zlib.decompress(idat))

    def _unfilter(self, raw):
        bpp, stride = self.bpp, self.width * self.bpp
        rows, prev = [], bytearray(stride)
        for y in range(self.height):
            start = y * (stride + 1)
            f, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
            if f == 2:
                line = bytearray((v + u) & 255 for v, u in zip(line, prev))
            elif f != 0:
                for i in range(stride):
                    a = line[i - bpp] if i >= bpp else 0
                    b = prev[i]
                    if f == 1:
                        line[i] = (line[i] + a) & 255
                    elif f == 3:
                        line[i] = (line[i] + (a + b) // 2) & 255
                    else:
                        c = prev[i - bpp] if i >= bpp else 0
                        p = a + b - c
                        pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                        line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            rows.append(line)
            prev = line
        return rows

    def pixel(self, x, y):
        i = x * self.bpp
        return tuple(self.rows[y][i:i + 3])
