#!/usr/bin/env python3
"""Run the complete examples of the language guide and compare what they print.

    guide_examples_test.py TARNIX GUIDE

Every fenced block of the guide carries an info string:

    tarnix            a complete script, followed (prose may stand between) by
    output            what the script prints between the banner and the closing dashes,
    stderr            and, for a script that fails, its report on standard error;
    tarnix fragment   part of a script, which is not run; its first line is a
                      "# fragment" comment that tells the reader so;
    text, sh          anything else: usage, shell commands, output shown alone.

A complete script runs in a fresh folder under the name that its stderr block
reports ("reading script NAME"), or example.tnx. It passes when standard output
is the banner, the output block and (when no stderr block follows) the closing
dashes, standard error is the stderr block, and the exit status is 1 exactly
when a stderr block follows. Every complete script must be followed by an output
or a stderr block, so that the guide says what each of them prints.
"""

import re
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

DASHES = "-" * 30 + "\n"
KNOWN_INFO = {"tarnix", "tarnix fragment", "output", "stderr", "text", "sh"}
FRAGMENT_MARK = "# fragment"
TIMEOUT_SECONDS = 60


@dataclass
class Block:
    info: str
    line: int  # of the opening fence in the guide
    text: str


@dataclass
class Example:
    script: Block
    output: Block | None = None
    stderr: Block | None = None
    problems: list[str] = field(default_factory=list)


def fenced_blocks(guide_text):
    """Yield every fenced block; a fence may be indented, as inside a list item."""
    lines = guide_text.splitlines()
    index = 0
    while index < len(lines):
        opening = re.match(r"^( *)```(.*)$", lines[index])
        index += 1
        if not opening:
            continue
        indent, info, first = len(opening.group(1)), opening.group(2).strip(), index
        body = []
        while index < len(lines) and lines[index].strip() != "```":
            body.append(lines[index][indent:] if lines[index][:indent].isspace() else lines[index])
            index += 1
        if index == len(lines):
            raise ValueError(f"line {first}: the block is never closed")
        index += 1
        yield Block(info, first, "".join(line + "\n" for line in body))


def examples_of(blocks):
    """Pair each complete script with the output and stderr blocks after it."""
    examples, problems, current = [], [], None
    for block in blocks:
        where = f"line {block.line}"
        if block.info not in KNOWN_INFO:
            problems.append(f"{where}: unknown info string {block.info!r} on a code block")
        elif block.info == "tarnix fragment":
            if not block.text.startswith(FRAGMENT_MARK):
                problems.append(f"{where}: a fragment must begin with a {FRAGMENT_MARK!r} comment")
            current = None
        elif block.info == "tarnix":
            if block.text.startswith(FRAGMENT_MARK):
                problems.append(f"{where}: a block marked as a fragment must say so on its fence")
            current = Example(block)
            examples.append(current)
        elif block.info in ("output", "stderr"):
            if current is None or getattr(current, block.info) is not None or (
                block.info == "output" and current.stderr is not None
            ):
                problems.append(f"{where}: a {block.info} block belongs after a complete script")
            else:
                setattr(current, block.info, block)
        else:
            current = None
    for example in examples:
        if example.output is None and example.stderr is None:
            problems.append(
                f"line {example.script.line}: a complete script must be followed by what it prints"
            )
    return examples, problems


def script_name(example):
    if example.stderr is None:
        return "example.tnx"
    found = re.search(r"reading script (\S+)\n", example.stderr.text)
    return found.group(1) if found else "example.tnx"


def run(tarnix, example):
    """Return a list of differences between what the example prints and what the guide says."""
    name = script_name(example)
    expected_output = DASHES + f"running script {name}\n" + DASHES
    expected_output += example.output.text if example.output else ""
    expected_output += DASHES if example.stderr is None else ""
    expected_error = example.stderr.text if example.stderr else ""
    expected_status = 1 if example.stderr else 0
    with tempfile.TemporaryDirectory() as folder:
        Path(folder, name).write_text(example.script.text, encoding="utf-8")
        try:
            result = subprocess.run(
                [tarnix, name], cwd=folder, capture_output=True, timeout=TIMEOUT_SECONDS
            )
        except subprocess.TimeoutExpired:
            return [f"did not end within {TIMEOUT_SECONDS} s"]
    differences = []
    for stream, expected, actual in (
        ("standard output", expected_output, result.stdout.decode("utf-8", "replace")),
        ("standard error", expected_error, result.stderr.decode("utf-8", "replace")),
    ):
        if expected != actual:
            differences.append(f"{stream}: expected {expected!r}, got {actual!r}")
    if result.returncode != expected_status:
        differences.append(f"exit status: expected {expected_status}, got {result.returncode}")
    return differences


def main(arguments):
    if len(arguments) != 3:
        print("usage: guide_examples_test.py TARNIX GUIDE", file=sys.stderr)
        return 2
    tarnix, guide = str(Path(arguments[1]).resolve()), Path(arguments[2])
    examples, problems = examples_of(fenced_blocks(guide.read_text(encoding="utf-8")))
    for problem in problems:
        print(f"{guide}: {problem}")
    passed = failed = 0
    for example in examples:
        differences = run(tarnix, example)
        if differences:
            failed += 1
            print(f"FAIL {guide}: the example on line {example.script.line}")
            for difference in differences:
                print(f"    {difference}")
        else:
            passed += 1
            print(f"ok   {guide}: the example on line {example.script.line}")
    if not examples:
        print(f"{guide}: no complete example found")
    print(f"{passed} passed, {failed} failed")
    return 0 if examples and not failed and not problems else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
