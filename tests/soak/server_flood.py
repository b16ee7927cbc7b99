#!/usr/bin/env python3
"""The score server under a flood, on loopback.

Starts zabolin-server on a free port with a ranking in a temporary directory and, for a bounded
time, floods it from one client address over many kept-alive connections and from forty more
addresses over a stream of fresh connections, while forty players (each an address of its own)
play at a game's pace: a score and the ranking list every second or two.

It checks that the server stays up; that the flooding addresses are answered 429 with a
Retry-After of whole seconds while every player's request is served; that the server's memory
stays bounded (its resident size after the flood within a fixed margin of its size at start,
beyond what the players it stored take); and that no score it accepted is lost: every
"success,<id>" read by a client is in the database afterwards with that best or a higher one.
Then the same again on the same database, killing the server with SIGKILL in the middle of the
flood: every score accepted before the kill must be in the file, which must pass SQLite's
integrity check, and a new server must open it and serve it.
"""
import argparse
import os
import random
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

FLOOD_CONNECTIONS = 24      # kept-alive connections of the one flooding address
SPRAY_THREADS = 12          # connections from forty more flooding addresses, one after another
SPRAY_ADDRESSES = [f"127.0.0.{i}" for i in range(100, 140)]
SPRAY_VISIT = 8             # request pairs on each of those connections
FLOODER = "127.0.0.2"
PLAYERS = [f"127.0.1.{i}" for i in range(1, 41)]
PLAYER_PAUSE_S = (1.0, 2.0)  # between a player's visits: well within 3 requests a second
SOCKET_TIMEOUT_S = 10.0      # a request not answered by then was not served
MEMORY_MARGIN_MB = 48        # the flood's own share of the server's memory, at most
BYTES_PER_PLAYER = 2048      # a stored player's share, generously
UNIT = "%E7%82%B9"


class Client:
    """One HTTP/1.1 connection from a chosen source address, kept alive between requests."""

    def __init__(self, port, source):
        self.port, self.source, self.sock, self.buf = port, source, None, b""

    def close(self):
        if self.sock:
            self.sock.close()
        self.sock, self.buf = None, b""

    def get(self, target):
        """(status, headers, body), or None when the server could not be reached or closed."""
        for _ in range(2):  # once more on a connection the server had closed meanwhile
            try:
                if not self.sock:
                    self.sock = socket.create_connection(("127.0.0.1", self.port), SOCKET_TIMEOUT_S,
                                                         source_address=(self.source, 0))
                self.sock.sendall(f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n\r\n".encode())
                reply = self.read()
                if reply:
                    return reply
            except (OSError, ValueError):
                pass
            self.close()
        return None

    def read(self):
        while b"\r\n\r\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buf += chunk
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0].split()[1])
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        length = int(headers.get("content-length", "0"))
        while len(self.buf) < length:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buf += chunk
        body, self.buf = self.buf[:length], self.buf[length:]
        if headers.get("connection", "").lower() == "close":
            self.close()
        return status, headers, body.decode("utf-8", "replace")


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.accepted = {}  # uid -> best score the server said it took
        self.problems = []

    def count(self, who, what):
        with self.lock:
            self.counts[(who, what)] = self.counts.get((who, what), 0) + 1

    def took(self, uid, score):
        with self.lock:
            self.accepted[uid] = max(score, self.accepted.get(uid, 0))

    def problem(self, text):
        with self.lock:
            if len(self.problems) < 20:
                self.problems.append(text)

    def total(self, who, what):
        return self.counts.get((who, what), 0)


def score_target(uid, score):
    return f"/rankingScoreUpdate2.php?aid=36&os=1&uid={uid}&score={score}&unit={UNIT}"


def list_target(uid):
    return f"/rankingSelect2.php?aid=36&os=1&uid={uid}"


class Flood:
    def __init__(self, server, db, rng):
        self.server, self.db, self.rng = server, db, rng
        self.server_dir = os.path.dirname(db)

    # ---- the server ------------------------------------------------------------------------------

    def start(self):
        log = open(os.path.join(self.server_dir, "server.log"), "ab")
        self.proc = subprocess.Popen([self.server, "--listen", "127.0.0.1:0", "--db", self.db],
                                     stdout=subprocess.PIPE, stderr=log)
        line = self.proc.stdout.readline().decode()
        m = re.match(r"listening on http://127\.0\.0\.1:(\d+)/", line)
        if not m:
            raise SystemExit(f"zabolin-server did not start: {line!r}")
        self.port = int(m.group(1))

    def rss_mb(self):
        try:
            with open(f"/proc/{self.proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) / 1024
        except OSError:
            pass
        return None

    # ---- the clients -----------------------------------------------------------------------------

    def check_reply(self, who, reply, tally, score=None):
        if reply is None:
            tally.count(who, "unanswered")
            return None
        status, headers, body = reply
        tally.count(who, status)
        if status == 429:
            retry = headers.get("retry-after", "")
            if not retry.isdigit() or int(retry) < 1:
                tally.problem(f"{who}: 429 with Retry-After {retry!r}")
        elif status == 200 and score is not None:
            m = re.fullmatch(r"success,(\d+)", body)
            if not m:
                tally.problem(f"{who}: a score update answered {body!r}")
                return None
            tally.took(int(m.group(1)), score)
            return int(m.group(1))
        elif status != 200:
            tally.problem(f"{who}: status {status}: {body[:80]!r}")
        return None

    def flooder(self, stop, tally):
        c = Client(self.port, FLOODER)
        rng = random.Random(self.rng.random())
        while not stop.is_set():
            if rng.random() < 0.5:
                score = rng.randrange(1, 10**6)
                self.check_reply("flooder", c.get(score_target(0, score)), tally, score)
            else:
                self.check_reply("flooder", c.get(list_target(0)), tally)
        c.close()

    def sprayer(self, stop, tally):
        rng = random.Random(self.rng.random())
        while not stop.is_set():
            c = Client(self.port, rng.choice(SPRAY_ADDRESSES))
            for _ in range(SPRAY_VISIT):
                score = rng.randrange(1, 10**6)
                self.check_reply("sprayer", c.get(score_target(0, score)), tally, score)
                self.check_reply("sprayer", c.get(list_target(0)), tally)
            c.close()

    def player(self, source, stop, tally, latencies):
        rng = random.Random(self.rng.random())
        uid = 0
        c = Client(self.port, source)
        while not stop.is_set():
            score = rng.randrange(1, 10**6)
            started = time.monotonic()
            got = self.check_reply("player", c.get(score_target(uid, score)), tally, score)
            uid = got or uid
            self.check_reply("player", c.get(list_target(uid)), tally)
            with tally.lock:
                latencies.append(time.monotonic() - started)
            c.close()  # a game's visits are screens apart: it does not hold the line meanwhile
            stop.wait(rng.uniform(*PLAYER_PAUSE_S))

    def flood(self, seconds, kill_at=None):
        """Floods for `seconds`, or until the kill `kill_at` seconds in. Returns the tally and
        the server's resident sizes seen."""
        tally, latencies, stop = Tally(), [], threading.Event()
        threads = [threading.Thread(target=self.flooder, args=(stop, tally)) for _ in range(FLOOD_CONNECTIONS)]
        threads += [threading.Thread(target=self.sprayer, args=(stop, tally)) for _ in range(SPRAY_THREADS)]
        threads += [threading.Thread(target=self.player, args=(p, stop, tally, latencies)) for p in PLAYERS]
        for t in threads:
            t.start()
        started, rss = time.monotonic(), []
        while time.monotonic() - started < seconds:
            if kill_at is not None and time.monotonic() - started >= kill_at:
                self.proc.send_signal(signal.SIGKILL)
                self.proc.wait()
                break
            rss.append(self.rss_mb())
            time.sleep(0.1)
        stop.set()
        for t in threads:
            t.join()
        return tally, latencies, [r for r in rss if r is not None]


def stored_bests(db):
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    try:
        verdict = con.execute("PRAGMA integrity_check").fetchone()[0]
        bests = dict(con.execute("SELECT id, best FROM players WHERE best IS NOT NULL"))
    finally:
        con.close()
    return verdict, bests


def lost_scores(db, tally):
    verdict, bests = stored_bests(db)
    lost = [(uid, score) for uid, score in tally.accepted.items() if bests.get(uid, -1) < score]
    return verdict, bests, lost


def summary(name, tally, latencies, rss, seconds):
    t = tally
    answered = sum(n for (who, what), n in t.counts.items() if what != "unanswered")
    lat = sorted(latencies) or [0]
    print(f"server flood, {name}: {answered} requests answered in {seconds:.1f} s "
          f"({answered / seconds:.0f}/s); flooding address: {t.total('flooder', 200)} served, "
          f"{t.total('flooder', 429)} refused 429; forty more addresses: "
          f"{t.total('sprayer', 200)} served, {t.total('sprayer', 429)} refused 429; "
          f"players: {t.total('player', 200)} served, {t.total('player', 429)} refused, "
          f"{t.total('player', 'unanswered')} unanswered, a visit took {1000 * lat[len(lat) // 2]:.1f} ms "
          f"(median), {1000 * lat[-1]:.1f} ms at most; scores accepted: {len(t.accepted)}; "
          f"server RSS {min(rss):.1f} to {max(rss):.1f} MB" if rss else "")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--server", required=True, help="the zabolin-server binary")
    ap.add_argument("--seconds", type=float, default=8.0, help="length of each flood")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--no-memory-bound", action="store_true",
                    help="do not bound the server's memory (a sanitizer build keeps freed memory "
                         "in quarantine, so its size says nothing of the server's own)")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="zb-flood-")
    db = os.path.join(work, "ranking.db")
    f = Flood(os.path.abspath(args.server), db, rng)
    failures = []

    # A flood the server lives through, then a clean stop.
    f.start()
    time.sleep(0.2)
    rss_start = f.rss_mb()
    tally, latencies, rss = f.flood(args.seconds)
    summary("live", tally, latencies, rss, args.seconds)
    alive = f.proc.poll() is None and Client(f.port, "127.0.0.3").get(list_target(0))
    if not alive or alive[0] != 200:
        failures.append("the server did not answer after the flood")
    rss_end = f.rss_mb() or 0
    f.proc.send_signal(signal.SIGTERM)
    if f.proc.wait(timeout=30) != 0:
        failures.append(f"the server ended with status {f.proc.returncode}")
    verdict, bests, lost = lost_scores(db, tally)
    bound = rss_start + MEMORY_MARGIN_MB + len(bests) * BYTES_PER_PLAYER / 2**20
    print(f"server flood, live: RSS {rss_start:.1f} MB at start, {max(rss):.1f} MB at most, "
          f"{rss_end:.1f} MB after, with {len(bests)} ranked players stored (bound {bound:.1f} MB); "
          f"database {verdict}; lost scores: {len(lost)}")
    if max(rss) > bound and not args.no_memory_bound:
        failures.append(f"memory grew to {max(rss):.1f} MB, past {bound:.1f} MB")
    if tally.total("flooder", 429) == 0 or tally.total("sprayer", 429) == 0:
        failures.append("the flooding addresses were never refused")
    players_refused = tally.total("player", 429) + tally.total("player", "unanswered")
    if players_refused or tally.total("player", 200) == 0:
        failures.append(f"players were not served: {players_refused} requests refused or unanswered")
    failures += tally.problems
    if verdict != "ok" or lost:
        failures.append(f"after a clean stop: database {verdict}, lost {lost[:5]}")

    # The same on the same file, with the server killed in the middle of the flood.
    f.start()
    kill_at = rng.uniform(0.3, 0.7) * args.seconds
    tally, latencies, rss = f.flood(args.seconds, kill_at=kill_at)
    summary(f"killed with SIGKILL {kill_at:.1f} s in", tally, latencies, rss, kill_at)
    verdict, bests, lost = lost_scores(db, tally)
    print(f"server flood, killed: database {verdict}, {len(bests)} ranked players; "
          f"scores accepted before the kill: {len(tally.accepted)}; lost scores: {len(lost)}")
    if verdict != "ok" or lost:
        failures.append(f"after the kill: database {verdict}, lost {lost[:5]}")
    f.start()
    reply = Client(f.port, "127.0.0.3").get(list_target(0))
    count = int(reply[2].split(",")[0]) if reply and reply[0] == 200 else -1
    if count != len(bests):
        failures.append(f"a new server on the killed file ranks {count} players, the file holds {len(bests)}")
    f.proc.send_signal(signal.SIGTERM)
    f.proc.wait(timeout=30)

    sys.stdout.flush()
    for problem in failures:
        print(f"server flood: FAILED: {problem}", file=sys.stderr)
    if failures:
        print(f"server flood: the ranking and the server's log are kept in {work}", file=sys.stderr)
        return 1
    shutil.rmtree(work)
    print("server flood: the server stayed up, refused only the flooders, and lost no score")
    return 0


if __name__ == "__main__":
    sys.exit(main())
