#!/usr/bin/env python3
"""The real game in a real X window, driven by real X input (xdotool) under Xvfb with no
window manager:

  title   the window shows the game's icon (_NET_WM_ICON), M switches the sound ("SOUNDFLG"),
          Tab shows the focus ring, a click on Start leaves for the tutorial, Enter turns the
          tutorial's page;
  quit    Escape on the title asks whether to quit, Escape again closes the question, Enter on
          Quit ends the game; Ctrl+Q ends it from a game, the settings kept;
  keys    a chain of four or more drawn with the keyboard alone scores: the arrows steer the pit's
          cursor from cat to cat and Space is held down over the chain;
  game    a chain drawn with the button held scores, Escape opens the pause window and
          closes it, F11 fills the 1920x1080 screen and comes back, a 1280x720 window is
          letterboxed in cream, a window made too small grows back to the minimum, and
          with the focus gone the game pauses and sleeps (its CPU time is measured);
  again   the next start takes up the window's size, place and fullscreen; --windowed
          overrides the fullscreen.

    real_window_test.py ZABOLIN OUTDIR

The screenshots at 1280x720 and at fullscreen 1920x1080 stay in OUTDIR to be looked at.
Skipped (77) only where no X server can be started."""

import math
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_support as D  # noqa: E402

# A busy frame loop takes a whole core; a sleeping one next to nothing.
MOST_BACKGROUND_CPU = 0.10  # of one core
CPU_WINDOW_SEC = 3.0


def button(r, name):
    for b in r["keyboard"]["buttons"]:
        if b["name"] == name:
            return b
    return None


def check_letterbox(path, r):
    """The design area where the report says, centred, of the screen's shape, the picture in
    it; cream bars outside it."""
    pic = D.Picture(path)
    w, h = r["window"]["pixel_width"], r["window"]["pixel_height"]
    v = r["window"]["viewport"]
    dw, dh = r["window"]["design"]
    if (pic.width, pic.height) != (w, h):
        D.fail("%s is %dx%d, not %dx%d" % (path, pic.width, pic.height, w, h))
    if abs(v["x"] * 2 + v["w"] - w) > 1 or abs(v["y"] * 2 + v["h"] - h) > 1:
        D.fail("the design area %s is not centred in %dx%d" % (v, w, h))
    if abs(v["w"] / v["h"] - dw / dh) > 0.01 or min(abs(v["w"] - w), abs(v["h"] - h)) > 1:
        D.fail("the design area %s does not fit %sx%s points to the window" % (v, dw, dh))
    left, right = int(v["x"]), int(v["x"] + v["w"] + 0.999)
    top, bottom = int(v["y"]), int(v["y"] + v["h"] + 0.999)
    for y in range(0, h, max(1, h // 40)):
        xs = [0, left // 2, left - 2, right + 1, (right + w) // 2, w - 1] if left > 2 else []
        for x in xs:
            if pic.pixel(x, y) != D.CREAM:
                D.fail("%s: the bar at %d,%d is %s, not cream" % (path, x, y, pic.pixel(x, y)))
    for x in range(0, w, max(1, w // 40)):
        for y in ([0, top - 2, bottom + 1, h - 1] if top > 2 else []):
            if pic.pixel(x, y) != D.CREAM:
                D.fail("%s: the bar at %d,%d is %s, not cream" % (path, x, y, pic.pixel(x, y)))
    inside = [pic.pixel(x, h // 2) for x in range(left + 4, right - 4, 7)]
    if sum(p != D.CREAM for p in inside) < len(inside) // 2:
        D.fail("%s: the design area looks empty" % path)
    return v


def title_screen(x, zabolin, work, data):
    g = D.Game(x, zabolin, work, "--data-dir", data, "--windowed", "--size", "480x854",
               "--scene", "title", name="title")
    r = g.wait_for("the title", lambda r: r["scene"] == "title" and button(r, "start"))
    if (r["window"]["width"], r["window"]["height"]) != (480, 854):
        D.fail("the window is %s, not 480x854" % r["window"])
    icon = g.icon()
    if icon is None:
        D.fail("the window has no icon (_NET_WM_ICON)")
    w, h, pixels = icon
    drawn = sum(1 for p in pixels if p >> 24)
    if (w, h) != (128, 128) or len(pixels) != w * h or drawn < w * h // 4:
        D.fail("the window's icon is %dx%d with %d of %d pixels drawn" % (w, h, drawn, len(pixels)))
    for want in (1, 0):
        g.key("m")
        g.wait_for('M storing SOUNDFLG=%d' % want, lambda r: r["settings"]["SOUNDFLG"] == want)
    g.key("Tab")
    g.wait_for("the focus ring on Start", lambda r: r["keyboard"]["ring"] and
               r["keyboard"]["focus"] == "start")
    start = button(g.state(), "start")
    g.click(start["x"], start["y"])
    g.wait_for("Start leading to the tutorial", lambda r: r["scene"] == "tutorial")

    def page_turned():
        g.key("Return")
        t = g.state()["tutorials"]
        return t and len(t[0]["steps"]) >= 2
    D.until("Enter turning the tutorial's first page", page_turned, timeout=30, every=0.5)
    g.stop()


def quit_keys(x, zabolin, work, data):
    """The two ways out from inside the game, both ending with status 0."""
    g = D.Game(x, zabolin, work, "--data-dir", data, "--windowed", "--size", "480x854",
               "--scene", "title", name="quit")
    g.wait_for("the title", lambda r: r["scene"] == "title" and button(r, "start"))
    g.key("Escape")
    g.wait_for("Escape asking whether to quit", lambda r: button(r, "quit") and
               button(r, "quitCancel") and not button(r, "start"))
    g.key("Escape")
    g.wait_for("Escape again closing the question", lambda r: button(r, "start") and
               not button(r, "quit"))
    g.key("Escape")
    g.wait_for("the question again", lambda r: button(r, "quit"))
    g.key("Return")  # the first key shows the ring, on Quit
    g.wait_for("the ring on Quit", lambda r: r["keyboard"]["ring"] and
               r["keyboard"]["focus"] == "quit")
    g.key("Return")
    g.ended("on Enter on Quit")

    g = D.Game(x, zabolin, work, "--data-dir", data, "--windowed", "--size", "480x854",
               "--scene", "game", name="ctrl-q")
    g.wait_for("a game", lambda r: r["scene"] == "game" and r["frames"] >= 60)
    g.key("m")
    g.wait_for("M storing SOUNDFLG=1", lambda r: r["settings"]["SOUNDFLG"] == 1)
    g.key("ctrl+q")
    g.ended("on Ctrl+Q")
    g = D.Game(x, zabolin, work, "--data-dir", data, "--scene", "title", name="after-quit")
    g.wait_for("the sound switch off as it was left",
               lambda r: r["scene"] == "title" and r["settings"]["SOUNDFLG"] == 1)
    g.key("m")
    g.wait_for("M storing SOUNDFLG=0", lambda r: r["settings"]["SOUNDFLG"] == 0)
    g.stop()


REACH = 98.0            # points between the centres of two chained cats
CONE_DEG = 45.0         # the cursor's cone around an arrow
SIGHT_Y = 400.0         # cats below this (pit points, 480x854) are in sight
ARROWS = {"Left": (-1, 0), "Right": (1, 0), "Up": (0, 1), "Down": (0, -1)}


def would_go(cats, frm, d):
    """The cat an arrow takes the cursor to, as the game chooses it."""
    best, cost = None, None
    for c in cats:
        if c is frm:
            continue
        dx, dy = c["x"] - frm["x"], c["y"] - frm["y"]
        dist = math.hypot(dx, dy)
        if dist == 0:
            continue
        along = (dx * d[0] + dy * d[1]) / dist
        if along < math.cos(math.radians(CONE_DEG)) - 1e-6:
            continue
        k = dist * (1 + math.degrees(math.acos(min(1.0, along))) / CONE_DEG)
        if cost is None or k < cost:
            best, cost = c, k
    return best


def pit_now(g):
    """The cats in sight and the one the cursor is on."""
    p = g.state().get("pit", {})
    cats = [c for c in p.get("cats", []) if c["y"] < SIGHT_Y]
    ring = p.get("cursor") or {}
    on = min(cats, key=lambda c: math.hypot(c["x"] - ring.get("x", 0), c["y"] - ring.get("y", 0)),
             default=None)
    return cats, on, ring.get("shown", False)


def chain_of_four(cats):
    """Four cats of a kind, each within reach of the one before and one arrow away from it."""
    def grow(path):
        if len(path) == 4:
            return path
        for d in ARROWS.values():
            n = would_go(cats, path[-1], d)
            if (n and n not in path and n["kind"] == path[0]["kind"] and
                    math.hypot(n["x"] - path[-1]["x"], n["y"] - path[-1]["y"]) <= REACH - 4):
                found = grow(path + [n])
                if found:
                    return found
        return None
    for c in sorted(cats, key=lambda c: c["y"]):
        found = grow([c])
        if found:
            return found
    return None


def steer(g, cats, frm, to):
    """One arrow from cat `frm` towards cat `to`: the one that lands on it, else the nearest way."""
    for name, d in ARROWS.items():
        if would_go(cats, frm, d) is to:
            return name
    dx, dy = to["x"] - frm["x"], to["y"] - frm["y"]
    return ("Right" if dx > 0 else "Left") if abs(dx) >= abs(dy) else ("Up" if dy > 0 else "Down")


def keys_chain(x, zabolin, work, data):
    # A game lasts 60 s of wall clock, and on a loaded machine the pile can move under a chain being
    # steered: a few fresh games are allowed, each up to its end. Keys that cannot draw chains fail
    # them all.
    for seed in ("5", "6", "7"):
        chains = keys_chain_in_one_game(x, zabolin, work, data, seed)
        if chains:
            c = chains[0]
            if c["points"] != 150 * c["n"] * c["n"]:
                D.fail("a chain of %d scored %d" % (c["n"], c["points"]))
            print("keys: a chain of %d scored %d (seed %s)" % (c["n"], c["points"], seed))
            return
        print("keys: no chain of four in the game of seed %s; another game" % seed)
    D.fail("no chain of four was drawn with the keys in three games")


def keys_chain_in_one_game(x, zabolin, work, data, seed):
    g = D.Game(x, zabolin, work, "--data-dir", data, "--windowed", "--size", "480x854",
               "--scene", "game", "--seed", seed, name="keys")
    # Without a window manager the new window has no focus, and the game waits in the
    # background until it has.
    g.focus()
    g.wait_for("the pit filled and the game under way", lambda r: "playing" in r and len(
        [c for c in r.get("pit", {}).get("cats", []) if c["y"] < SIGHT_Y]) >= 20)
    g.key("Right")
    D.until("the first arrow showing the cursor", lambda: pit_now(g)[2])
    ended = []

    def drawn():
        if "playing" not in g.state():
            ended.append(True)
            return True
        cats, on, _ = pit_now(g)
        path = chain_of_four(cats)
        if not path:
            return None
        for _ in range(12):  # to the chain's first cat
            if on["tag"] == path[0]["tag"]:
                break
            g.key(steer(g, cats, on, path[0]))
            cats, on, _ = pit_now(g)
        if on["tag"] != path[0]["tag"]:
            return None
        g.x.xdo("keydown", "space")
        for nxt in path[1:]:
            g.key(steer(g, cats, on, nxt))
            cats, on, _ = pit_now(g)
            if on is None or on["tag"] != nxt["tag"]:
                break  # the pile moved under the chain: let go and look again
        g.x.xdo("keyup", "space")
        chains = g.state().get("playing", {}).get("chains", [])
        return [c for c in chains if c["n"] >= 4]
    found = D.until("a chain of four drawn with the keys, or the game's end", drawn, timeout=90,
                    every=0.3)
    g.stop()
    return None if ended else found


def game_screen(x, zabolin, work, data, out):
    g = D.Game(x, zabolin, work, "--data-dir", data, "--windowed", "--size", "480x854",
               "--scene", "game", "--seed", "5", name="game")

    # A chain drawn with the button held, across the pit, once the game has begun.
    def chained(attempt=[0]):
        attempt[0] += 1
        sx = 90 + (attempt[0] * 53) % 300
        sy = 560 + (attempt[0] * 37) % 200
        g.drag([(sx + i * 14, sy - i * 9) for i in range(10)])
        p = g.state().get("playing", {})
        return p.get("chains")
    chains = D.until("a chain drawn with the mouse", chained, timeout=30, every=0.3)
    print("a chain of %d scored %d" % (chains[0]["n"], chains[0]["points"]))

    g.key("Escape")
    g.wait_for("Escape opening the pause window",
               lambda r: r["common"]["m_isPaused"] and button(r, "resume"))
    g.key("Escape")
    g.wait_for("Escape closing it", lambda r: not r["common"]["m_isPaused"] and
               not button(r, "resume"))

    g.key("F11")
    r = g.wait_for("F11 filling the screen", lambda r: r["window"]["fullscreen"] and
                   r["window"]["width"] == 1920 and r["window"]["height"] == 1080)
    geo = g.geometry()
    if (geo["WIDTH"], geo["HEIGHT"]) != (1920, 1080):
        D.fail("the X window is %s in fullscreen" % geo)
    # The game goes on at the 480x854 points it was laid out for, letterboxed.
    check_letterbox(g.shot, r)
    g.key("F11")
    g.wait_for("F11 back to the window", lambda r: not r["window"]["fullscreen"] and
               (r["window"]["width"], r["window"]["height"]) == (480, 854))

    x.xdo("windowsize", g.window, 1280, 720)
    r = g.wait_for("the window at 1280x720", lambda r: (r["window"]["width"],
                                                       r["window"]["height"]) == (1280, 720))
    check_letterbox(g.shot, r)
    x.xdo("windowsize", g.window, 200, 200)
    g.wait_for("the window back at its smallest, 320x480",
               lambda r: (r["window"]["width"], r["window"]["height"]) == (320, 480))
    x.xdo("windowsize", g.window, 1280, 720)
    x.xdo("windowmove", g.window, 100, 60)
    g.wait_for("the window at 1280x720 again", lambda r: r["window"]["width"] == 1280)

    before = g.cpu_seconds()
    t0 = time.monotonic()
    time.sleep(1.0)
    foreground = (g.cpu_seconds() - before) / (time.monotonic() - t0)
    x.xdo("windowfocus", x.root())
    g.wait_for("losing the focus pausing the game", lambda r: r["common"]["m_isPaused"] and
               button(r, "resume"))
    before = g.cpu_seconds()
    t0 = time.monotonic()
    time.sleep(CPU_WINDOW_SEC)
    background = (g.cpu_seconds() - before) / (time.monotonic() - t0)
    print("CPU: %.1f%% of a core playing, %.1f%% with the focus gone"
          % (100 * foreground, 100 * background))
    if background > MOST_BACKGROUND_CPU:
        D.fail("the game uses %.0f%% of a core in the background" % (100 * background))
    g.key("Escape")  # the focus comes back with the key; the window stays until resumed
    g.wait_for("the game resumed", lambda r: not r["common"]["m_isPaused"])
    geo = g.geometry()
    g.stop()
    return geo


def next_starts(x, zabolin, work, data, place, out):
    """The next starts take up the window as it was left; a screen made for the window's shape
    is the shot to look at."""
    def settled(r):
        return r["scene"] == "game" and r["frames"] >= 300

    g = D.Game(x, zabolin, work, "--data-dir", data, "--scene", "game", name="again")
    geo = g.geometry()
    if (geo["WIDTH"], geo["HEIGHT"], geo["X"], geo["Y"]) != (
            place["WIDTH"], place["HEIGHT"], place["X"], place["Y"]):
        D.fail("the window came back at %s, not where it was (%s)" % (geo, place))
    r = g.wait_for("a game under way", settled)
    if r["window"]["design"] != [480, 640]:
        D.fail("a game made in a 1280x720 window is laid out for %s" % r["window"]["design"])
    check_letterbox(g.shot, r)
    shutil.copy(g.shot, os.path.join(out, "window-1280x720.png"))
    g.key("F11")
    g.wait_for("F11 filling the screen", lambda r: r["window"]["fullscreen"])
    g.stop()
    g = D.Game(x, zabolin, work, "--data-dir", data, "--scene", "game", name="full")
    r = g.wait_for("the game starting fullscreen as it was left",
                   lambda r: r["window"]["fullscreen"] and r["window"]["width"] == 1920 and
                   settled(r))
    check_letterbox(g.shot, r)
    shutil.copy(g.shot, os.path.join(out, "fullscreen-1920x1080.png"))
    g.stop()
    g = D.Game(x, zabolin, work, "--data-dir", data, "--scene", "title", "--windowed",
               name="windowed")
    g.wait_for("--windowed overriding it", lambda r: not r["window"]["fullscreen"] and
               r["window"]["width"] == 1280)
    g.stop()


def main():
    zabolin, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    x = D.start_x_or_skip()
    work = tempfile.mkdtemp(prefix="zb-desktop-")
    try:
        data = os.path.join(work, "data")
        title_screen(x, zabolin, work, data)
        quit_keys(x, zabolin, work, data)
        keys_chain(x, zabolin, work, data)
        place = game_screen(x, zabolin, work, data, out)
        next_starts(x, zabolin, work, data, place, out)
    finally:
        x.stop()
    shutil.rmtree(work, ignore_errors=True)
    print("real window: icon, title, quitting, game, fullscreen, letterbox, background and the "
          "next start all right; pictures in %s" % out)


if __name__ == "__main__":
    main()
