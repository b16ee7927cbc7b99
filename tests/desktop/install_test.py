#!/usr/bin/env python3
"""`cmake --install` into a prefix of its own, and what a desktop makes of it:

  * the game and the server in bin/, the assets in share/zabolin/, the desktop entry, the
    AppStream metainfo and the icons at every usual size where desktops look for them, the
    manual pages and the copyright;
  * desktop-file-validate and `appstreamcli validate` accept the entry and the metainfo,
    which name the same application, icon and version as the program;
  * the fonts the system provides are links to the system's files, not copies;
  * the game started by the entry's own command line finds its assets (no --assets) and
    plays; the installed server hands out the banner built with the assets and heads its
    pages with the installed icon.

    install_test.py CMAKE BUILD_DIR

Run under an X server of its own when one can be started, else headless."""

import configparser
import json
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_support as D  # noqa: E402

APP_ID = "net.qorvant.zabolin"
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def run(cmd, **kw):
    res = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if res.returncode != 0:
        D.fail("%s failed (%d):\n%s%s" % (" ".join(cmd), res.returncode, res.stdout, res.stderr))
    return res.stdout


def png_size(path):
    with open(path, "rb") as fh:
        head = fh.read(24)
    return struct.unpack(">II", head[16:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else None


def check_files(prefix):
    for prog in ("bin/zabolin", "bin/zabolin-server"):
        if not os.access(os.path.join(prefix, prog), os.X_OK):
            D.fail("%s is not installed" % prog)
    for f in ("share/zabolin/back/mask.png", "share/zabolin/server/banner.png",
              "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
              "share/man/man6/zabolin.6.gz", "share/man/man8/zabolin-server.8.gz",
              "share/doc/zabolin/copyright", "share/doc/zabolin/changelog.gz",
              "lib/systemd/system/zabolin-server.service"):
        if not os.path.isfile(os.path.join(prefix, f)):
            D.fail("%s is not installed" % f)
    with open(os.path.join(prefix, "lib/systemd/system/zabolin-server.service")) as fh:
        starts = [l for l in fh.read().splitlines() if l.startswith("ExecStart=")]
    if not starts or not starts[0].startswith("ExecStart=%s " % os.path.join(prefix, "bin/zabolin-server")):
        D.fail("the unit does not start the installed server: %s" % starts)
    if os.path.exists(os.path.join(prefix, "share/zabolin/icons")):
        D.fail("the icons went into the game's assets too")
    for n in ICON_SIZES:
        icon = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID))
        if not os.path.isfile(icon) or png_size(icon) != (n, n):
            D.fail("no %dx%d icon at %s" % (n, n, icon))


def system_fonts():
    """The game's font names whose fonts a Debian package provides: {name: (file, package)}."""
    with open(os.path.join(SOURCE, "assets", "fonts.json"), encoding="utf-8") as fh:
        fonts = json.load(fh)
    return {name: (e["file"], e["package"]) for name, e in fonts.items()
            if not name.startswith("_") and isinstance(e, dict) and "package" in e}


def check_font_links(prefix):
    """Installed, a font the system provides is a link to the system's file, never a copy."""
    for name, (font, _) in system_fonts().items():
        path = os.path.join(prefix, "share/zabolin", name)
        if not os.path.islink(path):
            D.fail("%s is installed as a copy, not a link to %s" % (path, font))
        if os.path.realpath(path) != os.path.realpath(font):
            D.fail("%s links to %s, not to %s" % (path, os.readlink(path), font))


def check_entry(prefix):
    """The entry and the metainfo validate and agree with each other and the program."""
    entry = os.path.join(prefix, "share/applications/%s.desktop" % APP_ID)
    meta = os.path.join(prefix, "share/metainfo/%s.metainfo.xml" % APP_ID)
    run(["desktop-file-validate", entry])
    run(["appstreamcli", "validate", "--no-net", "--pedantic", meta])
    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    ini.read(entry, encoding="utf-8")
    e = ini["Desktop Entry"]
    if not {"Game", "LogicGame"} <= set(filter(None, e["Categories"].split(";"))):
        D.fail("Categories=%s lacks Game;LogicGame;" % e["Categories"])
    if e["Icon"] != APP_ID:
        D.fail("Icon=%s is not the installed icon's name" % e["Icon"])
    with open(meta, encoding="utf-8") as fh:
        xml = fh.read()
    if "<id>%s</id>" % APP_ID not in xml or ">%s.desktop<" % APP_ID not in xml:
        D.fail("the metainfo does not name %s and its entry" % APP_ID)
    version = run([os.path.join(prefix, "bin/zabolin"), "--version"]).split()[1]
    if 'release version="%s"' % version not in xml:
        D.fail("the metainfo has no release %s, the program's version" % version)
    return e["Exec"]


def start_from_entry(prefix, exec_line, work):
    """The entry's command line, field codes dropped, found on PATH as a desktop would."""
    argv = [a for a in shlex.split(exec_line) if not re.fullmatch(r"%[a-zA-Z]", a)]
    env = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ["PATH"],
               XDG_DATA_HOME=os.path.join(work, "xdg"), SDL_AUDIODRIVER="dummy")
    program = shutil.which(argv[0], path=env["PATH"])
    if program != os.path.join(prefix, "bin", "zabolin"):
        D.fail("Exec=%s does not start the installed game (%s)" % (exec_line, program))
    x = D.XServer.start()
    extra = ["--headless"] if x is None else []
    if x is not None:
        env.update(DISPLAY=x.display)
        env.pop("WAYLAND_DISPLAY", None)
    report = os.path.join(work, "report.json")
    try:
        res = subprocess.run([program] + argv[1:] + extra + ["--frames", "150", "--report", report],
                             env=env, capture_output=True, text=True, timeout=120)
    finally:
        if x is not None:
            x.stop()
    if res.returncode != 0:
        D.fail("the installed game ended with %d:\n%s" % (res.returncode, res.stderr))
    with open(report, encoding="utf-8") as fh:
        r = json.load(fh)
    if r["errors"] != 0 or r["scenes"][:1] != ["logo"]:
        D.fail("the installed game did not play: %s errors, scenes %s\n%s"
               % (r["errors"], r["scenes"], res.stderr))
    if not os.path.isfile(os.path.join(work, "xdg", "zabolin", "settings.db")):
        D.fail("the installed game kept no settings in XDG_DATA_HOME/zabolin")
    print("the entry's command line (%s) started the game%s: scenes %s"
          % (exec_line, " in a window" if x else " headless", r["scenes"]))


def server_banner(server, assets, work):
    """The installed server answers with the banner picture installed with the assets, heads
    its pages with the installed icon, and finds the game beside it to re-play replays with."""
    out, err = os.path.join(work, "server.out"), os.path.join(work, "server.err")
    with open(out, "w") as fh, open(err, "w") as eh:
        proc = subprocess.Popen([server, "--listen", "127.0.0.1:0",
                                 "--db", os.path.join(work, "server.db")], stdout=fh, stderr=eh)
    try:
        def address():
            with open(out) as fh:
                m = re.search(r"listening on (http\S+)", fh.read())
            return m.group(1) if m else None
        base = D.until("the installed server listening", address, timeout=20)
        with urllib.request.urlopen(base + "getBannerURL.php?osid=1&aid=24", timeout=10) as r:
            picture = r.read().decode().split("|")[0]
        with urllib.request.urlopen(picture, timeout=10) as r:
            got = r.read()
        with urllib.request.urlopen(base + "portal/logo.svg", timeout=10) as r:
            logo = r.read()
    finally:
        proc.terminate()
        proc.wait()
    with open(os.path.join(assets, "server/banner.png"), "rb") as fh:
        if got != fh.read():
            D.fail("the installed server hands out another banner than %s's" % assets)
    icon = os.path.join(assets, "..", "icons/hicolor/scalable/apps/%s.svg" % APP_ID)
    with open(icon, "rb") as fh:
        if logo != fh.read():
            D.fail("the installed server's pages show another logo than the installed icon")
    with open(err) as fh:
        if "no game program" in fh.read():
            D.fail("the installed server does not find the game beside it")


def main():
    cmake, build = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="zb-install-")
    prefix = os.path.join(work, "prefix")
    try:
        run([cmake, "--install", build, "--prefix", prefix])
        check_files(prefix)
        exec_line = check_entry(prefix)
        start_from_entry(prefix, exec_line, work)
        check_font_links(prefix)
        server_banner(os.path.join(prefix, "bin/zabolin-server"),
                      os.path.join(prefix, "share/zabolin"), work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("install: files, entry, metainfo, icons, the game and the server all right")


if __name__ == "__main__":
    main()
