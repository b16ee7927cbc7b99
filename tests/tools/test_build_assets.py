"""tools/build_assets.py: a second run makes again only what changed or went missing, and
generators that share a module each see a fresh copy of it, as a program of their own would.

Run: python3 -m unittest discover -s tests/tools
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILDER = os.path.join(ROOT, 'tools', 'build_assets.py')

# A shared module with state: a generator that finds it already used would print id 2.
FAKE = 'COUNT = [0]\n\n\ndef next_id():\n    COUNT[0] += 1\n    return COUNT[0]\n'
SOURCE = ('import json\nimport _fake\n\n'
          'print(json.dumps({"name": %r, "id": _fake.next_id(), "hash": hash("zabolin")}))\n')


class BuildAssetsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.src = os.path.join(self.tmp.name, 'src')
        self.out = os.path.join(self.tmp.name, 'out', 'assets')
        os.makedirs(os.path.join(self.src, 'anim'))
        self.write('_fake.py', FAKE)
        self.write('a.anim.py', SOURCE % 'a')
        self.write('b.anim.py', SOURCE % 'b')

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.src, 'anim', name), 'w') as f:
            f.write(text)

    def build(self):
        # one worker, so that the second generator runs where the first one's module was loaded
        res = subprocess.run([sys.executable, BUILDER, self.src, self.out, '-j', '1'],
                             capture_output=True, text=True, cwd=ROOT)
        self.assertEqual(res.returncode, 0, res.stderr)
        return set(re.findall(r'^built (\S+)$', res.stdout, re.M))

    def output(self, name):
        with open(os.path.join(self.out, name + '.ExportJson')) as f:
            return json.load(f)

    def test_rebuilds_only_what_changed(self):
        both = {'a.ExportJson', 'b.ExportJson'}
        self.assertEqual(self.build(), both)
        seed0 = subprocess.run([sys.executable, '-c', 'print(hash("zabolin"))'], capture_output=True,
                               text=True, env=dict(os.environ, PYTHONHASHSEED='0'), check=True)
        for name in ('a', 'b'):
            self.assertEqual(self.output(name), {'name': name, 'id': 1, 'hash': int(seed0.stdout)})

        self.assertEqual(self.build(), set(), 'nothing changed')
        self.write('a.anim.py', SOURCE % 'a2')
        self.assertEqual(self.build(), {'a.ExportJson'}, 'one source changed')
        self.assertEqual(self.output('a')['name'], 'a2')
        self.write('_fake.py', FAKE + '# shared by both\n')
        self.assertEqual(self.build(), both, 'the module both import changed')
        os.remove(os.path.join(self.out, 'b.ExportJson'))
        self.assertEqual(self.build(), {'b.ExportJson'}, 'an output was deleted')


if __name__ == '__main__':
    unittest.main()
