#!/usr/bin/env python3
"""Opens a saved web page from disk in headless Chromium and reports what a reader sees.

Usage: web_page_check.py PAGE [STEP]...

Steps, run in order after PAGE has loaded:
  open=NAME     click the open/close button of the shown row whose name is NAME
  more=NAME     click the button that shows more of the folder NAME's items
  search=TEXT   type TEXT into the empty search box and wait for the answer
  reveal=N      click the last search's N-th result (from 0)
  layout=NAME   how the shown row whose name reads NAME is laid out: its name's element, the
                bidirectional controls left acting in the row, and whether the name's pieces
                stand left to right in the order of the text
  page=PATH     load another page

Prints "== section" lines, each followed by tab-separated lines: the header's facts, the rows
shown (level, name, link target, items, size, size's tooltip, date, "hit" for the one found,
why a folder was not read, a special file's kind; or "more" and the text of a button that shows
more of a folder), the search's count and
results, and for every page what a name could have done: images in the page, the global a
payload sets, an alert, resources fetched, elements with src or href, and console errors.
Exits non-zero when the browser cannot be started or a step cannot be done.
"""

import atexit
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException, UnexpectedAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

ROWS = """
return Array.from(document.querySelectorAll('#rm-tree li[role=treeitem], #rm-tree li.more'))
  .filter(li => li.checkVisibility())
  .map(li => {
    if (li.classList.contains('more')) return ['more', li.textContent];
    const row = li.firstChild;
    const text = sel => { const e = row.querySelector(sel); return e ? e.textContent : ''; };
    const size = row.querySelector('.size');
    return [String(Number(li.getAttribute('aria-level')) - 1), text('.label'),
            text('.target'), text('.items'), text('.size'), size ? size.title : '',
            text('.date'), li.classList.contains('hit') ? 'hit' : '', text('.unread'),
            text('.kind')];
  });
"""

FACTS = """
const out = [['title', document.getElementById('rm-title').textContent],
             ['document-title', document.title]];
const facts = document.querySelectorAll('#rm-facts dt');
for (const dt of facts) out.push(['fact', dt.textContent, dt.nextElementSibling.textContent]);
for (const e of document.querySelectorAll('#rm-tree .empty')) out.push(['empty', e.textContent]);
return out;
"""

RESULTS = """
const out = [['count', document.getElementById('rm-count').textContent]];
for (const li of document.querySelectorAll('#rm-results li')) {
  const text = sel => { const e = li.querySelector(sel); return e ? e.textContent : ''; };
  const size = li.querySelector('.size');
  out.push(['result', text('.path'), text('.items'), text('.size'), size ? size.title : '',
            text('.date')].concat(li.querySelector('.unread') ? [text('.unread')] : []));
}
return out;
"""

SAFETY = """
return [['images', String(document.querySelectorAll('img').length)],
        ['scripts', String(document.querySelectorAll('script').length)],
        ['pwned', typeof window.rmPwned],
        ['resources', String(performance.getEntriesByType('resource').length)],
        ['external', String(document.querySelectorAll('[src], [href]').length)],
        ['busy', document.getElementById('rm-tree').getAttribute('aria-busy')]];
"""


def emit(section, lines):
    print("== " + section)
    for fields in lines:
        print("\t".join(fields))
    sys.stdout.flush()


class LoopbackService(Service):
    """The driver's service reached at 127.0.0.1: Selenium asks for "localhost", which a minimal
    system without /etc/hosts does not resolve."""

    @property
    def service_url(self):
        return "http://127.0.0.1:%d" % self.port

    def is_connectable(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), 1).close()
            return True
        except OSError:
            return False


def start_browser(profile):
    # The browser is started here, listening for its driver on 127.0.0.1 itself, and the driver
    # attaches to it: left to start it, the driver would reach it through "localhost" too.
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    browser = subprocess.Popen(
        [CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
         "--no-first-run", "--user-data-dir=" + profile, "--window-size=1280,1000",
         "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=%d" % port,
         "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    atexit.register(browser.kill)
    deadline = time.monotonic() + 30
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            break
        except OSError:
            if browser.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the browser did not start")
            time.sleep(0.05)
    options = webdriver.ChromeOptions()
    options.debugger_address = "127.0.0.1:%d" % port
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # An alert left open must not end the session: it is looked for and reported.
    options.set_capability("unhandledPromptBehavior", "ignore")
    return webdriver.Chrome(service=LoopbackService(CHROMEDRIVER), options=options)


def report_page(driver, name):
    emit("facts " + name, driver.execute_script(FACTS))
    emit("rows " + name, driver.execute_script(ROWS))


def report_safety(driver, name):
    try:
        alert = driver.switch_to.alert
        alert_text = alert.text
        alert.dismiss()
    except NoAlertPresentException:
        alert_text = "none"
    lines = driver.execute_script(SAFETY)
    lines.append(["alert", alert_text])
    for entry in driver.get_log("browser"):
        if entry.get("level") == "SEVERE":
            lines.append(["console", entry.get("message", "")])
    emit("safety " + name, lines)


def load(driver, path):
    driver.get("file://" + path)
    deadline = time.monotonic() + 30
    while driver.execute_script(
            "const t = document.getElementById('rm-tree');"
            "return t === null || t.getAttribute('aria-busy') !== 'false';"):
        if time.monotonic() > deadline:
            raise RuntimeError("the page never finished drawing its tree: " + path)
        time.sleep(0.02)


# The open/close button of the shown row named arguments[0], or its "show more" button.
BUTTON = """
for (const li of document.querySelectorAll('#rm-tree li[role=treeitem]')) {
  const row = li.firstChild;
  if (row.querySelector('.label').textContent !== arguments[0] || !li.checkVisibility())
    continue;
  return arguments[1] ? li.querySelector(':scope > ul > li.more > button')
                      : row.querySelector('.toggle');
}
return null;
"""


def click_button(driver, name, more):
    button = driver.execute_script(BUTTON, name, more)
    if button is None:
        raise RuntimeError("no such button in a shown row named " + name)
    button.click()


LAYOUT = """
for (const li of document.querySelectorAll('#rm-tree li[role=treeitem]')) {
  const label = li.firstChild.querySelector('.label');
  if (label.textContent !== arguments[0]) continue;
  const controls = (li.firstChild.textContent.match(/[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g) || []).length;
  // The left edge of each piece of the name (text and marks), in the order of the text.
  const lefts = [];
  for (const node of label.childNodes) {
    const range = document.createRange();
    range.selectNodeContents(node);
    lefts.push(range.getBoundingClientRect().left);
  }
  const ordered = lefts.every((left, k) => k === 0 || left > lefts[k - 1]);
  return [[label.tagName.toLowerCase(), String(controls), ordered ? 'left to right' : 'reordered',
           String(label.childNodes.length)]];
}
return [['missing']];
"""


def search(driver, text):
    box = driver.find_element(By.ID, "rm-search")
    box.clear()
    box.send_keys(text)
    # Typing searches once the keys stop for a moment, which a slow machine may make happen
    # halfway; Enter searches for the whole text at once.
    driver.execute_script("document.getElementById('rm-count').textContent = '';")
    box.send_keys(Keys.ENTER)
    deadline = time.monotonic() + 10
    while driver.find_element(By.ID, "rm-count").text == "":
        if time.monotonic() > deadline:
            raise RuntimeError("the search for " + text + " never answered")
        time.sleep(0.02)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    for program in (CHROMIUM, CHROMEDRIVER):
        if shutil.which(program) is None:
            print("web_page_check: not installed: " + program, file=sys.stderr)
            return 1
    profile = tempfile.mkdtemp(prefix="ravelmark-chromium-")
    driver = None
    try:
        driver = start_browser(profile)
        page = argv[1]
        query = ""
        load(driver, page)
        report_page(driver, "loaded")
        for step in argv[2:]:
            verb, _, value = step.partition("=")
            if verb in ("open", "more"):
                click_button(driver, value, verb == "more")
                emit("rows " + verb + " " + value, driver.execute_script(ROWS))
            elif verb == "layout":
                emit("layout " + value, driver.execute_script(LAYOUT, value))
            elif verb == "search":
                query = value
                search(driver, value)
                emit("search " + value, driver.execute_script(RESULTS))
            elif verb == "reveal":
                driver.find_elements(By.CSS_SELECTOR, "#rm-results li")[int(value)].click()
                emit("rows reveal " + query, driver.execute_script(ROWS))
            elif verb == "page":
                report_safety(driver, page)
                page = value
                load(driver, page)
                report_page(driver, "page " + value)
            else:
                raise RuntimeError("unknown step: " + step)
        report_safety(driver, page)
        return 0
    except UnexpectedAlertPresentException as alert:
        print("web_page_check: the page opened an alert: " + str(alert.alert_text), file=sys.stderr)
        return 1
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
