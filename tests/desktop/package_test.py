#!/usr/bin/env python3
"""The Debian package, made once by CPack as `./zb package` makes it, and what is in it:

  * its control fields: section games, maintainer, the metainfo's home page, and the
    dependencies (the libraries found by dpkg-shlibdeps, the font packages the game links to,
    xdg-utils);
  * its contents list (`dpkg-deb -c`): the programs in /usr/games, stripped; the manual pages,
    the desktop entry, the metainfo, the icons, the assets, the copyright and the changelog;
    every font the system provides a link into its package's files, no font copied;
  * unpacked (`dpkg-deb -x`) into a scratch root: with the links left dangling the game says
    a font is missing (so the check below can fail); with the font packages' files standing in
    the scratch root the game from there finds its assets by itself, plays headless with no
    error, and its title and ranking screens are kept as pictures to look at; the server from
    there hands out the banner and finds the game beside it;
  * lintian, where it is installed: any error, or a warning not accepted below, fails.

    package_test.py CPACK BUILD_DIR [SHOTS_DIR]"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_support as D  # noqa: E402
import install_test as I  # noqa: E402

# Lintian warnings this package lives with, each with its reason. None at present.
ACCEPTED_LINTIAN_WARNINGS = {}


def run(cmd, **kw):
    res = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if res.returncode != 0:
        D.fail("%s failed (%d):\n%s%s" % (" ".join(cmd), res.returncode, res.stdout, res.stderr))
    return res.stdout


def make_package(cpack, build, out):
    run([cpack, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out])
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    if len(debs) != 1:
        D.fail("CPack made %s, not one .deb" % debs)
    return os.path.join(out, debs[0])


def check_control(deb):
    fields = {k: run(["dpkg-deb", "-f", deb, k]).strip()
              for k in ("Package", "Version", "Section", "Maintainer", "Homepage", "Depends")}
    with open(os.path.join(I.SOURCE, "desktop", I.APP_ID + ".metainfo.xml"), encoding="utf-8") as fh:
        homepage = re.search(r'<url type="homepage">([^<]+)</url>', fh.read()).group(1)
    if fields["Package"] != "zabolin" or fields["Section"] != "games":
        D.fail("package %(Package)s in section %(Section)s" % fields)
    if not re.fullmatch(r".+ <[^@ ]+@[^@ ]+>", fields["Maintainer"]):
        D.fail("no maintainer with an address: %r" % fields["Maintainer"])
    if fields["Homepage"] != homepage:
        D.fail("Homepage %r is not the metainfo's %r" % (fields["Homepage"], homepage))
    depends = {re.split(r"[ (]", d.strip())[0] for d in fields["Depends"].split(",")}
    wanted = {pkg for _, pkg in I.system_fonts().values()} | {"xdg-utils", "libsdl2-2.0-0",
                                                               "libcurl4", "libsqlite3-0"}
    if not wanted <= depends:
        D.fail("Depends lacks %s: %s" % (sorted(wanted - depends), fields["Depends"]))
    with open(os.path.join(I.SOURCE, "packaging", "changelog"), encoding="utf-8") as fh:
        logged = re.match(r"zabolin \(([^)]+)\)", fh.read()).group(1)
    if logged != fields["Version"]:
        D.fail("the changelog's last entry is %s, the package %s" % (logged, fields["Version"]))
    return depends


def contents(deb):
    """{path: (mode letter, link target or None)} from `dpkg-deb -c`."""
    entries = {}
    for line in run(["dpkg-deb", "-c", deb]).splitlines():
        m = re.match(r"(\S)\S+ \S+ +\d+ \S+ \S+ \.(/\S*?)/?(?: -> (\S+))?$", line)
        if not m:
            D.fail("cannot read the contents line %r" % line)
        entries[m.group(2)] = (m.group(1), m.group(3))
    return entries


def check_contents(entries):
    files = {p for p, (kind, _) in entries.items() if kind == "-"}
    wanted = {"/usr/games/zabolin", "/usr/games/zabolin-server",
              "/usr/share/man/man6/zabolin.6.gz", "/usr/share/man/man8/zabolin-server.8.gz",
              "/usr/share/applications/%s.desktop" % I.APP_ID,
              "/usr/share/metainfo/%s.metainfo.xml" % I.APP_ID,
              "/usr/share/icons/hicolor/scalable/apps/%s.svg" % I.APP_ID,
              "/usr/share/zabolin/back/mask.png", "/usr/share/zabolin/server/banner.png",
              "/usr/share/doc/zabolin/copyright", "/usr/share/doc/zabolin/changelog.gz",
              "/usr/lib/systemd/system/zabolin-server.service"}
    wanted |= {"/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, I.APP_ID) for n in I.ICON_SIZES}
    if not wanted <= files:
        D.fail("the package lacks %s" % sorted(wanted - files))
    outside = sorted(p for p in entries if not (p.startswith("/usr/") or p == "/usr"))
    if outside:
        D.fail("the package puts files outside /usr: %s" % outside)
    fonts = sorted(p for p in files if re.search(r"\.(ttf|otf|ttc)$", p, re.I))
    if fonts:
        D.fail("the package carries font files of its own: %s" % fonts)
    for name, (font, _) in I.system_fonts().items():
        path = "/usr/share/zabolin/" + name
        kind, target = entries.get(path, (None, None))
        if kind != "l":
            D.fail("%s is not a link in the package" % path)
        if target.startswith("/"):
            D.fail("%s links to %s: within /usr a link is relative" % (path, target))
        if os.path.normpath(os.path.join(os.path.dirname(path), target)) != font:
            D.fail("%s links to %s, not to %s" % (path, target, font))


def check_stripped(root):
    for prog in ("usr/games/zabolin", "usr/games/zabolin-server"):
        sections = run(["readelf", "-S", "-W", os.path.join(root, prog)])
        kept = [s for s in (".symtab", ".debug_info", ".debug_line") if s in sections]
        if kept:
            D.fail("/%s is not stripped: it has %s" % (prog, ", ".join(kept)))


def stand_in_fonts(root, depends):
    """The files the package's links point at, each owned by a package it depends on, put in
    the scratch root as links to this machine's copies of them."""
    for name, (font, _) in I.system_fonts().items():
        owner = run(["dpkg-query", "-S", font]).split(":")[0]
        if owner not in depends:
            D.fail("%s, which %s links to, is of %s, not a dependency" % (font, name, owner))
        there = os.path.join(root, font.lstrip("/"))
        os.makedirs(os.path.dirname(there), exist_ok=True)
        os.symlink(font, there)


def play(root, work, *args):
    """The unpacked game headless, with no --assets: (status, stderr, report)."""
    report = os.path.join(work, "report.json")
    if os.path.exists(report):
        os.remove(report)
    env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, "xdg"),
               XDG_CONFIG_HOME=os.path.join(work, "config"), SDL_AUDIODRIVER="dummy")
    env.pop("ZABOLIN_SERVER", None)
    res = subprocess.run([os.path.join(root, "usr/games/zabolin"), "--headless", "--fixed-step",
                          "--report", report] + list(args),
                         env=env, cwd=work, capture_output=True, text=True, timeout=120)
    r = None
    if os.path.isfile(report):
        with open(report, encoding="utf-8") as fh:
            r = json.load(fh)
    return res.returncode, res.stderr, r


def check_fonts_needed(root, work):
    """Before the font packages stand in, the links dangle and the game names each font as
    missing on the screens that set text in it (the game's numbers, the ranking's words)."""
    said = ""
    for scene in ("game", "ranking"):
        status, err, r = play(root, work, "--scene", scene, "--frames", "30", "--lang", "ja")
        said += err
    unsaid = [name for name in I.system_fonts() if 'missing or unreadable font "%s"' % name
              not in said]
    if unsaid:
        D.fail("with the font links dangling the game said nothing of %s:\n%s" % (unsaid, said))


def check_game(root, work, shots):
    os.makedirs(shots, exist_ok=True)
    for scene, lang in (("title", "en"), ("ranking", "ja"), ("ranking", "en"), ("game", "en")):
        shot = os.path.join(shots, "%s-%s.png" % (scene, lang))
        status, err, r = play(root, work, "--scene", scene, "--frames", "60", "--lang", lang,
                              "--screenshot", shot)
        if status != 0 or "font" in err or r["errors"] != 0 or not os.path.isfile(shot):
            D.fail("the unpacked game on the %s screen ended with %d:\n%s" % (scene, status, err))
    status, err, r = play(root, work, "--seed", "1", "--autoplay", "--frames", "600")
    if status != 0 or r["errors"] != 0 or r["scenes"][:2] != ["logo", "title"]:
        D.fail("the unpacked game did not play (%d): %s errors, scenes %s\n%s"
               % (status, r and r["errors"], r and r["scenes"], err))
    print("the unpacked game played headless: scenes %s; screens in %s" % (r["scenes"], shots))


def check_lintian(deb):
    lintian = shutil.which("lintian")
    if lintian is None:
        print("lintian is not installed (./zb setup installs it): its check skipped")
        return
    res = subprocess.run([lintian, "--display-info", "--pedantic", "--no-tag-display-limit", deb],
                         capture_output=True, text=True)
    tags = [line for line in res.stdout.splitlines() if re.match(r"[EWIP]: ", line)]
    bad = [t for t in tags if t.startswith("E: ") or (
        t.startswith("W: ") and t.split()[2] not in ACCEPTED_LINTIAN_WARNINGS)]
    if bad or res.returncode not in (0, 1):
        D.fail("lintian (%d):\n%s%s" % (res.returncode, "\n".join(tags), res.stderr))
    print("lintian: no error, no warning not accepted%s"
          % "".join("\n  " + t for t in tags))


def main():
    cpack, build = sys.argv[1], sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(build, "package-shots")
    work = tempfile.mkdtemp(prefix="zb-package-")
    try:
        deb = make_package(cpack, build, os.path.join(work, "out"))
        depends = check_control(deb)
        check_contents(contents(deb))
        root = os.path.join(work, "root")
        run(["dpkg-deb", "-x", deb, root])
        check_stripped(root)
        home = os.path.join(work, "home")
        os.makedirs(home)
        check_fonts_needed(root, home)
        stand_in_fonts(root, depends)
        check_game(root, home, shots)
        I.server_banner(os.path.join(root, "usr/games/zabolin-server"),
                        os.path.join(root, "usr/share/zabolin"), work)
        check_lintian(deb)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("package: fields, contents, the unpacked game and server, lintian all right")


if __name__ == "__main__":
    main()
