"""./zb setup on a machine where the packages are missing: through sudo when it is there, and
without it a list of what is missing, the one command that installs it and a clear status.

Runs a copy of ./zb as an ordinary user (dropping to `nobody` when started as root) under a PATH
of only the commands setup uses, beside fake apt-get and sudo that record what they were asked.

    python3 -m unittest discover -s tests/tools
"""

import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

ZB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "zb")
NEEDED = ["bash", "env", "dirname", "nproc", "id", "dpkg-query", "grep"]
ABSENT = "zabolin-test-package-nobody-installs"
PRESENT = "dpkg"  # every Debian system has it


class Setup(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zb-setup-")
        self.addCleanup(shutil.rmtree, self.tmp)
        os.chmod(self.tmp, 0o777)  # the ordinary user writes its records here
        self.checkout = os.path.join(self.tmp, "checkout")
        os.makedirs(os.path.join(self.checkout, "tools"))
        shutil.copy(ZB, self.checkout)
        with open(os.path.join(self.checkout, "tools", "packages.txt"), "w") as fh:
            fh.write(f"# what the project needs\n{PRESENT}\n\n{ABSENT}\n")
        self.bin = os.path.join(self.tmp, "bin")
        os.mkdir(self.bin)
        for name in NEEDED:
            os.symlink(shutil.which(name), os.path.join(self.bin, name))
        self.fake("apt-get")
        self.asked = os.path.join(self.tmp, "asked")

    def fake(self, name):
        path = os.path.join(self.bin, name)
        with open(path, "w") as fh:
            fh.write(f'#!/bin/sh\necho "{name} $*" >> "$(dirname "$0")/../asked"\n')
        os.chmod(path, 0o755)

    def as_user(self):
        """The command prefix that runs as an ordinary user."""
        if os.geteuid() != 0:
            return []
        setpriv = shutil.which("setpriv")
        try:
            nobody = pwd.getpwnam("nobody")
        except KeyError:
            self.skipTest("no user 'nobody' to run ./zb setup as an ordinary user")
        if not setpriv:
            self.skipTest("no setpriv to run ./zb setup as an ordinary user")
        return [setpriv, f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]

    def setup(self, prefix):
        zb = os.path.join(self.checkout, "zb")
        return subprocess.run(prefix + [zb, "setup"], env={"PATH": self.bin}, cwd=self.tmp,
                              capture_output=True, text=True, timeout=60)

    def records(self):
        if not os.path.exists(self.asked):
            return []
        with open(self.asked) as fh:
            return fh.read().splitlines()

    def test_without_sudo_names_what_is_missing_and_how_to_install_it(self):
        r = self.setup(self.as_user())
        out = r.stdout + r.stderr
        self.assertEqual(r.returncode, 1, out)
        self.assertIn(f"missing packages: {ABSENT}\n", r.stdout)
        self.assertIn(f"as root, install them with: apt-get install --no-install-recommends {ABSENT}\n",
                      r.stdout)
        self.assertNotIn("not found", out)
        self.assertEqual(self.records(), [])

    def test_ordinary_user_with_sudo_installs_through_it(self):
        self.fake("sudo")
        r = self.setup(self.as_user())
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.records(), [
            "sudo apt-get update -q",
            f"sudo apt-get install -y -q --no-install-recommends {ABSENT}",
        ])

    def test_root_installs_directly(self):
        if os.geteuid() != 0:
            self.skipTest("not root")
        self.fake("sudo")
        r = self.setup([])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.records(), [
            "apt-get update -q",
            f"apt-get install -y -q --no-install-recommends {ABSENT}",
        ])


if __name__ == "__main__":
    unittest.main()
