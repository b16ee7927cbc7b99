#!/usr/bin/env python3
"""The kill soak of the stored best scores.

Seeded games are played by the bot on data directories of their own and killed with SIGKILL:
two kills in three at one of the settings store's own writes, syncs, truncations or removals
(picked by number among those the same game makes, mostly among those of the result screen,
and made just before or just after that call by the write watcher loaded into the game), the
others at a random moment of the game.
After every kill a copy of the data directory is opened as the game would open it: the file
must pass SQLite's integrity check, open without being moved aside, hold only integers, and
its three best scores must be exactly the three before the interrupted write or the three after
it. The next game then plays on the killed directory itself, as a player would after a crash.

A game's score depends on its seed alone (each starts on the game screen), so the soak first
plays each seed once through (twice: on a fresh and on a used store, counting the store's
events) and from then on knows the three before and after of every run.
"""
import argparse
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

SIZE = "64x114"  # the smallest window: the game is the same at every size and draws fastest there
OFFLINE = "http://127.0.0.1:1/"  # nobody listens there: every request fails at once
SCORE_KEYS = ("SCORE_1", "SCORE_2", "SCORE_3")
GAMES_PER_DIRECTORY = 4  # then a fresh directory, so new scores keep placing
HUNG_AFTER_S = 120  # a game that has not ended by then is stuck: a failure of its own
LOST = "best three"  # how a problem with the scores themselves begins
WRITE_KILLS = 2 / 3  # the other kills come at a random moment
RESULT_WRITES = 3 / 4  # of the kills at a write: the others hit the store's opening


def fold(top, score):
    """The result screen's rule: the score goes above the first stored score it beats."""
    if score == 0:
        return top
    t = sorted(top, reverse=True)
    for i in range(3):
        if score > t[i]:
            return tuple(t[:i] + [score] + t[i:2])
    return tuple(t)


class Soak:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.game = os.path.join(self.build, "zabolin")
        self.probe_bin = os.path.join(self.build, "soak", "store_probe")
        self.watcher = os.path.join(self.build, "soak", "libzb_kill_at_write.so")
        self.work = os.path.abspath(args.work or os.path.join(self.build, "soak-run"))
        self.kills_wanted = args.kills
        self.jobs = args.jobs
        self.rng = random.Random(args.seed)
        self.seeds = {}
        self.lock = threading.Lock()
        self.kills = 0
        self.counts = {"at_write_before": 0, "at_write_after": 0, "at_random": 0,
                       "ended_on_their_own": 0, "outcome_before": 0, "outcome_after": 0,
                       "outcome_unchanged": 0, "damaged": 0}
        self.failures = []

    # ---- running the game --------------------------------------------------------------------

    def command(self, seed, data, report=None):
        cmd = [self.game, "--headless", "--fixed-step", "--seed", str(seed), "--autoplay",
               "--scene", "game", "--until", "result", "--size", SIZE, "--server", OFFLINE,
               "--data-dir", data]
        return cmd + (["--report", report] if report else [])

    def run(self, cmd, env_extra, kill_after_s=None):
        env = dict(os.environ, LD_PRELOAD=self.watcher, **env_extra)
        env.pop("DISPLAY", None)
        started = time.monotonic()
        p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        timer = None
        if kill_after_s is not None:
            timer = threading.Timer(kill_after_s, lambda: p.poll() is None and p.send_signal(signal.SIGKILL))
            timer.start()
        try:
            _, err = p.communicate(timeout=HUNG_AFTER_S)
        except subprocess.TimeoutExpired:
            p.kill()
            _, err = p.communicate()
            return None, err, time.monotonic() - started
        finally:
            if timer:
                timer.cancel()
        return p.returncode, err, time.monotonic() - started

    def probe(self, data):
        """Opens a copy of the directory's store the game's way; the original stays as killed."""
        scratch = tempfile.mkdtemp(dir=self.work, prefix="probe-")
        try:
            for name in os.listdir(data):
                if name.startswith("settings.db"):
                    shutil.copy2(os.path.join(data, name), scratch)
            out = subprocess.run([self.probe_bin, os.path.join(scratch, "settings.db")],
                                 capture_output=True, text=True, check=True).stdout
            return json.loads(out)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    @staticmethod
    def problems(probe):
        found = []
        if probe["integrity"] not in ("ok", "absent"):  # absent: killed before the file was made
            found.append("integrity check: " + probe["integrity"])
        if not probe["opened"] or not probe["saving"]:
            found.append("the store did not open for writing")
        if probe["moved_aside"]:
            found.append("the store was taken for damaged and moved aside")
        for key, value in probe["values"].items():
            if value is not None:
                try:
                    ok = -2**31 <= int(value) < 2**31 and str(int(value)) == value
                except ValueError:
                    ok = False
                if not ok:
                    found.append(f"{key} holds {value!r}")
        return found

    @staticmethod
    def top(probe):
        return tuple(int(probe["values"][k] or 0) for k in SCORE_KEYS)

    # ---- each seed played through once ---------------------------------------------------------

    def learn(self, seed):
        base = tempfile.mkdtemp(dir=self.work, prefix=f"seed-{seed}-")
        learned = {}
        data = os.path.join(base, "data")
        for lap in ("fresh", "used"):
            # The same start on a copy, ended after its first frames: the events of the start-up.
            start = os.path.join(base, f"{lap}-start")
            shutil.copytree(data, start) if os.path.exists(data) else os.makedirs(start)
            counted = os.path.join(base, f"{lap}-start.events")
            self.run(self.command(seed, start) + ["--frames", "3"], {"ZB_STORE_EVENTS": counted})
            report = os.path.join(base, f"{lap}.json")
            events = os.path.join(base, f"{lap}.events")
            rc, err, took = self.run(self.command(seed, data, report), {"ZB_STORE_EVENTS": events})
            if rc != 0:
                raise SystemExit(f"seed {seed} did not play through ({rc}): {err.decode()[-2000:]}")
            games = json.load(open(report))["games"]
            total = int(open(events).read())
            learned[lap] = {"start_events": min(total - 1, int(open(counted).read())),
                            "events": total, "seconds": took}
            learned["score"] = games[0]["score"]
        probe = self.probe(data)
        expected = fold(fold((0, 0, 0), learned["score"]), learned["score"])
        if self.problems(probe) or self.top(probe) != expected:
            raise SystemExit(f"seed {seed}: two whole games left {probe}, not {expected}: "
                             "the soak's rule and the game disagree")
        shutil.rmtree(base)
        return seed, learned

    # ---- the kills -----------------------------------------------------------------------------

    def take_kill(self):
        with self.lock:
            if self.kills >= self.kills_wanted or len(self.failures) >= 5:
                return False
            self.kills += 1
            return True

    def worker(self, index):
        rng = random.Random(self.rng.random())
        data, games, before = None, GAMES_PER_DIRECTORY, (0, 0, 0)
        while True:
            if games >= GAMES_PER_DIRECTORY:
                if data:
                    shutil.rmtree(os.path.dirname(data), ignore_errors=True)
                data = os.path.join(tempfile.mkdtemp(dir=self.work, prefix=f"job{index}-"), "data")
                os.makedirs(data)
                games, before = 0, (0, 0, 0)
            if not self.take_kill():
                break
            games += 1
            seed = rng.choice(sorted(self.seeds))
            s = self.seeds[seed]
            lap = s["used"] if os.path.exists(os.path.join(data, "settings.db")) else s["fresh"]
            after = fold(before, s["score"])
            env, kill_after_s = {}, None
            if rng.random() < WRITE_KILLS:
                # Mostly among the writes of the result screen, where the scores are stored.
                first = lap["start_events"] + 1 if rng.random() < RESULT_WRITES else 1
                last = lap["events"] if first > 1 else lap["start_events"]
                event, late = rng.randint(first, max(first, last)), rng.random() < 0.5
                env = {"ZB_KILL_AT_WRITE": str(event), "ZB_KILL_AFTER": "1" if late else "0"}
                how = f"at store event {event} of {lap['events']}, {'after' if late else 'before'} the call"
                kind = "at_write_after" if late else "at_write_before"
            else:
                kill_after_s = rng.uniform(0.01, lap["seconds"] * 1.05)
                how = f"{kill_after_s:.3f} s into the game"
                kind = "at_random"
            rc, err, _ = self.run(self.command(seed, data), env, kill_after_s)
            killed = rc == -signal.SIGKILL
            probe = self.probe(data)
            found = self.problems(probe)
            damaged = bool(found)
            now = self.top(probe)
            if rc is None:
                found.append("the game hung")
            elif not killed and rc != 0:
                found.append(f"the game ended with status {rc}")
            if killed and now not in (before, after):
                found.append(f"{LOST} {now}: neither the three before {before} nor after {after}")
            if not killed and now != after:
                found.append(f"{LOST} {now} after a whole game, not {after}")
            with self.lock:
                self.counts["damaged"] += damaged
                if killed:
                    self.counts[kind] += 1
                else:
                    self.kills -= 1  # it ended on its own: not a kill, try again
                    self.counts["ended_on_their_own"] += 1
                if before == after:
                    self.counts["outcome_unchanged"] += 1
                elif now == before:
                    self.counts["outcome_before"] += 1
                elif now == after:
                    self.counts["outcome_after"] += 1
                if found:
                    kept = os.path.join(self.work, f"failure-{len(self.failures) + 1}")
                    shutil.copytree(data, kept)
                    self.failures.append({"seed": seed, "kill": how, "before": before,
                                          "after": after, "found": found, "kept": kept,
                                          "stderr": err.decode(errors="replace")[-1500:]})
            before = now

    def main(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        started = time.monotonic()
        pool_size = min(6, max(3, self.jobs))
        seeds = [self.rng.randrange(1, 10**6) for _ in range(pool_size)]
        with ThreadPoolExecutor(self.jobs) as ex:
            self.seeds = dict(ex.map(self.learn, seeds))
        learned_s = time.monotonic() - started
        with ThreadPoolExecutor(self.jobs) as ex:
            list(ex.map(self.worker, range(self.jobs)))
        took = time.monotonic() - started
        c = self.counts
        at_write = c["at_write_before"] + c["at_write_after"]
        print(f"kill soak: {self.kills} kills in {took:.1f} s with {self.jobs} jobs "
              f"({learned_s:.1f} s of it playing {len(seeds)} seeds through first): "
              f"{at_write} at a store write ({c['at_write_before']} before the call, "
              f"{c['at_write_after']} after it), {c['at_random']} at a random moment; "
              f"{c['ended_on_their_own']} games ended before their kill came")
        lost = sum(1 for f in self.failures if any(x.startswith(LOST) for x in f["found"]))
        print(f"kill soak: stores that failed the integrity check, did not open in place or held "
              f"a bad value: {c['damaged']}; best three as before the interrupted write "
              f"{c['outcome_before']} times, as after it {c['outcome_after']} times, unchanged by "
              f"that game {c['outcome_unchanged']} times")
        print(f"kill soak: lost scores: {lost}; runs with any problem: {len(self.failures)}")
        for f in self.failures:
            print(json.dumps(f, indent=2), file=sys.stderr)
        if not self.failures:
            shutil.rmtree(self.work, ignore_errors=True)
        return 1 if self.failures else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True, help="build directory with zabolin and soak/")
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--jobs", type=int, default=max(1, min(8, (os.cpu_count() or 2))))
    ap.add_argument("--seed", type=int, default=1, help="seeds the choice of games and kills")
    ap.add_argument("--work", help="where the data directories go (default BUILD/soak-run)")
    return Soak(ap.parse_args()).main()


if __name__ == "__main__":
    sys.exit(main())
