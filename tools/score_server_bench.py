#!/usr/bin/env python3
"""The score server under load on rankings of several sizes, beside baselines, in one run
(./zb bench).

For each size (default 1,000, 100,000 and 1,000,000 players, each ranking made by zb_ranking_fill
through the real store):
  sqlite      one zabolin-server on its SQLite file
  redis       one zabolin-server on a Redis (started here in a temporary directory, append-only
              file synced on every write, as the README says to run it), filled afresh per size
each measured for
  start       seconds from starting the server to its first line (listening), the ranking loaded
  mix         the game's mixed load (half score updates, half ranking lists): requests per second
  bests       nothing but new bests, each one above every best before it: latency p99
  lists       ranking lists on half the connections while the other half send score updates:
              the lists' latency p99
and at 100,000 players, on the mixed load, beside them
  redis_x2    two zabolin-servers sharing that Redis, each taking half of the connections
  constant    zb_constant_score_server: the same HTTP front compiled from the same sources,
              answering every request with a constant reply of the same shape
wrk sends the same request lines (bench/score_load.lua) from the same number of connections in
all, in rounds whose order turns so that no configuration always runs on a warmer machine. The
rate limit is off (every request comes from 127.0.0.1). Then, at 100,000 players, sqlite and
constant once more each while a crowd of slow clients is held open against them from
127.0.0.2-5 (idle connections, and trickling ones that send a request head one byte every
100 ms and never finish it; each one the server cuts is opened again): their p99 under the
crowd. Prints one JSON object on stdout and the tables on stderr; the ratios compare each store
with itself at the smallest size and every configuration at 100,000 players with the constant
one.

    score_server_bench.py BUILD_DIR [--sizes N,N,...] [--stores sqlite,redis] [--rounds N]
                          [--seconds S] [--connections N] [--threads N] [--idle N]
                          [--trickling N]
"""

import argparse
import json
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(ROOT, "bench", "score_load.lua")
LINES_PER_THREAD = 20000
SEED = 7
START_TIMEOUT_S = 10.0
LOAD_TIMEOUT_S = 900.0  # a server loading a million players on a slow machine
BESTS_STEP = 10_000_000  # each bests run starts this far above the last
COMPARED_SIZE = 100_000  # the size the baselines run at
CROWD_SOURCES = ["127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"]
TRICKLE_EVERY_S = 0.1


def fail(why):
    print(f"score_server_bench: {why}", file=sys.stderr)
    sys.exit(1)


class Server:
    """A server process on a free port of 127.0.0.1; its log goes to a file, not the terminal."""

    def __init__(self, argv, log_path, timeout=START_TIMEOUT_S):
        self.log = open(log_path, "w")
        started = time.monotonic()
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=self.log, text=True)
        deadline = started + timeout
        self.url = None
        while time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            if line.startswith("listening on "):
                self.url = line.split()[2]
                self.start_s = time.monotonic() - started
                break
        if not self.url:
            self.stop()
            fail(f"{argv[0]} did not start (see {log_path})")

    def stop(self):
        end_process(self.proc)
        self.log.close()


class Redis:
    """A redis-server on a free port of 127.0.0.1 with its files in `directory`."""

    def __init__(self, directory):
        self.port = free_port()
        self.directory = directory
        # Filled without waiting for the disk; the timed runs sync on every write (sync_always).
        self.proc = subprocess.Popen(
            ["redis-server", "--port", str(self.port), "--bind", "127.0.0.1", "--dir", directory,
             "--appendonly", "yes", "--appendfsync", "no", "--save", "", "--daemonize", "no",
             "--logfile", os.path.join(directory, "redis.log")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.url = f"redis://127.0.0.1:{self.port}"
        deadline = time.monotonic() + START_TIMEOUT_S
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                fail("redis-server did not start")
            if self.command("PING") == "+PONG":
                return
            time.sleep(0.02)
        self.stop()
        fail("redis-server did not answer")

    def command(self, *words):
        """One command in the inline protocol; the first line of the answer, or None."""
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
                s.sendall((" ".join(words) + "\r\n").encode())
                return s.makefile("rb").readline().decode().strip()
        except OSError:
            return None

    def sync_always(self):
        if self.command("CONFIG", "SET", "appendfsync", "always") != "+OK":
            fail("redis-server would not sync its append-only file on every write")

    def empty_for_filling(self):
        if self.command("FLUSHALL") != "+OK" or \
                self.command("CONFIG", "SET", "appendfsync", "no") != "+OK":
            fail("redis-server would not empty itself for the next ranking")

    def stop(self):
        end_process(self.proc)


class SlowCrowd:
    """Idle and trickling connections to one server, held (re-opened when the server cuts them)
    until stop(). Linux routes all of 127/8 here: binding the source spreads them over a few
    client addresses."""

    def __init__(self, url, idle, trickling):
        host, port = url.split("//")[1].rstrip("/").rsplit(":", 1)
        self.target = (host, int(port))
        self.head = b"GET /rankingSelect2.php?aid=36&os=1&uid=0 HTTP/1.1\r\nX-Slow: "
        self.idle = [self.open(i) for i in range(idle)]
        self.trickling = [self.open(i, self.head) for i in range(trickling)]
        self.reopened = 0
        self.running = True
        self.thread = threading.Thread(target=self.trickle, daemon=True)
        self.thread.start()

    def open(self, i, first=b""):
        s = socket.socket()
        s.bind((CROWD_SOURCES[i % len(CROWD_SOURCES)], 0))
        s.connect(self.target)
        s.setblocking(False)
        if first:
            s.send(first)
        return s

    def trickle(self):
        while self.running:
            for group, first in ((self.trickling, self.head), (self.idle, b"")):
                for i, s in enumerate(group):
                    try:
                        if first:
                            s.send(b"a")
                        elif s.recv(1, socket.MSG_PEEK) == b"":
                            raise ConnectionError
                    except BlockingIOError:
                        pass
                    except OSError:
                        s.close()
                        group[i] = self.open(i, first)
                        self.reopened += 1
            time.sleep(TRICKLE_EVERY_S)

    def stop(self):
        self.running = False
        self.thread.join()
        for s in self.idle + self.trickling:
            s.close()


def raise_file_limit(needed):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if hard != resource.RLIM_INFINITY and hard < needed:
        fail(f"the hard limit on open files ({hard}) is below the {needed} the crowd needs")


def end_process(proc):
    """SIGTERM, and SIGKILL for one that has not ended ten seconds later."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wrk_argv(url, players, seconds, connections, threads, seed_offset=0, check=False,
             mode="mix", base=0):
    argv = ["wrk", f"-t{threads}", f"-c{connections}", f"-d{seconds}s", "--timeout", "5s",
            "-s", SCRIPT, url, "--", str(players), str(LINES_PER_THREAD),
            str(SEED + seed_offset), mode]
    if mode == "bests":
        argv.append(str(base))
    if check:
        argv.append("check")
    return argv


def wrk_result(proc, seconds):
    out, err = proc.communicate(timeout=seconds + 60)
    if proc.returncode != 0:
        fail(f"wrk failed: {err.strip()}")
    for line in out.splitlines():
        if line.startswith("{"):
            return json.loads(line)
    fail("wrk printed no result")


def wrk_start(urls, players, seconds, connections, threads, check=False, mode="mix", base=0):
    """One wrk per server, started at once, the connections and threads shared out among them."""
    n = len(urls)
    return [subprocess.Popen(
        wrk_argv(url, players, seconds, max(1, connections // n), max(1, threads // n),
                 seed_offset=100 * i, check=check, mode=mode, base=base),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for i, url in enumerate(urls)]


def wrk_all(urls, players, seconds, connections, threads, check=False, mode="mix", base=0):
    """One wrk per server at the same time; their counts and histograms merged as if one wrk had
    measured them all."""
    procs = wrk_start(urls, players, seconds, connections, threads, check, mode, base)
    return merged_runs([wrk_result(p, seconds) for p in procs])


def merged_runs(runs):
    merged = {
        "requests": sum(r["requests"] for r in runs),
        "duration_us": max(r["duration_us"] for r in runs),
        "max_us": max(r["max_us"] for r in runs),
        "histogram_us": [pair for r in runs for pair in r["histogram_us"]],
        "errors": {},
        "checked": {},
    }
    for r in runs:
        for group in ("errors", "checked"):
            for k, v in r[group].items():
                if isinstance(v, str):
                    merged[group][k] = merged[group].get(k) or v
                else:
                    merged[group][k] = merged[group].get(k, 0) + v
    return merged


def percentile(histogram, q):
    """The q-quantile of a merged latency histogram of [microseconds, count] pairs."""
    total = sum(c for _, c in histogram)
    if total == 0:
        return 0.0
    rank = q * total
    seen = 0
    for value, count in sorted(histogram):
        seen += count
        if seen >= rank:
            return float(value)
    return float(max(v for v, _ in histogram))


def summary(runs):
    requests = sum(r["requests"] for r in runs)
    seconds = sum(r["duration_us"] for r in runs) / 1e6
    histogram = [pair for r in runs for pair in r["histogram_us"]]
    errors = {}
    for r in runs:
        for k, v in r["errors"].items():
            errors[k] = errors.get(k, 0) + v
    return {
        "requests": requests,
        "rps": requests / seconds if seconds else 0.0,
        "p50_ms": percentile(histogram, 0.50) / 1000,
        "p99_ms": percentile(histogram, 0.99) / 1000,
        "max_ms": max(r["max_us"] for r in runs) / 1000,
        "errors": errors,
    }


def table(results):
    lines = [f"{'configuration':<12} {'rps':>9} {'p50 ms':>8} {'p99 ms':>8} {'max ms':>8}  errors"]
    for name, f in results.items():
        errors = sum(f["errors"].values())
        lines.append(f"{name:<12} {f['rps']:>9.0f} {f['p50_ms']:>8.2f} {f['p99_ms']:>8.2f} "
                     f"{f['max_ms']:>8.1f}  {errors}")
    return "\n".join(lines)


def fill_sqlite(fill, players, tmp):
    """A ranking file of `players` in `tmp`, and the seconds the filler took."""
    # The filler waits for the disk on every write: it fills a file in memory when it can.
    scratch = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else tmp
    filled = os.path.join(scratch, f"zb-ranking-{os.getpid()}-{players}.db")
    db = os.path.join(tmp, f"server-{players}.db")
    try:
        started = time.monotonic()
        subprocess.run([fill, filled, str(players)], check=True, capture_output=True)
        seconds = time.monotonic() - started
        shutil.copyfile(filled, db)
    finally:
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(filled + suffix):
                os.remove(filled + suffix)
    return db, seconds


def fill_redis(fill, redis, players):
    redis.empty_for_filling()
    started = time.monotonic()
    subprocess.run([fill, redis.url, str(players)], check=True, capture_output=True)
    seconds = time.monotonic() - started
    redis.sync_always()
    return seconds


class Loads:
    """The timed loads, each run appended to its configuration's list of runs."""

    def __init__(self, args):
        self.args = args
        self.next_base = 100000  # above every best the filler and the mixed load send

    def mix(self, urls, players):
        a = self.args
        return {"mix": wrk_all(urls, players, a.seconds, a.connections, a.threads)}

    def bests(self, urls, players):
        a = self.args
        base, self.next_base = self.next_base, self.next_base + BESTS_STEP
        return {"bests": wrk_all(urls, players, a.seconds, a.connections, a.threads,
                                 mode="bests", base=base)}

    def lists(self, urls, players):
        a = self.args
        half, threads = a.connections // 2, max(1, a.threads // 2)
        updates = wrk_start(urls, players, a.seconds, a.connections - half, threads,
                            mode="updates")
        lists = wrk_start(urls, players, a.seconds, half, threads, mode="lists")
        return {"lists_updates": merged_runs([wrk_result(p, a.seconds) for p in updates]),
                "lists": merged_runs([wrk_result(p, a.seconds) for p in lists])}


def check_replies(name, urls, players, args):
    """Every reply the game would get is what it expects, before timing."""
    c = wrk_all(urls, players, 1, args.connections, args.threads, check=True)["checked"]
    if c["refused"] or not c["updates"] or not c["rankings"]:
        fail(f"{name} gave replies the game would not take: {c}")


def size_table(sizes, figures):
    lines = [f"{'players':>9} {'store':<8} {'fill s':>7} {'start s':>8} {'mix rps':>9} "
             f"{'vs first':>8} {'bests p99 ms':>13} {'lists p99 ms':>13}  errors"]
    for n in sizes:
        for store, f in figures[str(n)].items():
            errors = sum(sum(f[load]["errors"].values()) for load in ("mix", "bests", "lists"))
            lines.append(f"{n:>9} {store:<8} {f['fill_s']:>7.1f} {f['start_s']:>8.2f} "
                         f"{f['mix']['rps']:>9.0f} {f['mix_vs_first_size']:>8.2f} "
                         f"{f['bests']['p99_ms']:>13.2f} {f['lists']['p99_ms']:>13.2f}  {errors}")
    return "\n".join(lines)


def parse_args():
    """The command line of this bench and of the ones built on it; wrk and redis-server there."""
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--sizes", default="1000,100000,1000000",
                    help="players in each ranking measured, comma-separated")
    ap.add_argument("--players", type=int, default=COMPARED_SIZE,
                    help="players in the ranking of the benches built on this one")
    ap.add_argument("--stores", default="sqlite,redis",
                    help="the stores measured at every size, comma-separated")
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--seconds", type=int, default=5)
    # A few more connections than a 2-core machine has cores: beyond that both sides measure
    # queueing, not serving.
    ap.add_argument("--connections", type=int, default=8)
    ap.add_argument("--idle", type=int, default=5000)
    ap.add_argument("--trickling", type=int, default=1000)
    ap.add_argument("--threads", type=int, default=2)
    args = ap.parse_args()
    try:
        sizes = [int(n) for n in args.sizes.split(",")]
    except ValueError:
        fail("--sizes needs numbers separated by commas")
    stores = [name for name in ("sqlite", "redis") if name in args.stores.split(",")]
    if not stores or len(stores) != len(args.stores.split(",")):
        fail("--stores needs sqlite, redis or both")
    if not sizes or min(sizes) < 1 or args.threads > 16 or args.connections < 2:
        fail("--sizes needs players from 1 on; --threads at most 16; --connections from 2 on")
    for tool in ("wrk", "redis-server") if "redis" in stores else ("wrk",):
        if not shutil.which(tool):
            fail(f"{tool} is not installed (./zb setup installs it)")
    args.size_list, args.store_list = sizes, stores
    return args


def main():
    args = parse_args()
    sizes, stores = args.size_list, args.store_list
    build = os.path.abspath(args.build_dir)
    server = os.path.join(build, "zabolin-server")
    constant = os.path.join(build, "bench", "zb_constant_score_server")
    fill = os.path.join(build, "bench", "zb_ranking_fill")
    for exe in (server, constant, fill):
        if not os.access(exe, os.X_OK):
            fail(f"{exe} is not built")

    loads = Loads(args)
    figures = {}
    compared = None
    crowded = {}
    raise_file_limit(args.idle + args.trickling + 1000)
    with tempfile.TemporaryDirectory(prefix="zb-server-bench-") as tmp:
        redis = None
        if "redis" in stores:
            redis_dir = os.path.join(tmp, "redis")
            os.mkdir(redis_dir)
            redis = Redis(redis_dir)
        try:
            for players in sizes:
                say = f"{players} players"
                print(f"score_server_bench: {say}: filling", file=sys.stderr)
                fills = {}
                if "sqlite" in stores:
                    db, fills["sqlite"] = fill_sqlite(fill, players, tmp)
                if redis:
                    fills["redis"] = fill_redis(fill, redis, players)
                # No rate limit, and room for the crowd's connections from its few addresses.
                no_limit = ["--rate-burst", "0", "--max-connections-per-address", "10000"]
                servers = {}
                try:
                    def start(name, argv):
                        servers[name] = Server(argv, os.path.join(tmp, f"{name}-{players}.log"),
                                               LOAD_TIMEOUT_S)
                        return servers[name].url

                    urls, measured = {}, {}
                    every_load = [loads.mix, loads.bests, loads.lists]
                    if "sqlite" in stores:
                        urls["sqlite"] = [start("sqlite", [server, "--listen", "127.0.0.1:0",
                                                           "--db", db] + no_limit)]
                        measured["sqlite"] = every_load
                    if redis:
                        on_redis = [server, "--listen", "127.0.0.1:0", "--store",
                                    redis.url] + no_limit
                        urls["redis"] = [start("redis", on_redis)]
                        measured["redis"] = every_load
                    if players == COMPARED_SIZE:
                        if redis:
                            urls["redis_x2"] = [urls["redis"][0], start("redis_2", on_redis)]
                            measured["redis_x2"] = [loads.mix]
                        urls["constant"] = [start("constant", [constant])]
                        measured["constant"] = [loads.mix]
                    names = list(measured)
                    for name in names:
                        check_replies(name, urls[name], players, args)
                    print(f"score_server_bench: {say}: measuring", file=sys.stderr)
                    runs = {name: {} for name in names}
                    for i in range(args.rounds):
                        for name in names[i % len(names):] + names[:i % len(names)]:
                            for load in measured[name]:
                                for key, run in load(urls[name], players).items():
                                    runs[name].setdefault(key, []).append(run)
                    if players == COMPARED_SIZE:
                        for name in [n for n in ("sqlite", "constant") if n in urls]:
                            crowd = SlowCrowd(urls[name][0], args.idle, args.trickling)
                            try:
                                crowded[name] = wrk_all(urls[name], players, args.seconds,
                                                        args.connections, args.threads)
                                crowded[name]["reopened"] = crowd.reopened
                            finally:
                                crowd.stop()
                finally:
                    for s in servers.values():
                        s.stop()
                figures[str(players)] = {
                    name: dict({key: summary(r) for key, r in runs[name].items()},
                               start_s=servers[name].start_s, fill_s=fills[name])
                    for name in stores}
                if players == COMPARED_SIZE:
                    compared = {name: summary(runs[name]["mix"]) for name in names}
        finally:
            if redis:
                redis.stop()

    first = figures[str(sizes[0])]
    for n in sizes:
        for name, f in figures[str(n)].items():
            f["mix_vs_first_size"] = f["mix"]["rps"] / first[name]["mix"]["rps"] \
                if first[name]["mix"]["rps"] else 0.0
    result = {
        "sizes": sizes,
        "connections": args.connections,
        "wrk_threads": args.threads,
        "rounds": args.rounds,
        "seconds_per_round": args.seconds,
        "by_size": figures,
    }
    if compared:
        constant_figures = compared["constant"]
        result["mixed_at"] = {
            "players": COMPARED_SIZE,
            "configurations": compared,
            "ratios_to_constant": {
                name: {
                    "rps": f["rps"] / constant_figures["rps"],
                    "p99": f["p99_ms"] / constant_figures["p99_ms"] if constant_figures["p99_ms"]
                    else None,
                } for name, f in compared.items() if name != "constant"
            },
        }
    if crowded:
        result["under_slow_crowd"] = {
            "players": COMPARED_SIZE,
            "idle": args.idle,
            "trickling": args.trickling,
            "configurations": {name: dict(summary([r]), reopened=r["reopened"])
                               for name, r in crowded.items()},
        }
    print(json.dumps(result, indent=2, sort_keys=True))
    print(size_table(sizes, figures), file=sys.stderr)
    if compared:
        print(f"\nthe mixed load at {COMPARED_SIZE} players:", file=sys.stderr)
        print(table(compared), file=sys.stderr)
        for name, r in result["mixed_at"]["ratios_to_constant"].items():
            print(f"{name:<12} {r['rps']:>9.2f}x the constant one's requests per second",
                  file=sys.stderr)
    if crowded:
        print(f"\nat {COMPARED_SIZE} players, under {args.idle} idle and {args.trickling} "
              "trickling connections:", file=sys.stderr)
        print(table(result["under_slow_crowd"]["configurations"]), file=sys.stderr)


if __name__ == "__main__":
    main()
