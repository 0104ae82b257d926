#!/usr/bin/python3
"""The playground in headless Chromium, served from 127.0.0.1: an example runs and
prints what the CLI prints, an error is marked on its line, a shared link restores its
script, Stop ends an endless run, and nothing is fetched from elsewhere. Screenshots of
a wide and a phone-width window are saved for a person to look at.

Run with Debian's python3, selenium, chromium and chromium-driver:
    browser_test.py --site build-web/site --cli build/tarnix --screenshots DIR
"""

import argparse
import base64
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

ARGUMENTS = None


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


def start_server(site: str) -> http.server.ThreadingHTTPServer:
    handler = functools.partial(QuietHandler, directory=site)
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


class PlaygroundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = start_server(ARGUMENTS.site)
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

    def set_script(self, script):
        # As a paste would: the page hears an input event and keeps the script.
        self.browser.execute_script(
            "const area = document.getElementById('script');"
            "area.value = arguments[0];"
            "area.dispatchEvent(new Event('input'));", script)

    def run_script(self, script):
        self.set_script(script)
        self.by_id("run").click()
        return self.wait_for_status()

    def marked_lines(self):
        return [int(line.get_attribute("data-line"))
                for line in self.browser.find_elements(By.CSS_SELECTOR, "#highlight .line.error")]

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
            if name == "several.tnx":
                continue  # the CLI runs it with other files; on its own it is any script
            with self.subTest(example=name):
                menu.select_by_value(name)
                self.by_id("run").click()
                status = self.wait_for_status()
                stdout, stderr, returncode = self.cli(name)
                self.assertEqual(self.text_of("stdout"), stdout)
                self.assertEqual(self.text_of("stderr"), stderr)
                self.assertEqual(status, f"exit status {returncode}")
                run_milliseconds += float(self.text_of("timing").split()[0])
        print(f"\n{len(names) - 1} examples ran in the page's module in {run_milliseconds:.1f} ms",
              file=sys.stderr)
        keywords = self.browser.find_elements(By.CSS_SELECTOR, "#highlight .tx-keyword")
        self.assertGreater(len(keywords), 3, "the script is highlighted")

    def test_ctrl_enter_runs_and_typing_runs(self):
        self.open()
        self.set_script('FIRELN "one"\nNUKE\n')
        self.by_id("script").send_keys(Keys.CONTROL, Keys.ENTER)
        self.wait_for_status()
        self.assertIn("one\n", self.text_of("stdout"))
        area = self.by_id("script")
        area.send_keys(Keys.CONTROL, Keys.HOME)
        area.send_keys('FIRELN "typed"', Keys.ENTER)
        WebDriverWait(self.browser, 20).until(lambda _: "typed\n" in self.text_of("stdout"))
        self.assertEqual(self.wait_for_status(), "exit status 0")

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
                self.assertEqual(self.marked_lines(), [line])
                self.assertIn(f"Line {line}:", self.text_of("error-note"))
                if index == 0:
                    self.screenshot("error.png")
        self.run_script('FIRELN "fixed"\nNUKE\n')
        self.assertEqual(self.marked_lines(), [])

    def test_a_shared_link_restores_its_script(self):
        script = 'TEXT greeting\nFORCE greeting = "Grüße, 世界"\nFIRELN greeting\nNUKE\n'
        self.open(share_link(script))
        self.assertEqual(self.by_id("script").get_attribute("value"), script)
        self.assertIn("Grüße, 世界\n", self.text_of("stdout"))
        self.assertIn("running script playground.tnx\n", self.text_of("stdout"))
        edited = script.replace("世界", "world")
        self.set_script(edited)
        fragment = self.browser.execute_script("return location.hash")
        self.assertEqual("index.html" + fragment, share_link(edited))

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

    def test_stop_ends_an_endless_run_and_the_page_stays_responsive(self):
        self.open()
        # Loops count at most 2147483647 times; eight of them run for minutes.
        endless = "SIMPLE n\n" + "".join(
            f"LOOP spin{i} (2147483647 TIMES)\nENGAGE n = n + 1\nENDLOOP spin{i}\n"
            for i in range(8)) + "NUKE\n"
        self.set_script(endless)
        self.by_id("run").click()
        time.sleep(1)
        self.assertEqual(self.text_of("status"), "running…")
        started = time.monotonic()
        self.browser.execute_script("return 1")
        self.assertLess(time.monotonic() - started, 1.0, "the page answers while it runs")
        self.by_id("stop").click()
        self.assertEqual(self.wait_for_status("stopped", 5), "stopped")
        # A STUN shows what was printed before it, and Stop ends the wait.
        self.set_script('FIRE "waiting"\nSTUN 600\nNUKE\n')
        self.by_id("run").click()
        WebDriverWait(self.browser, 10).until(lambda _: "waiting" in self.text_of("stdout"))
        self.by_id("stop").click()
        self.wait_for_status("stopped", 5)
        self.assertEqual(self.run_script('FIRELN "after"\nNUKE\n'), "exit status 0")
        self.assertIn("after\n", self.text_of("stdout"))

    def test_long_output_is_shown_in_part(self):
        self.open()
        line = "x" * 99
        self.run_script(f'LOOP many (30000 TIMES)\nFIRELN "{line}"\nENDLOOP many\nNUKE\n')
        self.assertEqual(len(self.text_of("stdout")), 1 << 20)
        dashes = "-" * 30 + "\n"
        banner_and_end = len(dashes + "running script playground.tnx\n" + dashes + dashes)
        self.assertIn(f"the first {1 << 20} of {30000 * 100 + banner_and_end} bytes",
                      self.text_of("cut-note"))
        self.run_script('FIRELN "short"\nNUKE\n')
        self.assertEqual(self.text_of("cut-note"), "")

    def test_nothing_is_fetched_from_elsewhere_and_it_fits_a_phone(self):
        self.open()
        self.screenshot("desktop.png")
        fetched = self.browser.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertTrue(fetched)
        for url in fetched:
            self.assertTrue(url.startswith(self.origin), url)
        self.browser.set_window_size(390, 844)
        self.open()
        overflow = self.browser.execute_script(
            "return document.documentElement.scrollWidth - window.innerWidth")
        self.assertLessEqual(overflow, 0, "the page is no wider than a phone")
        self.screenshot("phone.png")
        self.browser.set_window_size(1280, 900)


def main():
    global ARGUMENTS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True, help="the built site folder")
    parser.add_argument("--cli", required=True, help="the tarnix program to compare with")
    parser.add_argument("--screenshots", required=True, help="where screenshots go")
    ARGUMENTS, rest = parser.parse_known_args()
    ARGUMENTS.cli = os.path.abspath(ARGUMENTS.cli)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
