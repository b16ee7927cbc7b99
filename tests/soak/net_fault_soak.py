#!/usr/bin/env python3
"""The game against a score server that misbehaves, request by request.

A small score server of our own, on a free loopback port, answers each endpoint's requests in
turn with one of: a proper reply, a reset connection (the connection is refused after it was
taken), a stall of 20 s, status 500, an empty body, garbage, 20 MB (with and without a declared
length), a proper reply sent late (after the screen that asked has been left) and a trickle of
one byte a second. A proper banner reply points the picture now at this server and now at a
port where nobody listens (a refused connection).

The bot plays through the title, the tutorial, games, results and visits to the ranking list
while the soak asks the running game for its report twice a second. It checks that the game
does not crash or hang (its frames keep coming), that no screen is stuck (the scenes keep
changing: the client's own time-outs end every stalled request), that no bad "RANK_UID" is ever
stored (only the id of a proper reply, or none), that a reply after its screen was left is
dropped, and that no frame spent more CPU than the frame budget on HTTP replies. The bad replies carry ids
of their own, so a reply the game should have refused shows up in the stored id.
"""
import argparse
import http.server
import json
import os
import random
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SIZE = "64x140"  # a small, tall window: both screens ask for the banner, frames come fast
GOOD_UID = 4242
POISON = {"status500": 666, "huge": 777, "huge_stream": 777, "trickle": 888}
REFUSED = "http://127.0.0.1:1/"  # nobody listens there
STALL_S = 20
LATE_S = 2.0
TRICKLE_BYTES = 40  # at one a second: longer than the client waits for a whole reply
HUGE_BYTES = 20 * 1024 * 1024
GARBAGE_BYTES = 64 * 1024
KINDS = ["good", "refuse", "stall", "status500", "empty", "garbage", "huge", "huge_stream",
         "late", "trickle"]


def rotated(first):
    return KINDS[first:] + KINDS[:first]


# The order in which each endpoint meets the faults, over and over.
ORDERS = {
    "getTweetURL.php": rotated(5),
    # The banner address and its picture begin with a proper reply: a picture is fetched early.
    "getBannerURL.php": rotated(0),
    "banner.png": rotated(0),
    # New bests are few: the score update meets a proper reply (late) early, and right after it
    # the bad replies that carry ids of their own.
    "rankingScoreUpdate2.php": ["status500", "late", "huge_stream", "trickle", "huge", "good",
                                "garbage", "empty", "refuse", "stall"],
    # The ranking list is the one request a screen waits for: it meets the slow faults first.
    "rankingSelect2.php": ["stall", "trickle", "late", "huge_stream", "garbage", "status500",
                           "empty", "refuse", "huge", "good"],
    "rankingNameUpdate2.php": rotated(7),
}
ENDPOINTS = list(ORDERS)
REPORT_EVERY_S = 0.5
STUCK_S = 30    # no new screen for this long: stuck (a stalled request ends after 15 s)
HUNG_S = 10     # no new frame for this long: hung


def png(width, height, rgb):
    """A plain one-colour PNG."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


class FaultServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, seed, ranking_rows):
        super().__init__(("127.0.0.1", 0), FaultHandler)
        self.ranking_rows = ranking_rows
        self.port = self.server_address[1]
        self.base = f"http://127.0.0.1:{self.port}/"
        self.rng = random.Random(seed)
        self.lock = threading.Lock()
        self.counts = {e: 0 for e in ENDPOINTS}
        self.served = {e: {k: 0 for k in KINDS} for e in ENDPOINTS}
        self.banner_picture = png(320, 100, (230, 120, 40))
        self.good_banners = 0
        self.uid_sent_at = None  # when a proper score-update reply last went out

    def next_fault(self, endpoint):
        with self.lock:
            n = self.counts[endpoint]
            self.counts[endpoint] += 1
            kind = ORDERS[endpoint][n % len(KINDS)]
            self.served[endpoint][kind] += 1
            garbage = self.rng.randbytes(GARBAGE_BYTES) if kind == "garbage" else b""
            return kind, garbage

    def good_body(self, endpoint):
        if endpoint == "getTweetURL.php":
            return b"NON|http://127.0.0.1:1/share"
        if endpoint == "getBannerURL.php":
            with self.lock:  # the first picture comes from here, the next from nowhere, ...
                self.good_banners += 1
                picture = self.base if self.good_banners % 2 == 1 else REFUSED
            return f"{picture}banner.png|{self.base}link".encode()
        if endpoint == "banner.png":
            return self.banner_picture
        if endpoint == "rankingSelect2.php":
            n = self.ranking_rows
            rows = "|".join(f"{i},Player{i},{100000 - i},点" for i in range(1, n + 1))
            return f"{n},Tama,{n},{100000 - n},点#{rows}".encode()
        return f"success,{GOOD_UID}".encode()


class FaultHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, declared=True):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        if declared:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def stream(self, head, total, declared, pace_s=0.0):
        """Writes `head`, then filler up to `total` bytes, until the client goes."""
        self.send_response(200)
        if declared:
            self.send_header("Content-Length", str(total))
        self.end_headers()
        body = head + b"0" * (total - len(head))
        step = 1 if pace_s else 64 * 1024
        for i in range(0, total, step):
            self.wfile.write(body[i:i + step])
            self.wfile.flush()
            if pace_s:
                time.sleep(pace_s)

    def note_uid(self, endpoint):
        if endpoint == "rankingScoreUpdate2.php":
            self.server.uid_sent_at = time.monotonic()

    def do_GET(self):
        endpoint = self.path.lstrip("/").split("?")[0]
        if endpoint not in ENDPOINTS:
            self.send_body(404, b"")
            return
        kind, garbage = self.server.next_fault(endpoint)
        good = self.server.good_body(endpoint) if kind in ("good", "stall", "late") else b""
        poison = f"success,{POISON.get(kind, 0)}".encode()
        try:
            if kind == "good":
                self.send_body(200, good)
                self.note_uid(endpoint)
            elif kind == "refuse":
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                           struct.pack("ii", 1, 0))
                self.close_connection = True
                self.connection.close()
            elif kind == "stall":
                time.sleep(STALL_S)
                self.send_body(200, good)
            elif kind == "status500":
                self.send_body(500, poison)
            elif kind == "empty":
                self.send_body(200, b"")
            elif kind == "garbage":
                self.send_body(200, garbage)
            elif kind in ("huge", "huge_stream"):
                self.stream(poison + b"#", HUGE_BYTES, declared=kind == "huge")
            elif kind == "late":
                time.sleep(LATE_S)
                self.send_body(200, good)
                self.note_uid(endpoint)
            elif kind == "trickle":
                self.stream(poison, TRICKLE_BYTES, declared=False, pace_s=1.0)
        except (BrokenPipeError, ConnectionResetError, OSError):
            pass  # the game gave up on it, as it should


class Soak:
    def __init__(self, args):
        self.args = args
        self.game = os.path.join(os.path.abspath(args.build), "zabolin")
        self.work = tempfile.mkdtemp(prefix="zb-netsoak-")
        self.report = os.path.join(self.work, "report.json")
        self.failures = []

    def fail(self, why):
        self.failures.append(why)
        print("FAIL:", why, flush=True)

    def read_report(self):
        try:
            with open(self.report) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def enough(self, r, server):
        kinds = {k for per in server.served.values() for k, v in per.items() if v}
        return (len(r.get("games", [])) >= self.args.games and kinds == set(KINDS) and
                r["scenes"].count("ranking") >= self.args.ranking_visits and
                server.served["banner.png"]["good"] > 0 and
                r["scene"] != "ranking")

    @staticmethod
    def listens_for_report(pid):
        """Whether the game has set up its handler of SIGUSR1 (before that it would kill it)."""
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("SigCgt:"):
                        return int(line.split()[1], 16) >> (signal.SIGUSR1 - 1) & 1 == 1
        except OSError:
            pass
        return False

    def watch(self, p, server):
        """Asks for the report twice a second until the run has seen enough; the last report."""
        while p.poll() is None and not self.listens_for_report(p.pid):
            time.sleep(0.05)
        started = last_scene_t = last_frame_t = time.monotonic()
        scenes_seen, frames_seen, last = 0, -1, None
        while p.poll() is None:
            now = time.monotonic()
            if now - started > self.args.limit:
                self.fail(f"not enough seen within {self.args.limit} s")
                return last
            p.send_signal(signal.SIGUSR1)
            time.sleep(REPORT_EVERY_S)
            r = self.read_report()
            if not r:
                continue
            last, now = r, time.monotonic()
            if r["frames"] != frames_seen:
                frames_seen, last_frame_t = r["frames"], now
            elif now - last_frame_t > HUNG_S:
                self.fail(f"no frame for {HUNG_S} s at frame {frames_seen} in {r['scene']}")
                return last
            if len(r["scenes"]) != scenes_seen:
                scenes_seen, last_scene_t = len(r["scenes"]), now
            elif now - last_scene_t > STUCK_S:
                self.fail(f"stuck in {r['scene']} for {STUCK_S} s")
                return last
            uid = r["settings"].get("RANK_UID", 0)
            if uid not in (0, GOOD_UID):
                self.fail(f"RANK_UID {uid} stored from a reply that should have been refused")
                return last
            if self.enough(r, server):
                return last
        self.fail(f"the game ended by itself with status {p.returncode}")
        return last

    def check(self, r, server, stopped_at):
        if r is None:
            self.fail("no report")
            return
        uid = r["settings"].get("RANK_UID", 0)
        if uid not in (0, GOOD_UID):
            self.fail(f"RANK_UID {uid} stored from a reply that should have been refused")
        sent = server.uid_sent_at
        if sent is not None and sent < stopped_at - 1.0 and uid != GOOD_UID:
            self.fail(f"the proper score-update reply's id was not kept (RANK_UID {uid})")
        for scene in ("title", "tutorial", "game", "result", "ranking"):
            if scene not in r["scenes"]:
                self.fail(f"never reached the {scene} screen")
        fates = [q["reply"] for q in r.get("requests", [])]
        if "dropped" not in fates:
            self.fail("no late reply was dropped")
        e = r["engine"]
        if self.args.frame_budget and e["http_over_budget_frames"]:
            self.fail(f"{e['http_over_budget_frames']} frames spent over "
                      f"{e['frame_budget_ms']:.1f} ms on HTTP replies (longest {e['http_max_ms']:.1f} ms)")
        if r["errors"]:
            self.fail(f"{r['errors']} errors logged")

    def run(self):
        server = FaultServer(self.args.seed, self.args.ranking_rows)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        cmd = [self.game, "--headless", "--fixed-step", "--seed", str(self.args.seed),
               "--autoplay", "--server", server.base, "--size", SIZE,
               "--data-dir", os.path.join(self.work, "data"), "--report", self.report]
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        log_path = os.path.join(self.work, "game.log")
        started = time.monotonic()
        with open(log_path, "w") as log:
            p = subprocess.Popen(cmd, env=env, stdout=log, stderr=log)
            try:
                self.watch(p, server)
            finally:
                stopped_at = time.monotonic()
                if p.poll() is None:
                    p.send_signal(signal.SIGTERM)
                try:
                    rc = p.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    p.kill()
                    rc = p.wait()
                    self.fail("the game did not quit when asked")
        server.shutdown()
        server.server_close()
        if rc != 0:
            self.fail(f"the game exited with status {rc}")
        r = self.read_report()
        self.check(r, server, stopped_at)
        self.summary(r, server, time.monotonic() - started)
        if self.failures:
            with open(log_path) as f:
                sys.stderr.write(f.read()[-4000:])
        if self.args.keep:
            print("kept", self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)
        return 1 if self.failures else 0

    def summary(self, r, server, seconds):
        served = {e: {k: v for k, v in per.items() if v} for e, per in server.served.items()}
        out = {"seconds": round(seconds, 1), "served": {e: v for e, v in served.items() if v}}
        if r:
            fates = {}
            for q in r.get("requests", []):
                fates[q["reply"]] = fates.get(q["reply"], 0) + 1
            e = r["engine"]
            out.update({"frames": r["frames"], "games": len(r["games"]),
                        "ranking_visits": r["scenes"].count("ranking"),
                        "reply_fates": fates, "RANK_UID": r["settings"].get("RANK_UID"),
                        "http_over_budget_frames": e["http_over_budget_frames"],
                        "http_max_ms": round(e["http_max_ms"], 3), "errors": r["errors"]})
        print(json.dumps(out, indent=1))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True, help="build directory with zabolin")
    ap.add_argument("--seed", type=int, default=2)
    ap.add_argument("--no-frame-budget", dest="frame_budget", action="store_false",
                    help="leave the frames' HTTP time out (the sanitizers slow every frame)")
    ap.add_argument("--games", type=int, default=4, help="games to play at least")
    ap.add_argument("--ranking-visits", type=int, default=3,
                    help="visits to the ranking list at least (the first three meet the stall, "
                         "the trickle and the late reply)")
    ap.add_argument("--ranking-rows", type=int, default=3, help="rows of a proper ranking list")
    ap.add_argument("--keep", action="store_true", help="keep the game's log and report")
    ap.add_argument("--limit", type=float, default=240, help="seconds to see everything in")
    sys.exit(Soak(ap.parse_args()).run())


if __name__ == "__main__":
    main()
