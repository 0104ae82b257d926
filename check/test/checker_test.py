#!/usr/bin/env python3
"""Runs tarnix-check as a user would: its lines, its JSON, its exit statuses and its
usage errors.

    checker_test.py TARNIX_CHECK GUIDE EXAMPLES_DIR SANITIZED

SANITIZED is 1 for a build with sanitizers, which cannot run under an address-space
limit.
"""

import json
import os
import re
import resource
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

CHECKER = None
GUIDE = None
EXAMPLES = None
SANITIZED = False

# What tarnix-check says of "noted.tnx", a file that has one finding.
UNUSED_LABEL = "noted.tnx:1:7: note: no TELEPORT jumps to the LABEL 'nowhere' [unused-label]\n"


def check(*arguments, cwd=None, stdin=b"", stdout=subprocess.PIPE, timeout=60, preexec_fn=None):
    done = subprocess.run([CHECKER, *arguments], input=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, cwd=cwd, timeout=timeout, preexec_fn=preexec_fn)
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
            # After "--" every argument is a file, also one that looks like an option.
            (["--", self.script("--version", "BOGUS\nNUKE\n"), "-"], 1,
             "--version:1:1: error: Illegal Command BOGUS [parse-error]\n"
             "-:1:1: error: Cannot open file: - [unreadable-file]\n"),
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
        # Columns count code points: "LOOP été " is 9 of them and 11 bytes.
        accents = self.script("accents.tnx", "LOOP été (2 TIMES)x\nENDLOOP été\nNUKE\n")
        _, out, _ = self.run_here("--format=sarif", accents)
        region = json.loads(out)["runs"][0]["results"][0]["locations"][0]["physicalLocation"][
            "region"]
        self.assertEqual((region["startLine"], region["startColumn"], region["endLine"],
                          region["endColumn"]), (1, 10, 1, 20))

    def test_each_finding_names_its_kind_and_place(self):
        # A script, and each finding on it: its name, its start and end as LINE:COLUMN
        # in bytes, and a part of its message where the message names the fault.
        cases = [
            ("LOOP a (3 TIMES)x\nENDLOOP a\nNUKE\n",
             [("loop-head-shape", "1:8-1:18", "here they are '(' and 'x'")]),
            ("LOOP b (2 times)\nENDLOOP b\nNUKE\n", []),  # TIMES in any letter case
            # A run error covers its whole command, and a variable nothing reads is still
            # unused after it.
            ("SIMPLE x\nTELEPORT nowhere\nNUKE\n",
             [("run-error", "2:1-2:17"), ("unused-variable", "1:8-1:9")]),
            ("SIMPLE x\nFORCE x = 1\nNUKE\n", [("unused-variable", "1:8-1:9")]),
            # In a CR LF file the spans of an error and a dropped line end before the CR.
            (b"PRINT x\r\nNUKE\r\n",
             [("parse-error", "1:1-1:8"), ("carriage-return", "1:8-1:9"),
              ("crlf-line-ends", "1:8-1:9")]),
            (b'FIRE "a" # note\r\nNUKE\r\n',
             [("parse-error", "2:1-2:5"), ("language-line", "2:1-2:5"),
              ("carriage-return", "2:5-2:6"), ("dropped-command", "1:1-1:16"),
              ("crlf-line-ends", "1:16-1:17")]),
            ('FIRELN "a" # c   \nNUKE\n', [("dropped-command", "1:1-1:15")]),
            # Each form of an exponent whose sign ENGAGE takes for its operator.
            ("SIMPLE x\nENGAGE x = 1e+5 + 1\nNUKE\n",
             [("parse-error", "2:1-2:20"), ("exponent-sign", "2:14-2:15")]),
            ("SIMPLE x\nENGAGE x = 1E-5 - 1\nNUKE\n",
             [("parse-error", "2:1-2:20"), ("exponent-sign", "2:14-2:15")]),
            ("SIMPLE x\nENGAGE x = 1.e-5 - 1\nNUKE\n",
             [("parse-error", "2:1-2:21"), ("exponent-sign", "2:15-2:16")]),
        ]
        for script, expected in cases:
            with self.subTest(script=script):
                _, out, _ = self.run_here("--format=json", self.script("s.tnx", script))
                findings = json.loads(out)["findings"]
                place = "{0[line]}:{0[column]}-{1[line]}:{1[column]}"
                self.assertEqual([(f["name"], place.format(f["start"], f["end"]))
                                  for f in findings], [each[:2] for each in expected])
                for finding, each in zip(findings, expected):
                    if len(each) > 2:
                        self.assertIn(each[2], finding["message"])

    def test_a_file_too_large_to_check_is_a_finding_and_the_next_file_is_checked(self):
        if SANITIZED:
            self.skipTest("a build with sanitizers cannot run under an address-space limit")
        noted = self.script("noted.tnx", "LABEL nowhere\nNUKE\n")
        limit = 32 << 20
        large = self.script("large.tnx", 'FIRELN "' + "x" * (2 * limit) + '"\nNUKE\n')

        def limit_address_space():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        code, out, _ = check(large, noted, cwd=self.folder.name, preexec_fn=limit_address_space)
        self.assertEqual(code, 1)
        self.assertEqual(out, "large.tnx:1:1: error: Cannot check file: large.tnx "
                              "(std::bad_alloc) [unreadable-file]\n" + UNUSED_LABEL)

    def test_a_file_over_4_gib_is_refused_and_the_next_file_is_checked(self):
        noted = self.script("noted.tnx", "LABEL nowhere\nNUKE\n")
        path = os.path.join(self.folder.name, "huge.tnx")
        try:
            # A sparse file: it takes no room on disk, but reading it takes 4 GiB of memory.
            with open(path, "wb") as huge:
                huge.truncate((4 << 30) + 1)
        except OSError as error:
            self.skipTest(f"the file system cannot hold a file over 4 GiB: {error}")
        with open("/proc/meminfo") as meminfo:
            available = next(int(line.split()[1]) << 10 for line in meminfo
                             if line.startswith("MemAvailable:"))
        if available < (6 << 30):
            self.skipTest("reading a file over 4 GiB needs 6 GiB of free memory")
        code, out, _ = check("huge.tnx", noted, cwd=self.folder.name, timeout=600)
        self.assertEqual(code, 1)
        self.assertEqual(out, "huge.tnx:1:1: error: Cannot check file: huge.tnx (script larger "
                              "than 4 GiB) [unreadable-file]\n" + UNUSED_LABEL)

    def test_sarif_columns_count_code_points_as_a_viewer_decodes_the_bytes(self):
        # C0 80 is two replacement characters, as a browser decodes it; é is one.
        name = b"n\xc0\x80\xc3\xa9"
        odd = self.script("odd.tnx", b"SIMPLE " + name + b"count\nFORCE " + name + b"Count = 1\nNUKE\n")
        _, out, _ = self.run_here("--format=sarif", odd)
        results = json.loads(out)["runs"][0]["results"]
        region = next(result for result in results if result["ruleId"] == "misspelt-name")[
            "locations"][0]["physicalLocation"]["region"]
        self.assertEqual((region["startColumn"], region["endColumn"]), (7, 7 + 4 + len("Count")))
        # The lines and JSON count bytes.
        _, out, _ = self.run_here("--format=json", odd)
        note = json.loads(out)["findings"][1]
        self.assertEqual((note["start"]["column"], note["end"]["column"]), (7, 7 + 5 + len("Count")))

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
            "error.tnx": ["parse-error", "language-line"],
            "labels.tnx": ["unreached-line", "unreached-line"],
            "loops.tnx": ["computed-once-in-loop", "value-fixed-in-loop"],
            "run_error.tnx": ["run-error", "language-line", "unreached-line"],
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

    def test_explain(self):
        # Every finding the SARIF rules name has its explanation; the reference holds them.
        clean = self.script("clean.tnx", "NUKE\n")
        _, out, _ = self.run_here("--format=sarif", clean)
        names = [rule["id"] for rule in json.loads(out)["runs"][0]["tool"]["driver"]["rules"]]
        with open(os.path.join(os.path.dirname(GUIDE), "warnings.md"), encoding="utf-8") as f:
            reference = f.read()
        for name in names:
            for arguments in (["--explain", name], ["--explain=" + name]):
                with self.subTest(arguments=arguments):
                    code, out, err = self.run_here(*arguments)
                    self.assertEqual((code, err), (0, ""))
                    self.assertTrue(out.startswith("## " + name + "\n"), out)
                    self.assertIn(out, reference)
        for arguments in (["--explain", "no-such-finding"], ["--explain"]):
            with self.subTest(arguments=arguments):
                code, out, err = self.run_here(*arguments)
                self.assertEqual((code, out), (2, ""))
                self.assertIn("usage: tarnix-check", err)


if __name__ == "__main__":
    CHECKER = os.path.abspath(sys.argv.pop(1))
    GUIDE = sys.argv.pop(1)
    EXAMPLES = sys.argv.pop(1)
    SANITIZED = sys.argv.pop(1) == "1"
    unittest.main()
