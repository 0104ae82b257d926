#!/usr/bin/env python3
"""Runs tarnix-check as a user would: its lines, its JSON, its exit statuses and its
usage errors.

    checker_test.py TARNIX_CHECK GUIDE EXAMPLES_DIR
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

CHECKER = None
GUIDE = None
EXAMPLES = None


def check(*arguments, cwd=None, stdin=b"", stdout=subprocess.PIPE):
    done = subprocess.run([CHECKER, *arguments], input=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, cwd=cwd, timeout=60)
    out = done.stdout.decode("utf-8", "replace") if done.stdout is not None else ""
    return done.returncode, out, done.stderr.decode()


class Scripts(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def script(self, name, text):
        with open(os.path.join(self.folder.name, name), "wb") as f:
            f.write(text.encode() if isinstance(text, str) else text)
        return name

    def run_here(self, *arguments, **given):
        return check(*arguments, cwd=self.folder.name, **given)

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
        # A path with a newline and a tab, a binary file's NUL and escape bytes, and a C1
        # control in UTF-8: each escaped, and no control byte reaches the terminal.
        binary = self.script("bin\n\tary.tnx", b"NU\x00KE\x1b[2J\x7f\xc2\x9b\n")
        done = subprocess.run([CHECKER, binary], capture_output=True, cwd=self.folder.name,
                              timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout.split(b"\n")[0],
                         b"bin\\n\\tary.tnx:1:1: error: Illegal Command NU\\x00KE\\x1B[2J\\x7F"
                         b"\\xC2\\x9B [parse-error]")
        self.assertIsNone(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]", done.stdout),
                          done.stdout)
        self.assertTrue(all(line.endswith(b"]") for line in done.stdout.splitlines()))
        # The JSON keeps them, as JSON escapes them.
        code, out, _ = self.run_here("--format=json", binary)
        finding = json.loads(out)["findings"][0]
        self.assertEqual(finding["file"], "bin\n\tary.tnx")
        self.assertIn("NU\x00KE\x1b", finding["message"])

    def test_standard_input_and_a_file_called_dash(self):
        dash = self.script("-", "NUKE\n")
        script = b'SIMPLE n\nFIRELN m\nNUKE\n'
        expected = "<stdin>:2:1: error: TEXT must be surrounded by \"'s [parse-error]\n"
        code, out, err = self.run_here("-", stdin=script)
        self.assertEqual((code, err), (1, ""))
        self.assertEqual(out.splitlines()[0] + "\n", expected)
        code, out, _ = self.run_here("--format=json", "-", stdin=script)
        self.assertEqual({f["file"] for f in json.loads(out)["findings"]}, {"<stdin>"})
        code, out, _ = self.run_here("--format=sarif", "-", stdin=script)
        location = json.loads(out)["runs"][0]["results"][0]["locations"][0]["physicalLocation"]
        self.assertEqual(location["artifactLocation"], {"description": {"text": "<stdin>"}})
        # After "--", "-" is a file; standard input is not read then.
        self.assertEqual(self.run_here("--", dash, stdin=script), (0, "", ""))
        self.assertEqual(self.run_here("./-", stdin=script), (0, "", ""))
        code, out, err = self.run_here("-", "-", stdin=script)
        self.assertEqual((code, out), (2, ""))
        self.assertIn("only once", err)

    def test_a_failed_write_says_so_and_gives_status_2(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        warned = self.script("warned.tnx", 'FORCE x = 5 # set x\nNUKE\n')
        for arguments in [[warned], ["--format=json", warned], ["--format=sarif", warned],
                          ["--help"], ["--version"]]:
            with self.subTest(arguments=arguments), open("/dev/full", "wb") as full:
                code, _, err = self.run_here(*arguments, stdout=full)
                self.assertEqual(code, 2)
                self.assertTrue(err.startswith("tarnix-check: write error: "), err)
                self.assertEqual(err.count("\n"), 1, err)

    def test_json(self):
        broken = self.script("b.tnx", "SIMPLE count\nFORCE Count = 1\nNUKE\n")
        code, out, _ = self.run_here("--format=json", broken)
        self.assertEqual(code, 1)
        findings = json.loads(out)["findings"]
        self.assertEqual([(f["severity"], f["name"]) for f in findings],
                         [("error", "parse-error"), ("note", "misspelt-name")])
        # An error carries the command line's own message too; other findings have none.
        self.assertEqual(findings[0]["message"], "Variable has not been declared")
        self.assertEqual(findings[0]["cliMessage"],
                         "Error: Variable has not been declared on line 2")
        self.assertNotIn("cliMessage", findings[1])
        # "--format json" is "--format=json".
        self.assertEqual(self.run_here("--format", "json", broken), (code, out, ""))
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

    def test_sarif_paths_inside_the_current_directory_are_relative_to_it(self):
        os.mkdir(os.path.join(self.folder.name, "sub"))
        os.mkdir(os.path.join(self.folder.name, "work"))
        self.script("sub/a:b.tnx", "LABEL nowhere\nNUKE\n")
        self.script("out.tnx", "LABEL nowhere\nNUKE\n")
        work = os.path.join(self.folder.name, "work")
        os.symlink("../sub", os.path.join(work, "sub"))
        outside = os.path.join(self.folder.name, "out.tnx")
        cases = [
            ("sub/a:b.tnx", {"uri": "sub/a%3Ab.tnx", "uriBaseId": "%SRCROOT%"}),
            ("./sub/../sub/a:b.tnx", {"uri": "sub/a%3Ab.tnx", "uriBaseId": "%SRCROOT%"}),
            # Absolute, through a link inside the current directory.
            (os.path.join(work, "sub", "a:b.tnx"), {"uri": "sub/a%3Ab.tnx", "uriBaseId": "%SRCROOT%"}),
            ("../out.tnx", {"uri": "file://" + urllib.parse.quote(outside)}),
            (outside, {"uri": "file://" + urllib.parse.quote(outside)}),
        ]
        code, out, _ = check("--format=sarif", *[path for path, _ in cases], cwd=work)
        self.assertEqual(code, 0, out)
        run = json.loads(out)["runs"][0]
        self.assertEqual(run["originalUriBaseIds"],
                         {"%SRCROOT%": {"uri": "file://" + urllib.parse.quote(work) + "/"}})
        locations = [r["locations"][0]["physicalLocation"]["artifactLocation"]
                     for r in run["results"]]
        self.assertEqual(locations, [location for _, location in cases])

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
            (["--format"], 2),
            (["--format", "xml", "a.tnx"], 2),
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
        # An error kind cannot be left out, and the message says so rather than that
        # no such kind exists.
        for name in ["parse-error", "unreadable-file"]:
            _, _, err = self.run_here("--disable", name, "a.tnx")
            self.assertIn(name + " is an error, and errors cannot be left out", err)


if __name__ == "__main__":
    CHECKER = os.path.abspath(sys.argv.pop(1))
    GUIDE = sys.argv.pop(1)
    EXAMPLES = sys.argv.pop(1)
    unittest.main()
