#!/usr/bin/env python3
"""Runs tarnix-check as a user would: its lines, its JSON, its exit statuses and its
usage errors.

    checker_test.py TARNIX_CHECK GUIDE EXAMPLES_DIR
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None
GUIDE = None
EXAMPLES = None


def check(*arguments, cwd=None):
    done = subprocess.run([CHECKER, *arguments], capture_output=True, cwd=cwd, timeout=60)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode()


class Scripts(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def script(self, name, text):
        with open(os.path.join(self.folder.name, name), "wb") as f:
            f.write(text.encode() if isinstance(text, str) else text)
        return name

    def run_here(self, *arguments):
        return check(*arguments, cwd=self.folder.name)

    def test_lines_and_exit_statuses(self):
        clean = self.script("clean.tnx", 'FIRELN "hi"\nNUKE\n')
        warned = self.script("warned.tnx", 'FIRELN "hi"\nFORCE x = 5 # set x\nNUKE\n')
        broken = self.script("broken.tnx", 'SIMPLE oop\nFIRELN oops\nNUKE\n')
        glued = self.script("glued.tnx", '  FIRE"hi"\nNUKE\n')
        cases = [
            ([clean], 0, ""),
            ([warned], 0,
             'warned.tnx:2:1: warning: this line is dropped because it holds "#", command '
             'and all: put the comment on a line of its own [dropped-command]\n'),
            (["--warnings-as-errors", warned], 1, None),
            (["--disable", "dropped-command", "--warnings-as-errors", warned], 0, ""),
            (["--disable=dropped-command", warned], 0, ""),
            ([broken], 1,
             "broken.tnx:2:1: error: TEXT must be surrounded by \"'s [parse-error]\n"
             "broken.tnx:2:8: note: an unquoted text must be a declared name, and 'oops' is "
             "none: did you mean 'oop'? [unquoted-name]\n"),
            ([glued], 1,
             "glued.tnx:1:3: error: Illegal Command FIRE\"HI\" [parse-error]\n"
             "glued.tnx:1:3: note: a command word needs a space after it: did you mean "
             "'FIRE \"hi\"'? [glued-command-word]\n"),
            # Every file is checked, in order, and any error makes the status 1.
            ([clean, broken, warned], 1, None),
        ]
        for arguments, status, lines in cases:
            with self.subTest(arguments=arguments):
                code, out, err = self.run_here(*arguments)
                self.assertEqual(code, status, out + err)
                if lines is not None:
                    self.assertEqual(out, lines)
                self.assertEqual(err, "")

    def test_a_file_that_cannot_be_read_is_a_finding(self):
        clean = self.script("clean.tnx", "NUKE\n")
        os.mkdir(os.path.join(self.folder.name, "folder.tnx"))
        code, out, err = self.run_here("missing.tnx", "folder.tnx", clean)
        self.assertEqual(code, 1, err)
        self.assertEqual(out,
                         "missing.tnx:1:1: error: Cannot open file: missing.tnx [unreadable-file]\n"
                         "folder.tnx:1:1: error: Cannot open file: folder.tnx [unreadable-file]\n")

    def test_a_line_of_the_output_per_finding_whatever_the_bytes(self):
        carriage = self.script("cr.tnx", b"NUKE\r\n")
        code, out, _ = self.run_here(carriage)
        self.assertEqual(code, 1)
        lines = out.splitlines()
        self.assertTrue(lines[0].startswith("cr.tnx:1:1: error: Illegal Command NUKE\\r [parse-error]"),
                        out)
        self.assertEqual([line.rsplit(" ", 1)[1] for line in lines],
                         ["[parse-error]", "[carriage-return]", "[crlf-line-ends]"])

    def test_json(self):
        broken = self.script("b.tnx", "SIMPLE count\nFORCE Count = 1\nNUKE\n")
        code, out, _ = self.run_here("--format=json", broken)
        self.assertEqual(code, 1)
        findings = json.loads(out)["findings"]
        self.assertEqual([(f["severity"], f["name"]) for f in findings],
                         [("error", "parse-error"), ("note", "misspelt-name")])
        note = findings[1]
        self.assertEqual(note["file"], "b.tnx")
        self.assertEqual((note["start"], note["end"]),
                         ({"line": 2, "column": 7}, {"line": 2, "column": 12}))
        self.assertEqual(note["related"]["start"], {"line": 1, "column": 8})
        self.assertEqual(note["fix"]["title"], "Change to 'count'")
        self.assertEqual(note["fix"]["edits"],
                         [{"start": {"line": 2, "column": 7}, "end": {"line": 2, "column": 12},
                           "replacement": "count"}])
        # Bytes that are not UTF-8 are replaced, never a failure.
        odd = self.script("odd.tnx", b"\xff\nNUKE\n")
        code, out, _ = self.run_here("--format=json", odd)
        self.assertEqual(code, 1)
        self.assertIn("\ufffd", json.loads(out)["findings"][0]["message"])

    def test_sarif_holds_one_run_with_its_rules(self):
        warned = self.script("w x.tnx", "LABEL nowhere\nNUKE\n")
        code, out, _ = self.run_here("--format=sarif", warned)
        self.assertEqual(code, 0)
        report = json.loads(out)
        self.assertEqual(report["version"], "2.1.0")
        self.assertEqual(len(report["runs"]), 1)
        run = report["runs"][0]
        rules = run["tool"]["driver"]["rules"]
        self.assertIn("unused-label", [rule["id"] for rule in rules])
        self.assertTrue(all(rule["help"]["text"] for rule in rules))
        result = run["results"][0]
        self.assertEqual(rules[result["ruleIndex"]]["id"], result["ruleId"])
        location = result["locations"][0]["physicalLocation"]
        self.assertEqual(location["artifactLocation"]["uri"], "w%20x.tnx")
        self.assertEqual(location["region"]["startLine"], 1)

    def test_the_examples_show_only_the_traps_they_are_about(self):
        # Each example that shows a trap on purpose, and what it shows; the rest show
        # nothing.
        about = {
            "error.tnx": ["parse-error"],
            "labels.tnx": ["unreached-line", "unreached-line"],
            "loops.tnx": ["value-fixed-in-loop"],
            "run_error.tnx": ["run-error", "unreached-line"],
            "shared_counter.tnx": ["loop-count-replaced"],
            "text.tnx": ["dropped-command"],
        }
        examples = sorted(name for name in os.listdir(EXAMPLES) if name.endswith(".tnx"))
        self.assertGreater(len(examples), len(about))
        _, out, _ = check("--format=json", *examples, cwd=EXAMPLES)
        shown = {name: [] for name in examples}
        for finding in json.loads(out)["findings"]:
            shown[finding["file"]].append(finding["name"])
        self.assertEqual(shown, {name: about.get(name, []) for name in examples})

    def test_the_guide_describes_every_kind(self):
        clean = self.script("clean.tnx", "NUKE\n")
        _, out, _ = self.run_here("--format=sarif", clean)
        names = [rule["id"] for rule in json.loads(out)["runs"][0]["tool"]["driver"]["rules"]]
        with open(GUIDE, encoding="utf-8") as f:
            guide = f.read()
        for name in names:
            self.assertIn("`" + name + "`", guide)

    def test_usage(self):
        for arguments, status in [
            (["--help"], 0),
            (["--version"], 0),
            ([], 2),
            (["--format=xml", "a.tnx"], 2),
            (["--disable", "no-such-warning", "a.tnx"], 2),
            (["--disable", "parse-error", "a.tnx"], 2),
            (["--disable"], 2),
            (["--verbose", "a.tnx"], 2),
        ]:
            with self.subTest(arguments=arguments):
                code, out, err = self.run_here(*arguments)
                self.assertEqual(code, status)
                if status == 2:
                    self.assertEqual(out, "")
                    self.assertTrue(err.startswith("tarnix-check: "), err)
                    self.assertIn("usage: tarnix-check", err)
        code, out, _ = self.run_here("--version")
        self.assertRegex(out, r"^tarnix-check \d+\.\d+\.\d+\n$")
        code, out, _ = self.run_here("--help")
        self.assertIn("--warnings-as-errors", out)


if __name__ == "__main__":
    CHECKER = os.path.abspath(sys.argv.pop(1))
    GUIDE = sys.argv.pop(1)
    EXAMPLES = sys.argv.pop(1)
    unittest.main()
