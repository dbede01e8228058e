#!/usr/bin/env python3
"""Times a saved web page in headless Chromium, opened from disk as a reader opens it.

Usage: page_timing.py PAGE [QUERY]...

Prints the time from asking for the page (in a browser that has already opened a blank one)
until its tree shows the first two levels (the root's children and theirs), then, for each QUERY in turn, the time from typing it into the search box
until the answer is shown (the page waits 150 ms for the typing to stop: that is included).
"""

import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# Resolves with the milliseconds from the input event until the count line changes.
SEARCH = """
const query = arguments[0], done = arguments[arguments.length - 1];
const input = document.getElementById('rm-search');
const count = document.getElementById('rm-count');
let start = 0;
const observer = new MutationObserver(function () {
  observer.disconnect();
  done([performance.now() - start, count.textContent]);
});
observer.observe(count, { childList: true, characterData: true, subtree: true });
input.value = query;
start = performance.now();
input.dispatchEvent(new Event('input', { bubbles: true }));
"""

SHOWN = """
const tree = document.getElementById('rm-tree');
if (tree === null || tree.getAttribute('aria-busy') !== 'false') return -1;
if (document.querySelector('#rm-tree li[aria-level="3"]') === null) return -1;
return document.querySelectorAll('#rm-tree li[role=treeitem]').length;
"""


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    profile = tempfile.mkdtemp(prefix="ravelmark-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--no-first-run",
                     "--user-data-dir=" + profile, "--window-size=1280,1000"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    try:
        driver.set_page_load_timeout(300)
        driver.set_script_timeout(120)
        version = driver.capabilities.get("browserVersion", "?")
        # The browser's first page costs it a renderer process of its own: not the page's time.
        driver.get("about:blank")
        start = time.monotonic()
        driver.get("file://" + argv[1])
        while (rows := driver.execute_script(SHOWN)) < 0:
            if time.monotonic() - start > 300:
                raise RuntimeError("the page never showed its first two levels")
            time.sleep(0.01)
        shown = time.monotonic() - start
        load = driver.execute_script(
            "return performance.getEntriesByType('navigation')[0].loadEventEnd;")
        print("Chromium %s: first two levels shown %.2f s after the page was asked for "
              "(load event at %.2f s), %d rows drawn" % (version, shown, load / 1000, rows))
        for query in argv[2:]:
            elapsed, answer = driver.execute_async_script(SEARCH, query)
            print("search \"%s\": answered in %.3f s: %s" % (query, elapsed / 1000, answer))
        return 0
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
