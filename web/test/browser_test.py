#!/usr/bin/python3
"""The playground in headless Chromium, served from 127.0.0.1: an example runs and
prints what the CLI prints, an error is marked on its line and listed, a shared link
restores its script and typing keeps the link, output shows while a run goes on and
stays after Stop, and nothing is fetched from elsewhere. Screenshots of a wide and a
phone-width window are saved for a person to look at. Skips (status 77) when the site
was built without its page, which happens when npm cannot reach its registry.

Run with Debian's python3, selenium, chromium and chromium-driver:
    browser_test.py --site build-web/site --cli build/tarnix --screenshots DIR
"""

import argparse
import base64
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

ARGUMENTS = None


class EditorServer:
    """tarnix-lsp over its standard streams, enough to open documents and ask hovers."""

    def __init__(self, command):
        self.process = subprocess.Popen([command], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self.last_id = 0
        self.request("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
        self.notify("initialized", {})

    def send(self, message):
        body = json.dumps({"jsonrpc": "2.0", **message}).encode("utf-8")
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        length = None
        while (header := self.process.stdout.readline().strip()):
            name, _, value = header.partition(b":")
            if name.lower() == b"content-length":
                length = int(value)
        return json.loads(self.process.stdout.read(length))

    def notify(self, method, params):
        self.send({"method": method, "params": params})

    def request(self, method, params):
        self.last_id += 1
        self.send({"id": self.last_id, "method": method, "params": params})
        while True:
            message = self.receive()
            if message.get("id") == self.last_id and "method" not in message:
                return message.get("result")

    def close(self):
        self.request("shutdown", None)
        self.notify("exit", None)
        self.process.wait(10)


# [what, its text, contrast ratio] for each element under arguments[0] that shows text
# of its own, from the computed colours: the text's over its background, composed of the
# backgrounds behind it, with the opacity of the element and its ancestors. Disabled
# controls are left out, as the contrast rules leave them out.
CONTRAST = """
const channels = (colour) => {
  const numbers = colour.match(/[\\d.]+/g).map(Number);
  const scale = colour.startsWith('color(') ? 255 : 1;
  return [numbers[0] * scale, numbers[1] * scale, numbers[2] * scale, numbers[3] ?? 1];
};
const over = (top, bottom) => top.slice(0, 3).map((c, i) => c * top[3] + bottom[i] * (1 - top[3])).concat(1);
const background = (element) => {
  const layers = [];
  for (let at = element; at; at = at.parentElement) {
    const colour = channels(getComputedStyle(at).backgroundColor);
    if (colour[3] > 0) layers.push(colour);
    if (colour[3] >= 1) break;
  }
  return layers.reverse().reduce((below, layer) => over(layer, below), [255, 255, 255, 1]);
};
const luminance = (colour) => {
  const [r, g, b] = colour.slice(0, 3).map((c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const found = [];
for (const element of [arguments[0], ...arguments[0].querySelectorAll('*')]) {
  const ownText = [...element.childNodes].some((node) => node.nodeType === 3 && node.textContent.trim());
  if (!ownText || !element.getClientRects().length || element.closest(':disabled')) continue;
  const back = background(element);
  const colour = channels(getComputedStyle(element).color);
  for (let at = element; at; at = at.parentElement) colour[3] *= Number(getComputedStyle(at).opacity);
  const [light, dark] = [luminance(over(colour, back)), luminance(back)].sort((x, y) => y - x);
  found.push([element.className || element.tagName, element.textContent.slice(0, 40), (light + 0.05) / (dark + 0.05)]);
}
return found;
"""

# [what, how] for each element shown on the page that reaches past the window's edges or
# whose content does not fit in it; inside the editor's scroller and the output boxes,
# which scroll, only the scrollers themselves count, and they must not need to scroll
# sideways.
CLIPPED = """
const found = [];
const width = document.documentElement.clientWidth;
for (const element of document.body.querySelectorAll('*')) {
  if (element.closest('.cm-scroller, .stream') && !element.matches('.cm-scroller, .stream')) continue;
  const style = getComputedStyle(element);
  const box = element.getBoundingClientRect();
  if (style.visibility === 'hidden' || (box.width === 0 && box.height === 0)) continue;
  const name = element.id || element.className || element.tagName;
  if (box.left < -0.5 || box.right > width + 0.5) found.push([name, `from ${box.left} to ${box.right}`]);
  if (element.scrollWidth > element.clientWidth + 1) {
    found.push([name, `content ${element.scrollWidth} wide in ${element.clientWidth}`]);
  }
}
return found;
"""


def share_link(script) -> str:
    """The page's link to `script`, a text or its bytes."""
    data = script.encode("utf-8") if isinstance(script, str) else script
    return "index.html#s=" + base64.urlsafe_b64encode(data).decode("ascii").rstrip("=")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
    }

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        pass


class HidingHandler(QuietHandler):
    """Answers 404 for every path under `hidden`, as a site missing them would."""
    hidden = None

    def do_GET(self):  # noqa: N802 (the base class's name)
        if self.hidden and self.path.startswith(self.hidden):
            self.send_error(404)
            return
        super().do_GET()


def start_server(site: str, hidden: str = None) -> http.server.ThreadingHTTPServer:
    handler = functools.partial(type("Handler", (HidingHandler,), {"hidden": hidden}),
                                directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_browser(profile: str) -> webdriver.Chrome:
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,900",
                 f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class BrowserCase(unittest.TestCase):
    """A browser on the site, served with the paths under `hidden` missing."""
    hidden = None

    @classmethod
    def setUpClass(cls):
        cls.server = start_server(ARGUMENTS.site, cls.hidden)
        cls.origin = f"http://127.0.0.1:{cls.server.server_address[1]}/"
        cls.profile = tempfile.mkdtemp(prefix="tarnix-chromium-")
        cls.browser = start_browser(cls.profile)
        os.makedirs(ARGUMENTS.screenshots, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.profile, ignore_errors=True)


class PlaygroundTest(BrowserCase):
    # --- helpers ---

    def open(self, path="index.html"):
        self.browser.get(self.origin + path)
        self.wait_for_status()

    def by_id(self, name):
        return self.browser.find_element(By.ID, name)

    def text_of(self, name):
        return self.browser.execute_script(
            "return document.getElementById(arguments[0]).textContent", name)

    def wait_for_status(self, expected_prefix="exit status", seconds=20):
        WebDriverWait(self.browser, seconds).until(
            lambda _: self.text_of("status").startswith(expected_prefix))
        return self.text_of("status")

    def editor(self):
        return self.browser.find_element(By.CSS_SELECTOR, "#editor .cm-content")

    def set_script(self, script):
        # As a paste over everything would: one change that the page hears.
        self.editor().click()
        self.editor().send_keys(Keys.CONTROL, "a")
        self.browser.execute_script(
            "const data = new DataTransfer();"
            "data.setData('text/plain', arguments[0]);"
            "document.querySelector('#editor .cm-content').dispatchEvent("
            "  new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));",
            script)

    def editor_text(self):
        # The editor draws only the lines in view; these scripts fit. Notes are not text.
        return self.browser.execute_script(
            "return [...document.querySelectorAll('#editor .cm-line')].map(line => {"
            "  const text = line.cloneNode(true);"
            "  text.querySelectorAll('.line-info').forEach(note => note.remove());"
            "  return text.textContent;"
            "}).join('\\n')")

    def run_script(self, script):
        self.set_script(script)
        self.by_id("run").click()
        return self.wait_for_status()

    def wait_for_analysis(self):
        WebDriverWait(self.browser, 10).until(lambda _: self.browser.execute_script(
            "return document.getElementById('editor').dataset.analysis") == "current")

    def problems(self):
        self.wait_for_analysis()
        return [tuple(found) for found in self.browser.execute_script(
            "return [...document.querySelectorAll('#problems li')].map(item =>"
            "  [Number(item.dataset.line), item.dataset.severity, item.textContent])")]

    def cli(self, script_name, folder=None):
        folder = folder or os.path.join(ARGUMENTS.site, "examples")
        result = subprocess.run([ARGUMENTS.cli, script_name], cwd=folder,
                                capture_output=True, check=False)
        return (result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace"),
                result.returncode)

    def screenshot(self, name):
        path = os.path.join(ARGUMENTS.screenshots, name)
        self.assertTrue(self.browser.save_screenshot(path), path)

    # --- tests ---

    def test_examples_print_what_the_cli_prints(self):
        self.open()
        menu = Select(self.by_id("examples"))
        names = [option.get_attribute("value") for option in menu.options][1:]
        self.assertIn("hello.tnx", names)
        self.assertEqual(menu.first_selected_option.get_attribute("value"), "hello.tnx")
        run_milliseconds = 0.0
        for name in names:
            with self.subTest(example=name):
                menu.select_by_value(name)
                status = self.wait_for_status()
                stdout, stderr, returncode = self.cli(name)
                self.assertEqual(self.text_of("stdout"), stdout)
                self.assertEqual(self.text_of("stderr"), stderr)
                self.assertEqual(status, f"exit status {returncode}")
                # A reader sees the script and what it shows, not the suite's lines.
                self.assertNotIn("#out:", self.editor_text())
                self.assertNotEqual(self.text_of("example-description"), "")
                self.assertEqual(self.by_id("stderr-box").is_displayed(), stderr != "")
                run_milliseconds += float(self.text_of("timing").split()[0])
        print(f"\n{len(names)} examples ran in the page's module in {run_milliseconds:.1f} ms",
              file=sys.stderr)
        keywords = self.browser.find_elements(By.CSS_SELECTOR, "#editor .tx-keyword")
        self.assertGreater(len(keywords), 3, "the script is highlighted")

    def test_what_each_line_does_is_what_the_editor_server_says(self):
        """Each line's note holds what the editor server's hover says of the line's last
        command (a guarded one, where there is one) beyond its description."""
        self.open()
        server = EditorServer(ARGUMENTS.lsp)
        self.addCleanup(server.close)
        menu = Select(self.by_id("examples"))
        names = [option.get_attribute("value") for option in menu.options][1:]
        compared = 0
        for name in names:
            with self.subTest(example=name):
                menu.select_by_value(name)
                self.wait_for_analysis()
                notes = dict(self.browser.execute_script(
                    "return [...document.querySelectorAll('#editor .line-info')]"
                    ".map(note => [Number(note.dataset.line), note.textContent])"))
                with open(os.path.join(ARGUMENTS.site, "examples", name), encoding="utf-8") as file:
                    text = file.read()
                uri = f"file:///examples/{name}"
                server.notify("textDocument/didOpen", {"textDocument": {
                    "uri": uri, "languageId": "tarnix", "version": 1, "text": text}})
                for number, line in enumerate(text.split("\n"), start=1):
                    said = self.last_command_hover(server, uri, number, line)
                    note = notes.get(number, "")
                    outcome = note.split(" · ")[0] if not note.startswith(("runs ", "never ")) else ""
                    self.assertEqual(outcome, said, f"{name}:{number}: {line}")
                    compared += 1
                server.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        self.assertGreater(compared, 50)

    def test_lines_scrolled_into_view_get_their_notes(self):
        self.open()
        count = 3000
        self.set_script("".join(f'FIRELN "line {n}"\n' for n in range(1, count + 1)) + "NUKE\n")
        self.wait_for_analysis()
        self.editor().send_keys(Keys.CONTROL, Keys.END)
        note = '#editor .line-info[data-line="%d"]' % count
        WebDriverWait(self.browser, 10).until(
            lambda _: self.browser.find_elements(By.CSS_SELECTOR, note))
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, note).text,
                         f"Prints the line: line {count}")
        drawn = len(self.browser.find_elements(By.CSS_SELECTOR, "#editor .line-info"))
        self.assertLess(drawn, count / 2, "only the lines in view and near it are drawn")

    def test_a_long_printed_text_is_cut_in_its_note(self):
        self.open()
        self.set_script(f'TEXT t\nFORCE t = "{"é" * 5000}"\nFIRE t\nNUKE\n')
        self.wait_for_analysis()
        note = self.browser.find_element(By.CSS_SELECTOR, '#editor .line-info[data-line="3"]').text
        self.assertTrue(note.startswith("Prints: éé") and note.endswith("…"), note[:40])
        self.assertNotIn("\ufffd", note, "cut between characters")
        self.assertLess(len(note.encode("utf-8")), 220, "cut to about 200 bytes")

    def test_hover_shows_what_the_line_does(self):
        self.open()
        self.set_script('SIMPLE n\nFORCE n = 4\nCHECK (n > 3) FIRELN "big"\nNUKE\n')
        self.wait_for_analysis()
        cases = [
            # the word to hover over, on which line, and lines the hover shows
            ("FIRELN", 3, ["Prints the line: big"]),
            ("n", 2, ["SIMPLE n = 4 after this line"]),
        ]
        for word, line, expected in cases:
            with self.subTest(word=word):
                self.hover_over(word, line)
                shown = self.browser.execute_script(
                    "return document.querySelector('.cm-tooltip .hover-text').textContent")
                for text in expected:
                    self.assertIn(text, shown)
                self.move_away_from_tooltips()

    TOOLTIP_TEXT = ".cm-tooltip .hover-text, .cm-tooltip .finding-tooltip li"

    def hover_over(self, word, line):
        """Moves the mouse onto the highlighted `word` of file line `line`, and waits for
        a tooltip."""
        target = self.browser.execute_script(
            "const line = document.querySelectorAll('#editor .cm-line')[arguments[1] - 1];"
            "return [...line.querySelectorAll('span')].find(s => s.textContent === arguments[0]);",
            word, line)
        ActionChains(self.browser).move_to_element(target).perform()
        WebDriverWait(self.browser, 5).until(
            lambda _: self.browser.find_elements(By.CSS_SELECTOR, self.TOOLTIP_TEXT))

    def move_away_from_tooltips(self):
        ActionChains(self.browser).move_by_offset(0, 400).perform()
        WebDriverWait(self.browser, 5).until_not(
            lambda _: self.browser.find_elements(By.CSS_SELECTOR, self.TOOLTIP_TEXT))

    @staticmethod
    def last_command_hover(server, uri, number, line):
        """What the hover of the line's last command says after its description: the
        hovers at the starts of its words, from the right, until one is a command's."""
        starts = [column for column, c in enumerate(line)
                  if c != " " and (column == 0 or line[column - 1] in " ()")]
        for column in reversed(starts):
            found = server.request("textDocument/hover", {
                "textDocument": {"uri": uri}, "position": {"line": number - 1, "character": column}})
            if not found:
                continue
            said = found["contents"]["value"] if isinstance(found["contents"], dict) else found["contents"]
            if said.endswith(" after this line"):
                continue  # a variable's value, not the command's
            return " ".join(said.split("\n")[1:])
        return ""

    def test_ctrl_enter_runs_and_typing_runs(self):
        self.open()
        self.set_script('FIRELN "one"\nNUKE\n')
        self.editor().send_keys(Keys.CONTROL, Keys.ENTER)
        self.wait_for_status()
        self.assertIn("one\n", self.text_of("stdout"))
        self.editor().send_keys(Keys.CONTROL, Keys.HOME)
        self.editor().send_keys('FIRELN "typed"', Keys.ENTER)
        WebDriverWait(self.browser, 20).until(lambda _: "typed\n" in self.text_of("stdout"))
        self.assertEqual(self.wait_for_status(), "exit status 0")
        # The editor's own keys: Ctrl+/ comments the line out, and undo takes it back.
        self.editor().send_keys(Keys.CONTROL, Keys.HOME)
        self.editor().send_keys(Keys.CONTROL, "/")
        self.assertTrue(self.editor_text().startswith('# FIRELN "typed"'), self.editor_text())
        self.editor().send_keys(Keys.CONTROL, "z")
        self.assertTrue(self.editor_text().startswith('FIRELN "typed"'), self.editor_text())
        # Ctrl+F opens the search, which finds a word and moves to it.
        self.editor().send_keys(Keys.CONTROL, "f")
        field = self.browser.find_element(By.CSS_SELECTOR, "#editor .cm-search input[name=search]")
        field.send_keys("NUKE", Keys.ENTER)
        self.assertEqual(self.browser.execute_script(
            "return document.querySelector('#editor .cm-activeLine').textContent"), "NUKE")

    def test_errors_are_marked_on_their_file_line(self):
        self.open()
        cases = [
            # script, file line, what standard error names
            ("# a comment\n\nFIRELN \"ok\"\nFIRELN oops\nNUKE\n", 4, "on line 2]"),
            ("FIRE \"a\"\n# skipped\nTELEPORT nowhere\nNUKE\n", 3, "on line 2]"),
            ("SIMPLE x\nCHECK (x == 0) PRINT 1\nNUKE\n", 2, "Illegal Command"),
            ("FIRELN \"no end\"\n\n", 2, "No NUKE statement"),
        ]
        for index, (script, line, reported) in enumerate(cases):
            with self.subTest(script=script):
                self.assertEqual(self.run_script(script), "exit status 1")
                self.assertIn(reported, self.text_of("stderr"))
                self.assertTrue(self.by_id("stderr-box").is_displayed())
                errors = [(found_line, text) for found_line, severity, text in self.problems()
                          if severity == "error"]
                self.assertEqual([found_line for found_line, _ in errors], [line])
                # The list says it in the tools' form: the CLI's message without its
                # "Error: " and its " on line N".
                reported_message = re.search(r"\[(Error: )?(.*?)( on line \d+)?\] reading script",
                                             self.text_of("stderr"))[2]
                self.assertRegex(errors[0][1], rf"^Line {line}: error: "
                                 rf"{re.escape(reported_message)} \[(parse|run)-error\]$")
                # An empty line's error is a mark at its start.
                self.assertTrue(self.browser.find_elements(
                    By.CSS_SELECTOR, "#editor .finding-range.finding-error, #editor .finding-point.finding-error"),
                    "the error is underlined")
                if index == 0:
                    self.screenshot("error.png")
        # A click on a problem moves the cursor to its line.
        self.set_script('FIRELN "ok"\nFIRELN oops\nNUKE\n')
        self.assertEqual([found[:2] for found in self.problems()], [(2, "error")])
        self.browser.find_element(By.CSS_SELECTOR, "#problems li[data-severity=error]").click()
        self.assertEqual(self.browser.execute_script(
            "return document.querySelector('#editor .cm-activeLine').textContent"), "FIRELN oops")
        self.run_script('FIRELN "fixed"\nNUKE\n')
        self.assertEqual([p for p in self.problems() if p[1] == "error"], [])
        self.assertFalse(self.by_id("stderr-box").is_displayed(), "no error box on success")

    def test_a_warning_is_underlined_listed_and_can_be_hidden(self):
        self.open()
        self.browser.execute_script("localStorage.clear()")
        self.set_script('TELEPORT end\nFIRELN "jumped over"\nLABEL end\nNUKE\n')
        warnings = [found for found in self.problems() if found[1] == "warning"]
        self.assertEqual([(line, "[unreached-line]" in text) for line, _, text in warnings],
                         [(2, True)], warnings)
        self.assertTrue(self.browser.find_elements(By.CSS_SELECTOR, "#editor .finding-range.finding-warning"))
        note = self.browser.find_element(By.CSS_SELECTOR, '#editor .line-info[data-line="2"]')
        self.assertIn("never runs", note.text)
        self.screenshot("warning.png")
        self.browser.find_element(By.CSS_SELECTOR, "#problems li[data-severity=warning] button").click()
        self.assertEqual([found for found in self.problems() if found[1] == "warning"], [])
        self.assertFalse(self.browser.find_elements(By.CSS_SELECTOR, "#editor .finding-range.finding-warning"))
        # Hidden in this browser until shown again.
        self.open(share_link('TELEPORT end\nFIRE "x"\nLABEL end\nNUKE\n'))
        self.assertEqual([found for found in self.problems() if found[1] == "warning"], [])
        self.browser.find_element(By.CSS_SELECTOR, "#hidden-kinds button").click()
        self.assertEqual([found[:2] for found in self.problems() if found[1] == "warning"], [(2, "warning")])

    def test_a_shared_link_restores_its_script(self):
        script = 'TEXT greeting\nFORCE greeting = "Grüße, 世界"\nFIRELN greeting\nNUKE\n'
        self.open(share_link(script))
        self.assertEqual(self.editor_text(), script.rstrip("\n") + "\n")
        self.assertIn("Grüße, 世界\n", self.text_of("stdout"))
        self.assertIn("running script playground.tnx\n", self.text_of("stdout"))
        edited = script.replace("世界", "world")
        self.set_script(edited)
        WebDriverWait(self.browser, 5).until(
            lambda _: "index.html" + self.browser.execute_script("return location.hash")
            == share_link(edited))

    def test_typing_a_burst_leaves_the_right_link_and_copy_link_copies_it(self):
        self.open()
        self.set_script("")
        typed = 'FIRELN "' + "abcdefghij" * 99 + '"'  # 1,000 characters with the quotes
        self.assertEqual(len(typed) + 1, 1000)
        self.editor().send_keys(typed, Keys.ENTER)
        WebDriverWait(self.browser, 10).until(
            lambda _: "index.html" + self.browser.execute_script("return location.hash")
            == share_link(typed + "\n"))
        self.set_script('FIRELN "copied"\nNUKE\n')
        self.by_id("copy-link").click()
        WebDriverWait(self.browser, 5).until(lambda _: self.text_of("copy-note") != "")
        self.assertEqual("index.html" + self.browser.execute_script("return location.hash"),
                         share_link('FIRELN "copied"\nNUKE\n'))

    def test_a_link_runs_its_bytes_as_the_cli_does(self):
        # A CR and a byte that is not UTF-8: the editor cannot hold them, the run keeps them.
        script = b'FIRELN "a\rb"\nFIRELN "\xff\xfe"\nFIRE "x\x00y"\nNUKE\n'
        self.open(share_link(script))
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "playground.tnx"), "wb") as file:
                file.write(script)
            stdout, stderr, returncode = self.cli("playground.tnx", folder)
        self.assertEqual(self.text_of("stdout"), stdout)
        self.assertEqual(self.text_of("stderr"), stderr)
        self.assertEqual(self.text_of("status"), f"exit status {returncode}")

    def test_output_shows_while_a_run_goes_on_and_stays_after_stop(self):
        self.open()
        # Loops count at most 2147483647 times; eight of them run for minutes.
        endless = "SIMPLE n\n" + "".join(
            f"LOOP spin{i} (2147483647 TIMES)\nFIRELN \"pass {i}\"\nENDLOOP spin{i}\n"
            for i in range(8)) + "NUKE\n"
        self.set_script(endless)
        self.by_id("run").click()
        WebDriverWait(self.browser, 10).until(lambda _: "pass 0\npass 0\n" in self.text_of("stdout"))
        started = time.monotonic()
        self.browser.execute_script("return 1")
        self.assertLess(time.monotonic() - started, 1.0, "the page answers while it runs")
        # The status counts the time and the bytes as the run goes on, and the cut note
        # shows as soon as more than the page keeps has come.
        first = self.progress()
        WebDriverWait(self.browser, 10).until(lambda _: self.by_id("cut-note").is_displayed())
        note = self.text_of("cut-note")
        self.assertRegex(note, r"^Shown: the first 1 MiB of standard output \([\d.]+ [MG]iB so far\); "
                         r"the rest is cut\.$")
        WebDriverWait(self.browser, 5).until(lambda _: self.progress()[0] > first[0])
        self.assertGreater(self.progress()[1], max(first[1], 1 << 20))
        self.by_id("stop").click()
        self.assertRegex(self.wait_for_status("stopped", 5), r"^stopped, [\d.]+ [MG]iB printed$")
        self.assertRegex(self.text_of("cut-note"), r"of standard output's [\d.]+ [MG]iB; the rest was cut\.$")
        shown = self.text_of("stdout")
        self.assertTrue(shown.startswith("-" * 30 + "\nrunning script playground.tnx\n"), shown[:80])
        time.sleep(0.5)
        self.assertEqual(self.text_of("stdout"), shown, "what was printed stays after Stop")
        # A STUN shows what was printed before it, the time goes on while it waits, and
        # Stop ends the wait.
        self.set_script('FIRE "waiting"\nSTUN 600000\nNUKE\n')
        self.by_id("run").click()
        WebDriverWait(self.browser, 10).until(lambda _: "waiting" in self.text_of("stdout"))
        waiting = self.progress()
        time.sleep(0.6)
        self.assertGreater(self.progress()[0], waiting[0] + 0.3)
        banner = len("-" * 30 + "\nrunning script playground.tnx\n" + "-" * 30 + "\n")
        self.assertEqual(self.progress()[1], banner + len("waiting"))
        self.by_id("stop").click()
        self.wait_for_status("stopped", 5)
        self.assertIn("waiting", self.text_of("stdout"))
        self.assertEqual(self.run_script('FIRELN "after"\nNUKE\n'), "exit status 0")
        self.assertIn("after\n", self.text_of("stdout"))

    def progress(self):
        """The seconds and the bytes that the status of a running script shows."""
        found = re.fullmatch(r"running: (\d+\.\d) s, ([\d.]+) (bytes?|KiB|MiB|GiB) printed",
                             self.text_of("status"))
        self.assertTrue(found, self.text_of("status"))
        scale = {"byte": 1, "bytes": 1, "KiB": 1 << 10, "MiB": 1 << 20, "GiB": 1 << 30}
        return float(found[1]), float(found[2]) * scale[found[3]]

    def test_long_output_is_shown_in_part(self):
        self.open()
        line = "x" * 99
        self.run_script(f'LOOP many (30000 TIMES)\nFIRELN "{line}"\nENDLOOP many\nNUKE\n')
        self.assertEqual(len(self.text_of("stdout")), 1 << 20)
        dashes = "-" * 30 + "\n"
        banner_and_end = len(dashes + "running script playground.tnx\n" + dashes + dashes)
        printed = 30000 * 100 + banner_and_end
        self.assertEqual(self.text_of("cut-note"),
                         "Shown: the first 1 MiB of standard output's 2.9 MiB; the rest was cut.")
        self.assertEqual(self.by_id("cut-note").get_attribute("title"),
                         f"standard output: the first {1 << 20} of {printed} bytes")
        self.run_script('FIRELN "short"\nNUKE\n')
        self.assertEqual(self.text_of("cut-note"), "")

    def test_output_beyond_the_memory_of_a_page_is_counted_not_kept(self):
        self.open()
        # 1,000 bytes printed a million times: about 1 GB, more than the module could
        # hold at once.
        line = "y" * 999
        status = None
        self.set_script(f'LOOP many (1000000 TIMES)\nFIRELN "{line}"\nENDLOOP many\nNUKE\n')
        self.by_id("run").click()
        status = self.wait_for_status(seconds=120)
        self.assertEqual(status, "exit status 0")
        self.assertEqual(self.text_of("stderr"), "")
        self.assertIn(f"of {1000000 * 1000 + 3 * 31 + len('running script playground.tnx') + 1} bytes",
                      self.by_id("cut-note").get_attribute("title"))
        self.assertIn("of standard output's 954 MiB", self.text_of("cut-note"))

    def show_example(self, name):
        Select(self.by_id("examples")).select_by_value(name)
        self.wait_for_status()
        self.wait_for_analysis()

    def use_scheme(self, scheme):
        """Makes the page's prefers-color-scheme `scheme` until the test ends."""
        self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": scheme}]})
        self.addCleanup(self.browser.execute_cdp_cmd, "Emulation.setEmulatedMedia", {"features": []})

    def window_size(self, width, height):
        self.browser.set_window_size(width, height)
        self.addCleanup(self.browser.set_window_size, 1280, 900)

    def test_nothing_is_fetched_from_elsewhere_and_it_fits_a_phone(self):
        self.open()
        self.show_example("loops.tnx")
        self.screenshot("desktop.png")
        fetched = self.browser.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertTrue(fetched)
        for url in fetched:
            self.assertTrue(url.startswith(self.origin), url)
        self.window_size(390, 844)
        # Long lines with their notes, a warning with its Hide button, an error, and the
        # note that Copy link leaves.
        script = ('SIMPLE count_of_the_apples_in_the_basket\n'
                  'FORCE count_of_the_apples_in_the_basket = 1234567\n'
                  'TELEPORT end\nFIRELN "a text that is far longer than a phone is wide, jumped over"\n'
                  'LABEL end\nFIRELN count_of_the_apples_in_the_basket\nNUKE\n')
        for scheme, shown in (("light", script), ("dark", script + "FIRELN oops\n")):
            with self.subTest(scheme=scheme):
                self.use_scheme(scheme)
                self.open(share_link(shown))
                self.wait_for_analysis()
                self.by_id("copy-link").click()
                WebDriverWait(self.browser, 5).until(lambda _: self.text_of("copy-note") != "")
                self.assertEqual(self.browser.execute_script(CLIPPED), [])
                stdout_top = self.browser.execute_script(
                    "return document.getElementById('stdout').getBoundingClientRect().top")
                self.assertLess(stdout_top, 844, "the output starts within the first screen")
                self.screenshot(f"phone-{scheme}.png")

    def test_the_editor_grows_with_the_window(self):
        def editor_box():
            return self.browser.execute_script(
                "const box = document.getElementById('editor').getBoundingClientRect();"
                "const inner = document.querySelector('#editor .cm-editor').getBoundingClientRect();"
                "return [box.width, box.height, inner.height]")
        self.open()
        for smaller, larger in (((1280, 900), (1700, 1400)), ((800, 900), (800, 1400))):
            with self.subTest(window=larger):
                self.window_size(*smaller)
                width, height, inner = editor_box()
                self.assertAlmostEqual(inner, height - 2, delta=1, msg="CodeMirror fills its box")
                self.window_size(*larger)
                grown_width, grown_height, _ = editor_box()
                self.assertGreater(grown_height, height + 200)
                if larger[0] > smaller[0]:
                    self.assertGreater(grown_width, width + 150)

    def test_every_text_and_tooltip_reads_in_both_colour_schemes(self):
        """Contrast of at least 4.5:1 for the page's texts, the hover and error
        tooltips, and the search panel, light and dark."""
        script = ('SIMPLE n\nFORCE n = 4\nTELEPORT end\nFIRELN "skipped"\nLABEL end\n'
                  'CHECK (n > 3) FIRELN "big"\nFIRELN oops\nNUKE\n')
        for scheme in ("light", "dark"):
            with self.subTest(scheme=scheme):
                self.use_scheme(scheme)
                self.open(share_link(script))
                self.wait_for_analysis()
                self.editor().send_keys(Keys.CONTROL, "f")
                body = self.browser.find_element(By.TAG_NAME, "body")
                low = [found for found in self.browser.execute_script(CONTRAST, body) if found[2] < 4.5]
                self.assertEqual(low, [])
                tooltips = 0
                for word, line in (("FIRELN", 6), ("FIRELN", 7), ('"skipped"', 4)):
                    self.hover_over(word, line)
                    if line == 7:
                        WebDriverWait(self.browser, 5).until(lambda _: self.browser.find_elements(
                            By.CSS_SELECTOR, ".cm-tooltip .finding-tooltip li"))
                    for tooltip in self.browser.find_elements(By.CSS_SELECTOR, ".cm-tooltip"):
                        measured = self.browser.execute_script(CONTRAST, tooltip)
                        self.assertTrue(measured, "the tooltip shows text")
                        self.assertEqual([found for found in measured if found[2] < 4.5], [])
                        tooltips += 1
                    if scheme == "dark" and line == 7:
                        self.screenshot("error-tooltip-dark.png")
                    self.move_away_from_tooltips()
                self.assertGreaterEqual(tooltips, 3)
                self.screenshot(f"desktop-{scheme}.png")

    def test_choosing_an_example_is_undone_by_back(self):
        own = 'FIRELN "my own"\nNUKE\n'
        self.open(share_link(own))
        self.show_example("loops.tnx")
        self.assertIn("running script loops.tnx", self.text_of("stdout"))
        self.show_example("text.tnx")
        for step, name in ((self.browser.back, "loops.tnx"), (self.browser.back, ""),
                           (self.browser.forward, "loops.tnx")):
            step()
            WebDriverWait(self.browser, 10).until(
                lambda _, name=name: Select(self.by_id("examples")).first_selected_option
                .get_attribute("value") == name)
            self.wait_for_status()
            self.assertIn(f"running script {name or 'playground.tnx'}\n", self.text_of("stdout"))
        self.browser.back()
        WebDriverWait(self.browser, 10).until(lambda _: self.editor_text() == own)
        self.assertIn("my own\n", self.text_of("stdout"))

    def step_shown(self):
        """The step shown: [its number, the last step taken, the file line marked (0 for
        none), the loop counter it states, the output shown]."""
        return self.browser.execute_script(
            "const marked = document.querySelectorAll('#editor .current-line');"
            "const state = document.getElementById('step-state').textContent;"
            "const timeline = document.getElementById('timeline');"
            "return [Number(timeline.value), Number(timeline.max),"
            "  marked.length === 1 ? Number(marked[0].dataset.line) : marked.length ? -1 : 0,"
            "  Number((/loop counter (-?\\d+)/.exec(state) || [])[1]),"
            "  document.getElementById('stdout').textContent]")

    def press_step(self, button="step"):
        before = self.step_shown()[:2]
        self.by_id(button).click()
        WebDriverWait(self.browser, 10, poll_frequency=0.05).until(lambda _: self.step_shown()[:2] != before)

    def test_stepping_forward_and_back(self):
        script = ('# two passes\nSIMPLE n\n\nFORCE n = 2\nLOOP l (2 TIMES)\nFIRE "x"\nSTUN 1500\n'
                  'ENDLOOP l\nCHECK (n == 2) FIRELN "!"\nNUKE\n')
        banner = "-" * 30 + "\nrunning script playground.tnx\n" + "-" * 30 + "\n"
        walk = [
            # the file line of the command the run takes next (0: the run ended), the
            # loop counter (None: not checked), and what has been printed
            (2, None, ""), (4, None, ""), (5, None, ""), (6, 2, ""), (7, 2, "x"), (8, 2, "x"),
            (6, 1, "x"), (7, 1, "xx"), (8, 1, "xx"), (9, 0, "xx"), (9, 0, "xx"), (10, 0, "xx!\n"),
            (0, 0, "xx!\n" + "-" * 30 + "\n"),
        ]
        self.open(share_link(script))
        self.assertTrue(self.by_id("back").get_attribute("disabled"))
        self.by_id("step").click()
        WebDriverWait(self.browser, 10).until(lambda _: self.text_of("status") == "step 0 of 0")
        for number, (line, counter, printed) in enumerate(walk):
            with self.subTest(step=number):
                if number:
                    self.press_step()
                shown = self.step_shown()
                self.assertEqual(shown[:3], [number, number, line])
                if counter is not None:
                    self.assertEqual(shown[3], counter)
                self.assertEqual(shown[4], banner + printed)
                self.assertEqual(self.text_of("status"), f"step {number} of {number}")
        self.assertIn("STUN of 2 s", self.browser.execute_script(
            "document.getElementById('timeline').value = 5;"
            "document.getElementById('timeline').dispatchEvent(new Event('input'));"
            "return document.getElementById('step-state').textContent"))
        self.assertEqual(self.step_shown()[:3], [5, 12, 8])
        # At the end the output is the CLI's, and Step has nothing more to take.
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "playground.tnx"), "w", encoding="utf-8") as file:
                file.write(script)
            cli_stdout, _, _ = self.cli("playground.tnx", folder)
        self.assertEqual(cli_stdout, banner + walk[-1][2])
        # Back and forward again go through the steps taken, each as it was.
        for button, number in (("back", 4), ("back", 3), ("step", 4), ("step", 5), ("step", 6)):
            self.press_step(button)
            line, counter, printed = walk[number]
            self.assertEqual(self.step_shown(), [number, 12, line, counter if counter is not None
                                                 else self.step_shown()[3], banner + printed])
        # The link carries the step, and opens at it.
        link = self.browser.execute_script("return location.hash")
        self.assertTrue(link.endswith("&step=6"), link)
        self.screenshot("stepping.png")
        self.browser.get("about:blank")
        self.browser.get(self.origin + "index.html" + link.replace("&step=6", "&step=10"))
        WebDriverWait(self.browser, 10).until(lambda _: self.text_of("status") == "step 10 of 10")
        self.assertEqual(self.step_shown(), [10, 10, 9, 0, banner + "xx"])
        for scheme in ("light", "dark"):
            self.use_scheme(scheme)
            marked = self.browser.find_element(By.CSS_SELECTOR, "#editor .current-line")
            self.assertEqual([found for found in self.browser.execute_script(CONTRAST, marked)
                              if found[2] < 4.5], [], f"the marked line reads, {scheme}")
        # An edit ends the stepping, and the script runs as typed.
        self.editor().send_keys(Keys.CONTROL, Keys.END)
        self.editor().send_keys("# edited")
        self.wait_for_status()
        self.assertEqual(self.step_shown()[2], 0, "no line is marked")
        self.assertNotIn("&step=", self.browser.execute_script("return location.hash"))

    def test_stepping_into_an_error_and_past_what_the_page_keeps(self):
        self.open()
        # A run-time error: the report is the CLI's, the failing line is marked, and no
        # step follows.
        script = 'FIRELN "before"\nTELEPORT nowhere\nNUKE\n'
        self.set_script(script)
        self.by_id("step").click()
        self.press_step()
        self.press_step()
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "playground.tnx"), "w", encoding="utf-8") as file:
                file.write(script)
            stdout, stderr, _ = self.cli("playground.tnx", folder)
        self.assertEqual(self.step_shown()[2:5:2], [2, stdout])
        self.assertEqual(self.text_of("stderr"), stderr)
        self.assertTrue(self.by_id("step").get_attribute("disabled"))
        self.assertIn("fails on line 2", self.text_of("step-state"))
        # A script that does not parse cannot step: the report says why.
        self.set_script('FIRELN oops\nNUKE\n')
        self.by_id("step").click()
        WebDriverWait(self.browser, 10).until(lambda _: "oops" not in self.text_of("stderr")
                                              and "TEXT must be" in self.text_of("stderr"))
        self.assertEqual(self.step_shown()[2], 1)
        self.assertTrue(self.by_id("step").get_attribute("disabled"))
        # Output beyond the first MiB is counted, and the cut note says so at that step.
        self.set_script('TEXT t\nFORCE t = "' + "z" * 400000 + '"\nLOOP l (4 TIMES)\nFIRE t\n'
                        'ENDLOOP l\nNUKE\n')
        self.by_id("step").click()
        for _ in range(9):
            self.press_step()
        self.assertEqual(self.step_shown()[0], 9)
        self.assertEqual(len(self.step_shown()[4]), 1 << 20)
        self.assertRegex(self.text_of("cut-note"), r"^Shown: the first 1 MiB of standard output \(1.1 MiB")
        self.press_step("back")
        self.press_step("back")
        self.assertEqual(len(self.step_shown()[4]), len("-" * 30 + "\nrunning script playground.tnx\n") +
                         31 + 2 * 400000)
        self.assertFalse(self.by_id("cut-note").is_displayed())

    def test_the_help_line_and_the_language_guide(self):
        self.open()
        help_line = self.text_of("help")
        for said in ("Ctrl", "Enter", "Hide"):
            self.assertIn(said, help_line)
        link = self.browser.find_element(By.LINK_TEXT, "Language guide")
        self.browser.get(link.get_attribute("href"))
        self.assertEqual(self.browser.title, "The tarnix language")
        # Every link of its contents reaches a heading; nothing comes from elsewhere.
        unresolved = self.browser.execute_script(
            "return [...document.querySelectorAll('a[href^=\"#\"]')]"
            ".map(a => a.getAttribute('href').slice(1)).filter(id => !document.getElementById(id))")
        self.assertEqual(unresolved, [])
        self.assertGreater(len(self.browser.find_elements(By.CSS_SELECTOR, "a[href^='#']")), 5)
        for url in self.browser.execute_script(
                "return [...document.querySelectorAll('[href], [src]')].map(e => e.href || e.src)"):
            self.assertTrue(url.startswith((self.origin, "data:")), url)
        self.browser.find_element(By.LINK_TEXT, "The playground").click()
        self.wait_for_status()


class MissingExamplesTest(BrowserCase):
    """A site whose examples cannot be fetched still opens, says so, and runs."""
    hidden = "/examples/"

    def test_the_page_says_the_examples_did_not_load(self):
        self.browser.get(self.origin + "index.html")
        note = lambda: self.browser.execute_script(
            "return document.getElementById('error-note').textContent")
        WebDriverWait(self.browser, 10).until(lambda _: note() != "")
        self.assertIn("The examples did not load", note())
        WebDriverWait(self.browser, 10).until(lambda _: self.browser.execute_script(
            "return document.getElementById('status').textContent").startswith("exit status"))
        time.sleep(1)
        self.assertIn("The examples did not load", note(), "the note stays")
        unhandled = [entry["message"] for entry in self.browser.get_log("browser")
                     if "Uncaught" in entry["message"]]
        self.assertEqual(unhandled, [])


class MissingModuleTest(BrowserCase):
    """A site whose module cannot be fetched says that the interpreter did not load."""
    hidden = "/tarnix.wasm"

    def test_the_page_says_the_interpreter_did_not_load(self):
        self.browser.get(self.origin + "index.html")
        text_of = lambda name: self.browser.execute_script(
            "return document.getElementById(arguments[0]).textContent", name)
        WebDriverWait(self.browser, 10).until(lambda _: "did not load" in text_of("status"))
        self.assertIn("The interpreter did not load", text_of("status"))
        WebDriverWait(self.browser, 10).until(
            lambda _: "The analysis did not load" in text_of("error-note"))
        time.sleep(1)
        unhandled = [entry["message"] for entry in self.browser.get_log("browser")
                     if "Uncaught" in entry["message"]]
        self.assertEqual(unhandled, [])


def main():
    global ARGUMENTS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True, help="the built site folder")
    parser.add_argument("--cli", required=True, help="the tarnix program to compare with")
    parser.add_argument("--lsp", required=True, help="the editor server to compare hovers with")
    parser.add_argument("--screenshots", required=True, help="where screenshots go")
    ARGUMENTS, rest = parser.parse_known_args()
    ARGUMENTS.cli = os.path.abspath(ARGUMENTS.cli)
    ARGUMENTS.lsp = os.path.abspath(ARGUMENTS.lsp)
    not_bundled = os.path.join(ARGUMENTS.site, "page-not-bundled.txt")
    if os.path.exists(not_bundled):
        with open(not_bundled, encoding="utf-8") as file:
            print(f"page tests skipped: {file.read().strip()}", file=sys.stderr)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
