"""tools/hidden_chains.py against a stand-in game that writes the report a seeded game would.

    python3 -m unittest discover -s tests/tools
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "tools", "hidden_chains.py")

# Seed 2's game chains 3 + 5 cats, one of them out of sight; every other seed's 4, none hidden.
# With NO_GAMES set it reports no game at all.
FAKE_GAME = textwrap.dedent("""\
    #!%s
    import json, os, sys
    args = sys.argv[1:]
    seed = int(args[args.index("--seed") + 1])
    report = args[args.index("--report") + 1]
    assert "--autoplay" in args and "--headless" in args and "--fixed-step" in args
    chains = [{"n": 3, "hidden": 0}, {"n": 5, "hidden": 1}] if seed == 2 else [{"n": 4, "hidden": 0}]
    games = [] if os.environ.get("NO_GAMES") else [{"chains": chains}]
    json.dump({"games": games}, open(report, "w"))
    """) % sys.executable


class HiddenChains(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.game = os.path.join(self.tmp.name, "zabolin")
        with open(self.game, "w") as f:
            f.write(FAKE_GAME)
        os.chmod(self.game, 0o755)

    def tearDown(self):
        self.tmp.cleanup()

    def run_tool(self, *args, **env):
        return subprocess.run([sys.executable, TOOL, "--bin", self.game, *args], capture_output=True, text=True,
                              env=dict(os.environ, **env))

    def test_share_over_the_seeds_and_the_goal(self):
        cases = [
            (("--seeds", "1-3"), 1, "all: 16 chained, 1 hidden, share 0.0625"),
            (("--seeds", "1-3", "--goal", "0.07"), 0, "share 0.0625"),
            (("--seeds", "1-3", "--goal", "0"), 1, "seed  2:   8 chained,   1 hidden"),
            (("--seeds", "3-4"), 0, "all: 8 chained, 0 hidden, share 0.0000"),
        ]
        for args, status, line in cases:
            r = self.run_tool(*args)
            self.assertEqual(r.returncode, status, (args, r.stdout, r.stderr))
            self.assertIn(line, r.stdout, args)

    def test_a_report_without_a_game_is_an_error(self):
        r = self.run_tool("--seeds", "1", NO_GAMES="1")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("lists no game", r.stderr)


if __name__ == "__main__":
    unittest.main()
