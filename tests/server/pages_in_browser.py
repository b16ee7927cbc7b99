"""The server's two pages in a real browser: a real zabolin-server on a free port of 127.0.0.1,
filled with a few players through the game's own requests, and headless Chromium loading the
ranking at "/" and the policy page from it. The rendered DOM must show every name as text, in the
ranking's order, a score sent since the last visit, and the configured contact and rate limit;
a name that is not UTF-8, written into the file by hand while the server was stopped, must come
out as nameless. Screenshots at a phone's and a desktop's size must come out at that size with
the page's colours drawn (so the inline style was applied).

Usage: pages_in_browser.py ZABOLIN_SERVER [--shots DIR]   (DIR keeps the screenshots)
Exits 77, which ctest counts as skipped, only when no Chromium is installed.
"""
import argparse
import os
import re
import select
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request
import zlib

SKIP = 77
SERVER_START_S = 10   # until the server prints where it listens
REQUEST_S = 10        # one request to the server
BROWSER_S = 90        # one Chromium run, start to exit

CONTACT = 'Ops <ops@example.org> & "co"'
CONTACT_SHOWN = 'Ops &lt;ops@example.org&gt; &amp; "co"'  # as a DOM dump writes a text node
# name, score; two equal scores, the earlier first. The names are within the game's own rules.
PLAYERS = [('<script>', 9100), ('Tama', 4567), ('たま&ねこ', 4567), ('"q" \'x\'', 1200),
           ('<b>Mike', 80)]
# What a DOM dump shows for each name: markup characters as references, quotes as they are.
SHOWN = ['&lt;script&gt;', 'Tama', 'たま&amp;ねこ', '"q" \'x\'', '&lt;b&gt;Mike']

CREAM = (0xFF, 0xF4, 0xE0)   # the menus' ground
ORANGE = (0xE6, 0x9F, 0x00)  # the title band
SIZES = {'phone': (480, 854), 'desktop': (1280, 800)}
# Generous enough for every request of this test; forgotten within (1000 / 10 + 60) s: 3 minutes.
RATE_LIMIT = ['--rate-burst', '1000', '--rate-per-second', '10']
HELD = 'forgotten within 3 minutes of the last request'
BROKEN_NAME = "CAST(x'FFFE3C623E' AS TEXT)"  # bytes FF FE, then "<b>"
NAMELESS = '<span class="unnamed">名無し · no name</span>'



def find_chromium():
    for name in ('chromium', 'chromium-browser'):
        path = shutil.which(name)
        if path:
            return path
    return None


class Server:
    def __init__(self, binary, workdir):
        self.proc = subprocess.Popen(
            [binary, '--listen', '127.0.0.1:0', '--db', os.path.join(workdir, 'ranking.db'),
             '--contact', CONTACT] + RATE_LIMIT,
            stdout=subprocess.PIPE, stderr=open(os.path.join(workdir, 'server.log'), 'wb'))
        self.url = None
        line = b''
        ready, _, _ = select.select([self.proc.stdout], [], [], SERVER_START_S)
        if ready:
            line = self.proc.stdout.readline()
        m = re.match(rb'listening on (http://\S+)', line)
        if m:
            self.url = m.group(1).decode()

    def get(self, target):
        with urllib.request.urlopen(self.url + target, timeout=REQUEST_S) as reply:
            return reply.read().decode()

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=REQUEST_S)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


UNIT = '&unit=%E7%82%B9'


def add_player(server, name, score):
    """The new player's id, made as the game makes one: a score first, then the name."""
    reply = server.get('rankingScoreUpdate2.php?aid=36&os=1&uid=0&score=%d%s' % (score, UNIT))
    status, uid = reply.split(',')
    assert status == 'success', reply
    encoded = urllib.parse.quote(name, safe='')
    reply = server.get('rankingNameUpdate2.php?aid=36&os=1&uid=%s&name=%s%s' % (uid, encoded, UNIT))
    assert reply == 'success,' + uid, (name, reply)
    return uid


def break_name(db_path, uid):
    """Gives the player a name of bytes that are not UTF-8, as a hand edit of the file could."""
    db = sqlite3.connect(db_path)
    with db:
        db.execute('UPDATE players SET name = %s WHERE id = ?' % BROKEN_NAME, (int(uid),))
    db.close()


class Browser:
    def __init__(self, binary, workdir):
        self.binary = binary
        self.workdir = workdir
        self.runs = 0

    def run(self, *args):
        """Chromium's stdout for one headless run; the whole process group ends with it."""
        self.runs += 1
        profile = os.path.join(self.workdir, 'profile-%d' % self.runs)
        command = [self.binary, '--headless', '--user-data-dir=' + profile,
                   '--no-first-run', '--no-default-browser-check', '--disable-gpu',
                   '--disable-dev-shm-usage', '--disable-extensions', '--disable-sync',
                   '--disable-background-networking', '--disable-component-update',
                   '--disable-default-apps', '--no-pings', '--hide-scrollbars',
                   '--force-device-scale-factor=1',
                   # Nothing but this machine's loopback: every other name fails to resolve and
                   # any other connection goes to a closed local port.
                   '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1',
                   '--proxy-server=http://127.0.0.1:9', '--proxy-bypass-list=127.0.0.1']
        if os.geteuid() == 0:
            command.append('--no-sandbox')  # Chromium's sandbox refuses to run as root
        proc = subprocess.Popen(command + list(args), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, start_new_session=True)
        try:
            out, err = proc.communicate(timeout=BROWSER_S)
        except subprocess.TimeoutExpired:
            out, err = b'', b'no exit within %d s' % BROWSER_S
        finally:
            try:
                os.killpg(proc.pid, signal.SIGKILL)  # its helpers too; the group is ours alone
            except ProcessLookupError:
                pass
            proc.wait()
        return out.decode(errors='replace'), err.decode(errors='replace')


def png_rows(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG, as Chromium writes it."""
    with open(path, 'rb') as f:
        data = f.read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path + ' is not a PNG'
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', chunk)
        elif kind == b'IDAT':
            idat += chunk
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def names_in(dom):
    return re.findall(r'<td class="name">(.*?)</td>', dom)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('server')
    parser.add_argument('--shots', help='folder to keep the screenshots in')
    options = parser.parse_args()

    chromium = find_chromium()
    if not chromium:
        print('SKIP: no Chromium found (install the Debian package chromium: ./zb setup)')
        return SKIP

    passed, failures = [], []

    def check(ok, what):
        print(('ok: ' if ok else 'FAILED: ') + what)
        (passed if ok else failures).append(what)

    with tempfile.TemporaryDirectory(prefix='zb-pages-') as workdir:
        server = Server(options.server, workdir)
        if not server.url:
            print('FAILED: the server did not say where it listens')
            server.stop()
            return 1
        browser = Browser(chromium, workdir)
        try:
            for name, score in PLAYERS:
                add_player(server, name, score)
            ranking_url, policy_url = server.url, server.url + 'portal/policy/index.html'

            dom, err = browser.run('--dump-dom', ranking_url)
            check(names_in(dom) == SHOWN, 'the ranking shows every name as text, best first, '
                  'ties by arrival: %r' % names_in(dom))
            check('<script' not in dom, 'no name became markup')
            check('9,100' in dom and '5 players ranked' in dom, 'scores and the count are shown')
            check('href="portal/policy/index.html"' in dom, 'the ranking links the policy')
            if not dom:
                print(err[-2000:])

            late = add_player(server, 'Kuro', 4000)
            dom, _ = browser.run('--dump-dom', ranking_url)
            check(names_in(dom) == SHOWN[:3] + ['Kuro'] + SHOWN[3:] and '4,000' in dom,
                  'a score sent since the last visit is on the page: %r' % names_in(dom))

            server.stop()
            break_name(os.path.join(workdir, 'ranking.db'), late)
            server = Server(options.server, workdir)
            if not server.url:
                check(False, 'the server starts again on the edited file')
                return 1
            ranking_url, policy_url = server.url, server.url + 'portal/policy/index.html'
            dom, _ = browser.run('--dump-dom', ranking_url)
            check(names_in(dom) == SHOWN[:3] + [NAMELESS] + SHOWN[3:] and '\ufffd' not in dom,
                  'a name that is not UTF-8 is shown as nameless: %r' % names_in(dom))

            dom, err = browser.run('--dump-dom', policy_url)
            check('Contact: ' + CONTACT_SHOWN in dom and '連絡先：' + CONTACT_SHOWN in dom,
                  'the policy names the contact, escaped, in both languages')
            check('Privacy policy' in dom and 'プライバシーポリシー' in dom and 'RANK_UID' in dom,
                  'the policy is there in Japanese and English and says where the id is kept')
            check(HELD in dom and '最後の要求から3分以内' in dom,
                  'the policy says how long this server holds an address')
            if not dom:
                print(err[-2000:])

            for page, url in (('ranking', ranking_url), ('policy', policy_url)):
                for device, (w, h) in SIZES.items():
                    shot = os.path.join(options.shots or workdir, '%s-%s.png' % (page, device))
                    _, err = browser.run('--screenshot=' + shot, '--window-size=%d,%d' % (w, h),
                                         url)
                    if not os.path.exists(shot):
                        check(False, '%s at %s: a screenshot (%s)' % (page, device, err[-500:]))
                        continue
                    width, height, rows = png_rows(shot)
                    check((width, height) == (w, h),
                          '%s at %s is %dx%d' % (page, device, width, height))
                    check(rows[4][4] == ORANGE and rows[min(height - 1, 300)][2] == CREAM,
                          '%s at %s is drawn in the page\'s colours (%s, %s)'
                          % (page, device, rows[4][4], rows[min(height - 1, 300)][2]))
        finally:
            server.stop()

    print('%d passed, %d failed' % (len(passed), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
