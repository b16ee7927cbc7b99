"""A bot game against our own server ends with a verified best on the public page: a real
zabolin-server on a free port of 127.0.0.1 in a temporary directory, re-playing replays with the
real game; a seeded bot game played headless against it sends its new best and then the best's
replay; the server re-plays it and marks the best, and headless Chromium finds the mark, with its
text, in that best's row. A truncated copy of the same replay sent afterwards is refused and
leaves the mark as it is. Screenshots at a phone's and a desktop's size show the mark drawn, and
the page with its marks passes the contrast and line audit of the page test.

Usage: verified_in_browser.py ZABOLIN_SERVER ZABOLIN [--shots DIR]   (DIR keeps the screenshots)
Exits 77, which ctest counts as skipped, only when no Chromium is installed.
"""
import argparse
import json
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pages_in_browser as pages  # noqa: E402  (the browser and PNG helpers of the page test)

SEED = 3
GAME_S = 300          # one headless bot game with its result screen, under a loaded machine
CHECK_S = 120         # the server's re-play of one replay
SERVER_START_S = 10
MARK = ('<span class="verified" role="img" aria-label="リプレイで確認済み · verified by its '
        'replay"')
GREEN = (0x00, 0x77, 0x5A)  # the mark's ground
SIZES = {'phone': (480, 854), 'desktop': (1280, 800)}


class Server:
    """The server with its log read line by line on a thread of its own."""

    def __init__(self, binary, game, workdir):
        self.proc = subprocess.Popen(
            [binary, '--listen', '127.0.0.1:0', '--db', os.path.join(workdir, 'ranking.db'),
             '--replayer', game, '--rate-burst', '0'],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        self.log = []
        threading.Thread(target=self._read, daemon=True).start()
        self.url = None
        reply = []
        reader = threading.Thread(target=lambda: reply.append(self.proc.stdout.readline()))
        reader.start()
        reader.join(SERVER_START_S)
        m = re.match(rb'listening on (http://\S+)', reply[0] if reply else b'')
        if m:
            self.url = m.group(1).decode()

    def _read(self):
        for raw in self.proc.stderr:
            line = raw.decode(errors='replace').rstrip('\n')
            self.log.append(line)
            self.lines.put(line)

    def next_check(self):
        """The next replay check's log line, or None when none comes in time."""
        while True:
            try:
                line = self.lines.get(timeout=CHECK_S)
            except queue.Empty:
                return None
            if 'replay check:' in line:
                return line

    def post(self, target, body):
        request = urllib.request.Request(self.url + target, data=body, method='POST')
        try:
            with urllib.request.urlopen(request, timeout=pages.REQUEST_S) as reply:
                return reply.status, reply.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode()

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=pages.REQUEST_S)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def play(game, url, data):
    report = os.path.join(data, 'report.json')
    run = subprocess.run(
        [game, '--headless', '--fixed-step', '--size', '240x427', '--autoplay', '--seed', str(SEED), '--scene', 'game',
         '--until', 'result', '--server', url, '--data-dir', data, '--report', report],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=GAME_S)
    if run.returncode != 0:
        print(run.stderr.decode(errors='replace')[-2000:])
        return None
    with open(report) as f:
        return json.load(f)


def score_row(dom, score):
    """The page's row for `score`, as HTML, or ''."""
    shown = '{:,}'.format(score)
    for row in re.findall(r'<tr[^>]*>.*?</tr>', dom, re.S):
        if '<td class="score">' + shown in row:
            return row
    return ''


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('server')
    parser.add_argument('game')
    parser.add_argument('--shots', help='folder to keep the screenshots in')
    options = parser.parse_args()

    chromium = pages.find_chromium()
    if not chromium:
        print('SKIP: no Chromium found (install the Debian package chromium: ./zb setup)')
        return pages.SKIP

    passed, failures = [], []

    def check(ok, what):
        print(('ok: ' if ok else 'FAILED: ') + what)
        (passed if ok else failures).append(what)
        return ok

    with tempfile.TemporaryDirectory(prefix='zb-verified-') as workdir:
        server = Server(options.server, options.game, workdir)
        try:
            if not check(server.url is not None, 'the server says where it listens'):
                return 1
            data = os.path.join(workdir, 'game')
            report = play(options.game, server.url, data)
            if not check(report is not None, 'the bot game ran to its result screen'):
                return 1
            score = report['games'][-1]['score']
            uid = report['settings'].get('RANK_UID', 0)
            requests = {r['request'].split('?')[0]: r for r in report['requests']}
            upload = requests.get('rankingReplay2.php', {})
            check(score > 0 and uid > 0, 'the game scored %d and got the id %d' % (score, uid))
            check(upload.get('method') == 'POST' and upload.get('reply') == 'handled',
                  'the game sent its best\'s replay after the score update: %r' % upload)
            line = server.next_check()
            check(line is not None and line.endswith('replay check: verified'),
                  'the server re-played the replay and verified the best: %r' % line)

            dom, err = pages.Browser(chromium, workdir).run('--dump-dom', server.url)
            row = score_row(dom, score)
            check(MARK in row, 'the best\'s row on the page bears the mark: %r' % row)
            check('reached exactly this score' in dom, 'the page says what the mark means')
            if not dom:
                print(err[-2000:])

            with open(os.path.join(data, 'replays', 'best.zbr'), 'rb') as f:
                recording = f.read()
            status, body = server.post('rankingReplay2.php?aid=36&os=1&uid=%d' % uid,
                                       recording[:len(recording) // 2])
            check((status, body) == (202, 'success'), 'a truncated replay is taken for a check')
            line = server.next_check()
            check(line is not None and 'replay check: refused' in line,
                  'the truncated replay is refused: %r' % line)
            dom, _ = pages.Browser(chromium, workdir).run('--dump-dom', server.url)
            check(MARK in score_row(dom, score), 'the refused replay leaves the mark')

            browser = pages.Browser(chromium, workdir)
            served = urllib.request.urlopen(server.url, timeout=pages.REQUEST_S).read().decode()
            for width in (390, 1280):
                found = pages.audit(browser, workdir, served, server.url, width)
                check(found['width'] == width and not found['problems'],
                      'at %d px the page with its mark passes the contrast and line audit: %r'
                      % (width, found['problems']))
            for device, (w, h) in SIZES.items():
                shot = os.path.join(options.shots or workdir, 'verified-%s.png' % device)
                _, err = browser.run('--screenshot=' + shot, '--window-size=%d,%d' % (w, h),
                                     server.url)
                if not check(os.path.exists(shot), 'a screenshot at %s' % device):
                    print(err[-1000:])
                    continue
                width, height, rows = pages.png_rows(shot)
                green = sum(row.count(GREEN) for row in rows)
                check((width, height) == (w, h) and green > 20,
                      'at %s the page is %dx%d with the mark drawn (%d green pixels)'
                      % (device, width, height, green))
        finally:
            server.stop()
            if failures:
                print('\n'.join(server.log[-30:]))

    print('%d passed, %d failed' % (len(passed), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
