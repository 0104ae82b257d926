#!/usr/bin/env python3
"""Runs tarnix-fmt as a user would: files rewritten in place, --check, --diff, standard
input, links, files that cannot be read or written, and its exit statuses.

    formatter_test.py TARNIX_FMT TARNIX
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

FORMATTER = None
TARNIX = None

UNTIDY = b'simple n\n  force n =  3\nloop spin (2 times)\nfire n\n   loop inner (2 TIMES)\nfire "."  \n  endloop inner\nendloop spin\n# done  \n\nfireln\nnuke'
TIDY = b'SIMPLE n\nFORCE n =  3\nLOOP spin (2 times)\n    FIRE n\n    LOOP inner (2 TIMES)\n        FIRE "."\n    ENDLOOP inner\nENDLOOP spin\n# done  \n\nFIRELN\nNUKE'


def run(program, *arguments, cwd=None, stdin=b"", user=None):
    command = [program, *arguments]
    if user is not None:
        command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", *command]
    done = subprocess.run(command, capture_output=True, cwd=cwd, input=stdin, timeout=60)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


class Formatter(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        os.chmod(self.folder, 0o755)  # for the runs as another user
        self.addCleanup(shutil.rmtree, self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def script(self, name, text, mode=0o644):
        with open(self.path(name), "wb") as f:
            f.write(text)
        os.chmod(self.path(name), mode)
        return name

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def fmt(self, *arguments, stdin=b"", user=None):
        return run(FORMATTER, *arguments, cwd=self.folder, stdin=stdin, user=user)

    def test_rewrites_in_place_keeping_the_mode_and_what_the_script_does(self):
        self.script("a.tnx", UNTIDY, 0o640)
        self.script("b.tnx", UNTIDY, 0o755)
        self.script("tidy.tnx", TIDY)
        before = {name: os.stat(self.path(name)) for name in ("a.tnx", "b.tnx", "tidy.tnx")}
        ran_before = run(TARNIX, "a.tnx", cwd=self.folder)
        self.assertEqual(self.fmt("a.tnx", "b.tnx", "tidy.tnx"), (0, b"", ""))
        for name, mode in (("a.tnx", 0o640), ("b.tnx", 0o755)):
            with self.subTest(name=name):
                self.assertEqual(self.read(name), TIDY)
                after = os.stat(self.path(name))
                self.assertEqual(stat.S_IMODE(after.st_mode), mode)
                # Renamed over, not written into: a reader never sees half a file.
                self.assertNotEqual(after.st_ino, before[name].st_ino)
        # A file that does not change is not written.
        self.assertEqual(os.stat(self.path("tidy.tnx")).st_ino, before["tidy.tnx"].st_ino)
        self.assertEqual(os.stat(self.path("tidy.tnx")).st_mtime_ns,
                         before["tidy.tnx"].st_mtime_ns)
        self.assertEqual(sorted(os.listdir(self.folder)), ["a.tnx", "b.tnx", "tidy.tnx"])
        self.assertEqual(run(TARNIX, "a.tnx", cwd=self.folder), ran_before)
        self.assertEqual(ran_before[0], 0, ran_before)
        self.assertIn(b"\n3..\n", ran_before[1])

    def test_check_names_each_file_that_would_change_and_changes_none(self):
        self.script("a.tnx", UNTIDY)
        self.script("tidy.tnx", TIDY)
        self.script("b.tnx", b"nuke\n")
        self.assertEqual(self.fmt("--check", "tidy.tnx"), (0, b"", ""))
        self.assertEqual(
            self.fmt("--check", "a.tnx", "tidy.tnx", "b.tnx"),
            (1, b"", "tarnix-fmt: would reformat a.tnx\ntarnix-fmt: would reformat b.tnx\n"))
        self.assertEqual(self.read("a.tnx"), UNTIDY)
        self.assertEqual(self.read("b.tnx"), b"nuke\n")

    def test_diff_is_a_patch_that_formats_and_writes_nothing(self):
        self.script("a.tnx", UNTIDY)
        code, diff, err = self.fmt("--diff", "a.tnx")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(diff.startswith(b"--- a.tnx\n+++ a.tnx\n@@ -1,12 +1,12 @@\n"), diff)
        self.assertIn(b"-   loop inner (2 TIMES)\n-fire \".\"  \n", diff)
        self.assertIn(b"\n+    LOOP inner (2 TIMES)\n+        FIRE \".\"\n", diff)
        self.assertTrue(diff.endswith(b"+NUKE\n\\ No newline at end of file\n"), diff)
        self.assertEqual(self.read("a.tnx"), UNTIDY)
        if shutil.which("patch"):
            patched = subprocess.run(["patch", "-p0", "--quiet"], input=diff, cwd=self.folder)
            self.assertEqual(patched.returncode, 0)
            self.assertEqual(self.read("a.tnx"), TIDY)
        self.assertEqual(self.fmt("--diff", "a.tnx")[1], b"" if shutil.which("patch") else diff)

    def test_diff_hunks_keep_three_lines_of_context(self):
        lines = [b"FIRELN \"%d\"" % i for i in range(1, 21)] + [b"NUKE"]
        untidy = list(lines)
        untidy[1] = b"fireln \"2\""   # one hunk at the start,
        untidy[12] = b"fireln \"13\""  # and a second that the first's context does not reach
        untidy[15] = b"fireln \"16\""  # with a change joined to it
        self.script("a.tnx", b"\n".join(untidy) + b"\n")
        code, diff, _ = self.fmt("--check", "--diff", "a.tnx")
        self.assertEqual(code, 1)
        hunks = [line for line in diff.split(b"\n") if line.startswith(b"@@")]
        self.assertEqual(hunks, [b"@@ -1,5 +1,5 @@", b"@@ -10,10 +10,10 @@"])
        self.assertIn(b' FIRELN "12"\n-fireln "13"\n+FIRELN "13"\n FIRELN "14"\n', diff)

    def test_standard_input_to_standard_output(self):
        self.assertEqual(self.fmt("-", stdin=UNTIDY), (0, TIDY, ""))
        self.assertEqual(self.fmt("-", stdin=TIDY), (0, TIDY, ""))
        self.assertEqual(self.fmt("--check", "-", stdin=UNTIDY),
                         (1, b"", "tarnix-fmt: would reformat <stdin>\n"))
        code, diff, _ = self.fmt("--diff", "-", stdin=UNTIDY)
        self.assertTrue(diff.startswith(b"--- <stdin>\n+++ <stdin>\n"), diff)
        # After "--" a "-" is a file's name.
        self.script("-", b"nuke\n")
        self.assertEqual(self.fmt("--", "-"), (0, b"", ""))
        self.assertEqual(self.read("-"), b"NUKE\n")

    def test_bytes_that_are_no_layout_pass_unchanged(self):
        cases = [
            (b"fireln \"a\0b\"\r\nnuke\r\n", b"FIRELN \"a\0b\"\r\nnuke\r\n"),
            (b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0"),
            (b"FIRELN\t\"a\"\nnuke\n", b"FIRELN\t\"a\"\nnuke\n"),
        ]
        for written, formatted in cases:
            with self.subTest(written=written):
                self.assertEqual(self.fmt("-", stdin=written), (0, formatted, ""))

    def test_a_symbolic_link_stays_and_its_file_is_rewritten(self):
        os.mkdir(self.path("real"))
        self.script("real/a.tnx", UNTIDY, 0o600)
        os.symlink("real/a.tnx", self.path("link.tnx"))
        self.assertEqual(self.fmt("link.tnx"), (0, b"", ""))
        self.assertTrue(os.path.islink(self.path("link.tnx")))
        self.assertEqual(os.readlink(self.path("link.tnx")), "real/a.tnx")
        self.assertEqual(self.read("real/a.tnx"), TIDY)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("real/a.tnx")).st_mode), 0o600)
        self.assertEqual(sorted(os.listdir(self.path("real"))), ["a.tnx"])

    def test_a_file_that_cannot_be_read_or_written_is_named_and_the_rest_formatted(self):
        self.script("a.tnx", UNTIDY)
        os.mkdir(self.path("folder.tnx"))
        code, out, err = self.fmt("missing.tnx", "folder.tnx", "a.tnx")
        self.assertEqual((code, out), (1, b""))
        self.assertEqual(err, "tarnix-fmt: cannot read missing.tnx: No such file or directory\n"
                              "tarnix-fmt: cannot read folder.tnx: Is a directory\n")
        self.assertEqual(self.read("a.tnx"), TIDY)

        # Permissions bind only another user than root: as root, run as nobody.
        user = None
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.skipTest("running as root without setpriv to drop to another user")
            user = "65534"
        self.script("secret.tnx", UNTIDY, 0o600)
        self.script("theirs.tnx", UNTIDY, 0o644)
        if user is None:
            os.chmod(self.path("secret.tnx"), 0)
            os.chmod(self.folder, 0o555)
            self.addCleanup(os.chmod, self.folder, 0o755)
        code, out, err = self.fmt("secret.tnx", "theirs.tnx", user=user)
        self.assertEqual((code, out), (1, b""))
        self.assertEqual(err, "tarnix-fmt: cannot read secret.tnx: Permission denied\n"
                              "tarnix-fmt: cannot write theirs.tnx: Permission denied\n")
        self.assertEqual(self.read("theirs.tnx"), UNTIDY)
        self.assertEqual(self.fmt("--check", "theirs.tnx", user=user)[0], 1)

    def test_usage_errors(self):
        for arguments in ([], ["--check"], ["--diff", "--check"], ["--frobnicate", "a.tnx"],
                          ["-x"]):
            with self.subTest(arguments=arguments):
                code, out, err = self.fmt(*arguments)
                self.assertEqual((code, out), (2, b""))
                self.assertTrue(err.startswith("tarnix-fmt: "), err)
                self.assertIn("usage: tarnix-fmt [--check] [--diff] FILE...", err)
        code, out, _ = self.fmt("--version")
        self.assertRegex(out.decode(), r"^tarnix-fmt \d+\.\d+\.\d+\n$")
        code, out, _ = self.fmt("--help")
        self.assertEqual(code, 0)
        self.assertIn(b"--check", out)
        # A path is shown with its control characters escaped.
        code, _, err = self.fmt("new\nline.tnx")
        self.assertEqual(err, "tarnix-fmt: cannot read new\\nline.tnx: No such file or directory\n")

    def test_a_failed_write_to_standard_output_says_so(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        with open("/dev/full", "wb") as full:
            done = subprocess.run([FORMATTER, "-"], input=UNTIDY, stdout=full,
                                  stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, b"tarnix-fmt: write error: No space left on device\n")


if __name__ == "__main__":
    FORMATTER = os.path.abspath(sys.argv.pop(1))
    TARNIX = os.path.abspath(sys.argv.pop(1))
    unittest.main()
