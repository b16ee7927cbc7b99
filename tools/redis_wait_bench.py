#!/usr/bin/env python3
"""What waiting for a replica costs the score server, in one run (./zb bench).

One Redis primary and one replica of it (both started here in a temporary directory, append-only
files synced on every write), a ranking of 100,000 players made by zb_ranking_fill, and two
zabolin-servers on that same primary:
  wait      --redis-replicas 1: a write answers "success" once WAIT has seen the replica take it
  no_wait   --redis-replicas 0: it answers as soon as the primary has it
wrk sends both the same request lines (half score updates, half ranking lists,
bench/score_load.lua) from the same connections, in rounds whose order turns, while the replica
takes the primary's stream in both. Prints one JSON object on stdout (requests per second and
latency percentiles of each, and the ratios of wait to no_wait) and the table on stderr.

    redis_wait_bench.py BUILD_DIR [--players N] [--rounds N] [--seconds S] [--connections N]
"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score_server_bench as bench  # noqa: E402  (its processes, wrk runs and figures)


def info(port, section):
    """INFO `section` of the Redis on `port`, as a dict; empty when it does not answer."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(f"INFO {section}\r\n".encode())
            f = s.makefile("rb")
            length = int(f.readline()[1:])
            text = f.read(length).decode()
    except (OSError, ValueError):
        return {}
    return dict(line.split(":", 1) for line in text.splitlines() if ":" in line)


def start_replica(directory, primary_port):
    port = bench.free_port()
    proc = subprocess.Popen(
        ["redis-server", "--port", str(port), "--bind", "127.0.0.1", "--dir", directory,
         "--appendonly", "yes", "--appendfsync", "always", "--save", "", "--daemonize", "no",
         "--replicaof", "127.0.0.1", str(primary_port),
         "--logfile", os.path.join(directory, "redis.log")],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            bench.fail("the replica did not start")
        if info(port, "replication").get("master_link_status") == "up":
            return proc
        time.sleep(0.05)
    bench.end_process(proc)
    bench.fail("the replica did not catch up with the primary")


def main():
    args = bench.parse_args()
    build = os.path.abspath(args.build_dir)
    server = os.path.join(build, "zabolin-server")
    fill = os.path.join(build, "bench", "zb_ranking_fill")
    for exe in (server, fill):
        if not os.access(exe, os.X_OK):
            bench.fail(f"{exe} is not built")

    with tempfile.TemporaryDirectory(prefix="zb-wait-bench-") as tmp:
        dirs = {name: os.path.join(tmp, name) for name in ("primary", "replica")}
        for d in dirs.values():
            os.mkdir(d)
        redis = bench.Redis(dirs["primary"])
        replica = None
        servers = []
        try:
            subprocess.run([fill, redis.url, str(args.players)], check=True, capture_output=True)
            redis.sync_always()
            replica = start_replica(dirs["replica"], redis.port)
            common = [server, "--listen", "127.0.0.1:0", "--store", redis.url, "--rate-burst", "0"]

            def start(extra, log):
                s = bench.Server(common + extra, os.path.join(tmp, log))
                servers.append(s)
                return [s.url]

            urls = {
                "wait": start(["--redis-replicas", "1", "--redis-wait-ms", "500"], "wait.log"),
                "no_wait": start(["--redis-replicas", "0"], "no_wait.log"),
            }
            names = list(urls)
            for name in names:
                c = bench.wrk_all(urls[name], args.players, 1, args.connections, args.threads,
                                  check=True)["checked"]
                if c["refused"] or not c["updates"] or not c["rankings"]:
                    bench.fail(f"{name} gave replies the game would not take: {c}")
            runs = {name: [] for name in names}
            for i in range(args.rounds):
                for name in names[i % 2:] + names[:i % 2]:
                    runs[name].append(bench.wrk_all(urls[name], args.players, args.seconds,
                                                    args.connections, args.threads))
        finally:
            for s in servers:
                s.stop()
            if replica:
                bench.end_process(replica)
            redis.stop()

    figures = {name: bench.summary(r) for name, r in runs.items()}
    w, n = figures["wait"], figures["no_wait"]
    result = {
        "players": args.players,
        "connections": args.connections,
        "rounds": args.rounds,
        "seconds_per_round": args.seconds,
        "configurations": figures,
        "wait_to_no_wait": {
            "rps": w["rps"] / n["rps"] if n["rps"] else None,
            "p99": w["p99_ms"] / n["p99_ms"] if n["p99_ms"] else None,
        },
    }
    print(json.dumps(result, indent=2, sort_keys=True))
    print(bench.table(figures), file=sys.stderr)


if __name__ == "__main__":
    main()
