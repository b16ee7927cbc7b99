"""The server's two pages in a real browser: a real zabolin-server on a free port of 127.0.0.1,
filled with a few players through the game's own requests, and headless Chromium loading the
ranking at "/" and the policy page from it. The rendered DOM must show every name as text, in the
ranking's order, a score sent since the last visit, and the configured contact and rate limit;
a name that is not UTF-8, written into the file by hand while the server was stopped, must come
out as nameless. At widths from a small phone's to a desktop's, every text on both pages stands
out from the ground it is drawn on by the AA ratio (4.5:1, or 3:1 for large text; letters ringed
by an outline are measured against the outline), no block of text leaves one character alone on
a line, and the header's logo is drawn. Screenshots at a phone's and a desktop's size must come out at that size with
the page's colours drawn (so the inline style was applied).

Usage: pages_in_browser.py ZABOLIN_SERVER [--shots DIR]   (DIR keeps the screenshots)
Exits 77, which ctest counts as skipped, only when no Chromium is installed.
"""
import argparse
import html as html_text
import json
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


# Run in the page once it has loaded: every text against the ground it is drawn on, and every
# line a block of text breaks into. The page sits in a frame of the width asked for (a headless
# window is never narrower than 500 px); the findings go into the frame's parent, where
# --dump-dom shows them.
AUDIT_JS = r"""
window.addEventListener('load', () => {
  const rgba = c => {
    const m = /rgba?\(([^)]*)\)/.exec(c);
    if (!m) return null;
    const p = m[1].split(/[\s,\/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  };
  const over = (top, under) => [0, 1, 2].map(i => top[i] * top[3] + under[i] * (1 - top[3])).concat([1]);
  const channel = v => (v /= 255) <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
  const lum = c => 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
  const ratio = (a, b) => (Math.max(lum(a), lum(b)) + 0.05) / (Math.min(lum(a), lum(b)) + 0.05);
  const hex = c => '#' + c.slice(0, 3).map(v => Math.round(v).toString(16).padStart(2, '0')).join('');
  const problems = [];
  // The grounds of the element and its ancestors, laid over each other from the page down.
  const ground = el => {
    const chain = [];
    for (let e = el; e; e = e.parentElement) chain.unshift(e);
    let c = [255, 255, 255, 1];
    for (const e of chain) {
      const s = getComputedStyle(e);
      if (s.backgroundImage !== 'none') problems.push({kind: 'picture ground', text: e.tagName});
      const b = rgba(s.backgroundColor);
      if (b && b[3] > 0) c = over(b, c);
    }
    return c;
  };
  // An outline drawn as unblurred shadows on every side is the ground the letters stand on.
  const halo = s => {
    if (s.textShadow === 'none') return null;
    const shadows = s.textShadow.split(/,(?![^(]*\))/).map(t => {
      const colour = rgba(t), px = (t.replace(/rgba?\([^)]*\)/, '').match(/-?[\d.]+px/g) || []).map(parseFloat);
      return {colour: colour && hex(colour), x: px[0] || 0, y: px[1] || 0, blur: px[2] || 0};
    });
    const one = shadows[0].colour;
    const all = shadows.every(d => d.colour === one && d.blur === 0);
    const sides = [d => d.x < 0, d => d.x > 0, d => d.y < 0, d => d.y > 0].every(f => shadows.some(f));
    return all && sides ? rgba(s.textShadow) : null;
  };
  let texts = 0;
  const blocks = new Map();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!node.data.trim() || !el || el.closest('script') || !el.getClientRects().length) continue;
    const s = getComputedStyle(el);
    if (s.visibility !== 'visible') continue;
    texts += 1;
    const bg = ground(el), fg = over(rgba(s.color), bg), behind = halo(s) || bg;
    const size = parseFloat(s.fontSize), bold = parseInt(s.fontWeight) >= 700;
    const large = size >= 24 || (size >= 18.66 && bold), need = large ? 3 : 4.5;
    const r = ratio(fg, behind);
    if (r < need)
      problems.push({kind: 'contrast', text: node.data.trim().slice(0, 40), ratio: +r.toFixed(2), need,
                     colour: hex(fg), ground: hex(behind)});
    // Each character's box, gathered by the block that lays out its lines.
    let block = el;
    while (getComputedStyle(block).display.startsWith('inline') &&
           getComputedStyle(block).display !== 'inline-block') block = block.parentElement;
    if (!blocks.has(block)) blocks.set(block, []);
    const range = document.createRange();
    for (let i = 0; i < node.data.length; ++i) {
      if (!node.data[i].trim()) continue;
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const box = range.getBoundingClientRect();
      if (box.width > 0) blocks.get(block).push({c: node.data[i], top: box.top, bottom: box.bottom});
    }
  }
  for (const [block, chars] of blocks) {
    chars.sort((a, b) => a.top - b.top);
    const lines = [];
    for (const ch of chars) {
      const mid = (ch.top + ch.bottom) / 2, line = lines.find(l => mid >= l.top && mid <= l.bottom);
      if (line) line.chars.push(ch.c);
      else lines.push({top: ch.top, bottom: ch.bottom, chars: [ch.c]});
    }
    for (const line of lines)
      if (lines.length > 1 && line.chars.length === 1)
        problems.push({kind: 'alone on a line', text: line.chars[0] + ' in ' +
                       block.textContent.trim().slice(0, 40)});
  }
  const logo = document.querySelector('.band .logo');
  const out = parent.document.createElement('pre');
  out.id = 'audit';
  out.textContent = JSON.stringify({width: innerWidth, texts, problems,
                                    logo: logo ? logo.naturalWidth : null});
  parent.document.body.appendChild(out);
});
"""
AUDIT_WIDTHS = (320, 390, 480, 768, 1280)
# Known faults the audit must find: grey text on the cards' cream at 3.5:1, and a heading that
# leaves its last character alone on a line.
AUDIT_FIXTURE = ('<!DOCTYPE html><html lang="ja"><head><meta charset="utf-8"></head>'
                 '<body style="background:#FFFDF8;font:16px sans-serif">'
                 '<p style="color:#A0826A">no name</p><p style="color:#7A5A42">no name</p>'
                 '<p style="width:6.2em;color:#5E4330">ネコをなぞってつなげて消す</p></body></html>')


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


def audit(browser, workdir, html, base, width):
    """What AUDIT_JS finds in `html` (a page's bytes as served) at `width` px wide."""
    page = html.replace('<head>', '<head><base href="%s">' % base, 1).replace(
        '</body>', '<script>%s</script></body>' % AUDIT_JS, 1)
    frame = ('<!DOCTYPE html><html><body style="margin:0"><iframe style="border:0;width:%dpx;'
             'height:900px" srcdoc="%s"></iframe></body></html>'
             % (width, html_text.escape(page, quote=True)))
    path = os.path.join(workdir, 'audit-%d.html' % browser.runs)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(frame)
    dom, err = browser.run('--dump-dom', '--window-size=%d,1000' % max(width, 800),
                           'file://' + path)
    m = re.search(r'<pre id="audit">(.*?)</pre>', dom, re.S)
    if not m:
        return {'width': None, 'texts': 0, 'problems': [{'kind': 'no audit', 'text': err[-500:]}],
                'logo': None}
    return json.loads(html_text.unescape(m.group(1)))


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
            found = audit(browser, workdir, AUDIT_FIXTURE, server.url, 390)
            check(sorted((p['kind'], p['text']) for p in found['problems']) ==
                  [('alone on a line', 'す in ネコをなぞってつなげて消す'), ('contrast', 'no name')],
                  'the audit finds the faint text and the lone character of its fixture: %r'
                  % found['problems'])
            found = audit(browser, workdir, server.get(''), server.url, 390)
            check(not found['problems'] and found['logo'],
                  'the empty ranking passes the audit and shows the logo: %r' % found)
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

            for page, path in (('ranking', ''), ('policy', 'portal/policy/index.html')):
                served = server.get(path)
                for width in AUDIT_WIDTHS:
                    found = audit(browser, workdir, served, server.url + path, width)
                    check(found['width'] == width and found['texts'] > 20 and found['logo'] and
                          not found['problems'],
                          '%s at %d px: every text at AA contrast, no character alone on a line, '
                          'the logo drawn (%d texts): %r' % (page, width, found['texts'],
                                                             found['problems']))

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
