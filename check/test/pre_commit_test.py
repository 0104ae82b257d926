#!/usr/bin/env python3
"""Runs the hooks of .pre-commit-hooks.yaml as a project that uses them would: with
Debian's pre-commit, offline, a clone of this repository as the hooks' repository, and
the built programs on PATH. Skips (status 77) without pre-commit or git, or outside a
git checkout.

    pre_commit_test.py SOURCE_DIR PROGRAM...
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
PROGRAMS = []

# One row per hook: its id, a script it passes, a script it fails, and what its output
# then shows.
HOOKS = [
    ("tarnix-check", 'FIRELN "hi"\nNUKE\n', "FIRELN hi\nNUKE\n",
     "bad.tnx:1:1: error: TEXT must be surrounded by \"'s [parse-error]"),
    ("tarnix-fmt", 'FIRELN "hi"\nNUKE\n', 'fireln "hi"\nNUKE\n',
     "tarnix-fmt: would reformat bad.tnx"),
]

IDENTITY = {"GIT_AUTHOR_NAME": "test", "GIT_AUTHOR_EMAIL": "test@example.invalid",
            "GIT_COMMITTER_NAME": "test", "GIT_COMMITTER_EMAIL": "test@example.invalid"}


def run(command, cwd, env, check=True):
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=120)
    if check and done.returncode != 0:
        raise AssertionError(f"{command} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done


class Hooks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = cls.folder.name
        cls.env = dict(os.environ, **IDENTITY, PRE_COMMIT_HOME=os.path.join(root, "cache"),
                       HOME=root, GIT_CONFIG_NOSYSTEM="1")
        directories = sorted({os.path.dirname(os.path.abspath(p)) for p in PROGRAMS})
        cls.env["PATH"] = os.pathsep.join(directories + [os.environ.get("PATH", "")])
        # The hooks' repository: a clone, with the checkout's own manifest committed in
        # it when that has changed since the last commit.
        cls.hooks = os.path.join(root, "tarnix")
        run(["git", "clone", "--quiet", SOURCE, cls.hooks], root, cls.env)
        shutil.copy(os.path.join(SOURCE, ".pre-commit-hooks.yaml"), cls.hooks)
        if run(["git", "status", "--porcelain"], cls.hooks, cls.env).stdout:
            run(["git", "add", ".pre-commit-hooks.yaml"], cls.hooks, cls.env)
            run(["git", "commit", "--quiet", "-m", "the manifest as checked out"], cls.hooks,
                cls.env)
        cls.revision = run(["git", "rev-parse", "HEAD"], cls.hooks, cls.env).stdout.strip()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def project(self, hook):
        """A fresh repository that takes `hook` from the clone."""
        project = tempfile.mkdtemp(dir=self.folder.name)
        run(["git", "init", "--quiet"], project, self.env)
        with open(os.path.join(project, ".pre-commit-config.yaml"), "w") as f:
            f.write(f"repos:\n  - repo: {self.hooks}\n    rev: {self.revision}\n"
                    f"    hooks:\n      - id: {hook}\n")
        run(["git", "add", ".pre-commit-config.yaml"], project, self.env)
        return project

    def write(self, project, name, text):
        with open(os.path.join(project, name), "w") as f:
            f.write(text)
        run(["git", "add", name], project, self.env)

    def test_each_hook_passes_a_good_script_and_fails_a_bad_one(self):
        for hook, good, bad, shown in HOOKS:
            with self.subTest(hook=hook):
                project = self.project(hook)
                self.write(project, "good.tnx", good)
                self.write(project, "bad.tnx", bad)
                self.write(project, "notes.txt", bad)  # not a script: not given to the hook
                passed = run(["pre-commit", "run", "--files", "good.tnx", "notes.txt"],
                             project, self.env, check=False)
                self.assertEqual(passed.returncode, 0, passed.stdout + passed.stderr)
                failed = run(["pre-commit", "run", "--all-files"], project, self.env,
                             check=False)
                self.assertEqual(failed.returncode, 1, failed.stdout + failed.stderr)
                self.assertIn(shown, failed.stdout)
                self.assertNotIn("notes.txt", failed.stdout)

    def test_a_commit_with_a_broken_script_is_refused(self):
        hook, good, bad, _ = HOOKS[0]
        project = self.project(hook)
        run(["pre-commit", "install"], project, self.env)
        self.write(project, "script.tnx", bad)
        refused = run(["git", "commit", "-m", "broken"], project, self.env, check=False)
        self.assertNotEqual(refused.returncode, 0, refused.stdout + refused.stderr)
        self.write(project, "script.tnx", good)
        run(["git", "commit", "--quiet", "-m", "mended"], project, self.env)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(1))
    PROGRAMS = sys.argv[1:]
    del sys.argv[1:]
    missing = [tool for tool in ("pre-commit", "git") if not shutil.which(tool)]
    if missing:
        print(f"skipped: {' and '.join(missing)} not installed", file=sys.stderr)
        sys.exit(77)
    inside = subprocess.run(["git", "-C", SOURCE, "rev-parse", "--is-inside-work-tree"],
                            capture_output=True, text=True)
    if inside.stdout.strip() != "true":
        print(f"skipped: {SOURCE} is not a git checkout", file=sys.stderr)
        sys.exit(77)
    unittest.main()
