"""tools/synth.py: same description -> same bytes, and the level rules hold after encoding.

Run: python3 -m unittest discover -s tests/tools
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SYNTH = os.path.join(ROOT, 'tools', 'synth.py')
sys.path.insert(0, os.path.join(ROOT, 'tools'))
import synth  # noqa: E402

EFFECT = {
    "kind": "effect", "tempo": 60,
    "instruments": {"blip": {"osc": [{"wave": "square", "tone": 5}], "pitch": [[0, 12], [0.05, 0]],
                             "env": {"a": 0.002, "d": 0.1, "s": 0.0, "r": 0.05}},
                    "hiss": {"osc": [{"wave": "noise"}], "filter": {"type": "bandpass", "cutoff": 3000},
                             "env": [[0, 0], [0.01, 1], [0.1, 0]]}},
    "tracks": [{"instrument": "blip", "notes": [[0, "C6", 0.1], [0.1, "G6", 0.1]]},
               {"instrument": "hiss", "notes": [[0, "C4", 0.1]]}]}

# a loop whose last chord and echoes ring past the end and must wrap round to the start
LOOP = {
    "kind": "music", "tempo": 240, "bars": 1, "loop": True,
    "instruments": {"keys": {"osc": [{"wave": "fm", "ratio": 2, "index": 1}],
                             "env": {"a": 0.01, "d": 0.2, "s": 0.5, "r": 0.3},
                             "echo": {"beats": 0.5, "feedback": 0.4, "mix": 0.3}},
                    "kick": {"drum": "kick"}},
    "tracks": [{"instrument": "keys", "seq": "C4+E4+G4/2 A3+C4+E4/2"},
               {"instrument": "kick", "grid": "X...X...X...X...", "step": 0.25}]}


class SynthTest(unittest.TestCase):
    def test_render_is_deterministic_and_within_levels(self):
        # (description, peak ceiling in dBFS, exact length in samples or None)
        cases = [(EFFECT, -1.0, None), (LOOP, -3.0, 4 * 60 * 44100 // 240)]
        with tempfile.TemporaryDirectory() as tmp:
            for desc, ceiling, frames in cases:
                with self.subTest(kind=desc['kind']):
                    src = os.path.join(tmp, desc['kind'] + '.json')
                    with open(src, 'w') as f:
                        json.dump(desc, f)
                    outs = []
                    for i in range(2):
                        out = os.path.join(tmp, '%s%d.ogg' % (desc['kind'], i))
                        subprocess.run([sys.executable, SYNTH, src, out], check=True)
                        with open(out, 'rb') as f:
                            outs.append(f.read())
                    self.assertEqual(outs[0], outs[1], 'two renders differ')
                    secs, peak_db, _, _ = synth.measure(out)
                    self.assertLessEqual(peak_db, ceiling)
                    self.assertGreater(peak_db, ceiling - 6.0, 'far too quiet')
                    if frames is not None:
                        self.assertEqual(round(secs * 44100), frames)


if __name__ == '__main__':
    unittest.main()
