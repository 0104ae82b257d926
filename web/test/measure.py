#!/usr/bin/python3
"""Measures the playground: what a visitor downloads (the JavaScript, and everything
gzipped with the module), and the time from a key press to the updated notes of the
lines in view on a 20,000-line script, in headless Chromium. Prints the figures, and
fails when the download is over its budget; the timing it only prints, since timings
belong in measurements rather than tests.

    measure.py --site build-web/site [--lines 20000] [--presses 20]
"""

import argparse
import gzip
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import start_browser, start_server  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

# What the page may weigh: its JavaScript as served, and every file of the page gzipped.
JAVASCRIPT_BUDGET = 600_000
GZIPPED_BUDGET = 200_000


def downloads(site):
    files = [name for name in sorted(os.listdir(site))
             if name.endswith((".js", ".wasm", ".html", ".css"))]
    script_bytes = sum(os.path.getsize(os.path.join(site, name))
                       for name in files if name.endswith(".js"))
    gzipped = 0
    for name in files:
        with open(os.path.join(site, name), "rb") as file:
            gzipped += len(gzip.compress(file.read(), 9))
    return files, script_bytes, gzipped


def long_script(lines):
    """A script of every kind of line, `lines` long, that runs to its end."""
    body = []
    for index in range((lines - 1) // 5):
        body += [f"SIMPLE n{index}", f"FORCE n{index} = {index}",
                 f"ENGAGE n{index} = n{index} + 1", f"CHECK (n{index} > 2) FIRELN n{index}",
                 f'FIRE "line {index} "']
    return "\n".join(body + ["NUKE"] * (lines - len(body))) + "\n"


# Notes when a key that edits goes down, and when the analysis of the text it made is
# shown.
INSTRUMENT = """
window.latencies = [];
document.addEventListener('keydown', (event) => {
  if (event.key.length === 1 || event.key === 'Backspace') window.pressed = performance.now();
}, true);
new MutationObserver(() => {
  const editor = document.getElementById('editor');
  if (editor.dataset.analysis === 'current' && window.pressed !== undefined) {
    const pressed = window.pressed;
    window.pressed = undefined;
    requestAnimationFrame(() => window.latencies.push(performance.now() - pressed));
  }
}).observe(document.getElementById('editor'), { attributes: true, attributeFilter: ['data-analysis'] });
"""


def key_to_notes(site, lines, presses):
    server = start_server(site)
    profile = tempfile.mkdtemp(prefix="tarnix-chromium-")
    browser = start_browser(profile)
    try:
        browser.get(f"http://127.0.0.1:{server.server_address[1]}/index.html")
        WebDriverWait(browser, 20).until(lambda _: browser.execute_script(
            "return document.getElementById('status').textContent").startswith("exit status"))
        content = browser.find_element(By.CSS_SELECTOR, "#editor .cm-content")
        content.click()
        content.send_keys(Keys.CONTROL, "a")
        browser.execute_script(
            "const data = new DataTransfer(); data.setData('text/plain', arguments[0]);"
            "document.querySelector('#editor .cm-content').dispatchEvent(new ClipboardEvent("
            "  'paste', {clipboardData: data, bubbles: true, cancelable: true}));",
            long_script(lines))
        WebDriverWait(browser, 30).until(lambda _: browser.execute_script(
            "return document.getElementById('editor').dataset.analysis") == "current")
        browser.execute_script(INSTRUMENT)
        content.send_keys(Keys.CONTROL, Keys.HOME)
        content.send_keys(Keys.DOWN, Keys.END)
        for press in range(presses):
            # Into the first FORCE's value: the notes of the lines below it change.
            content.send_keys(Keys.BACKSPACE if press % 2 else "7")
            WebDriverWait(browser, 10).until(lambda _, count=press + 1: browser.execute_script(
                "return window.latencies.length") >= count)
        return browser.execute_script("return window.latencies")
    finally:
        browser.quit()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--lines", type=int, default=20000)
    parser.add_argument("--presses", type=int, default=20)
    arguments = parser.parse_args()
    files, script_bytes, gzipped = downloads(arguments.site)
    print(f"downloads: {', '.join(files)}")
    print(f"JavaScript: {script_bytes} bytes (budget {JAVASCRIPT_BUDGET}); all of it gzipped, "
          f"with the module: {gzipped} bytes (budget {GZIPPED_BUDGET})")
    latencies = key_to_notes(arguments.site, arguments.lines, arguments.presses)
    print(f"key press to updated notes, {arguments.lines} lines, {len(latencies)} presses: "
          f"median {statistics.median(latencies):.1f} ms, slowest {max(latencies):.1f} ms "
          f"({', '.join(f'{latency:.0f}' for latency in latencies)})")
    if script_bytes > JAVASCRIPT_BUDGET or gzipped > GZIPPED_BUDGET:
        sys.exit("measure.py: the page's download is over its budget")


if __name__ == "__main__":
    main()
