"""Drives Marrow's page in headless Chromium: serves build-web/site on a free local port,
logs every request the server sees, and opens and saves files as a user does (the file
input, the keyboard, the download folder)."""

import json
import os
import pathlib
import shutil
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "src" / "web"))

from serve import SiteHandler, make_server  # noqa: E402
SITE = pathlib.Path(os.environ.get("MARROW_WEB_SITE", ROOT / "build-web" / "site"))
# What the tests compare the page with, and the files they open.
CLI = pathlib.Path(os.environ.get("MARROW_CLI", ROOT / "build" / "src" / "cli" / "marrow-cli"))
REALDATA = pathlib.Path(os.environ.get("MARROW_REALDATA_DIR", ROOT.parent / "shared" / "realdata"))
DEMO = ROOT / "examples" / "demo.sav"
CHROMIUM = os.environ.get("MARROW_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("MARROW_CHROMEDRIVER", "/usr/bin/chromedriver")
TIMEOUT = 30


class _LoggingHandler(SiteHandler):
    def log_message(self, format, *args):
        self.server.requests.append(self.path)


class SiteServer:
    """The site on 127.0.0.1, remembering each path asked for."""

    def __init__(self, site=SITE):
        self.httpd = make_server(site, 0, _LoggingHandler)
        self.httpd.requests = []
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/"

    @property
    def requests(self):
        return list(self.httpd.requests)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Page:
    """One browser on the page. Files are opened through the page's file input."""

    def __init__(self, server, width=1280, height=720):
        self.server = server
        self.profile = tempfile.mkdtemp(prefix="marrow-chromium-")
        self.downloads = pathlib.Path(tempfile.mkdtemp(prefix="marrow-downloads-"))
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", f"--user-data-dir={self.profile}",
                     f"--window-size={width},{height}"):
            options.add_argument(flag)
        options.add_experimental_option("prefs", {"download.default_directory": str(self.downloads),
                                                  "download.prompt_for_download": False})
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": str(self.downloads)})
        self.driver.get(server.url)
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"),
                  "the module to start")
        # The service worker has kept the site's files: nothing more is fetched after this.
        self.wait(lambda d: d.execute_script("return document.body.dataset.offlineReady === 'true'"),
                  "the service worker")

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)
        shutil.rmtree(self.downloads, ignore_errors=True)

    def wait(self, condition, what, timeout=TIMEOUT):
        try:
            return WebDriverWait(self.driver, timeout).until(condition)
        except TimeoutException:
            raise AssertionError(f"timed out waiting for {what}; message: {self.message()!r}") from None

    def idle(self):
        """Waits until the worker has answered every call the page made."""
        self.wait(lambda d: d.execute_script(
            "return (document.body.dataset.pending ?? '0') === '0' && !document.body.classList.contains('busy')"),
            "the page to finish its calls")

    def control(self, data_id):
        return self.driver.find_element(By.CSS_SELECTOR, f'[data-id="{data_id}"]')

    def value(self, data_id):
        self.idle()
        return self.control(data_id).get_attribute("value")

    def message(self):
        try:
            return self.driver.execute_script("return document.querySelector('[role=alert]').textContent")
        except Exception:
            return None

    def description(self, data_id):
        """What a screen reader reads as a control's description (its aria-describedby)."""
        self.idle()
        return self.driver.execute_script("""
            const ids = (arguments[0].getAttribute('aria-describedby') ?? '').split(' ').filter(Boolean);
            return ids.map((id) => document.getElementById(id).textContent).join(' ');""", self.control(data_id))

    def expect_message(self, text, timeout=TIMEOUT):
        """Waits for the alert to say text (it is written a frame after the change)."""
        try:
            WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(lambda _: self.message() == text)
        except TimeoutException:
            pass
        return self.message()

    def status(self):
        return self.driver.execute_script("return document.getElementById('status').textContent")

    def opened_count(self):
        return self.driver.execute_script("return document.body.dataset.opened ?? '0'")

    def question_open(self):
        return self.driver.execute_script("return document.getElementById('question').open")

    def open(self, path, unsaved="discard"):
        """Opens a file through the file input and waits until the page is done with it.
        When the page asks about unsaved changes, answers with the button unsaved names
        ("save", "discard", "cancel"); with None, returns as soon as the question shows."""
        count = self.opened_count()
        self.control("open").send_keys(str(pathlib.Path(path).resolve()))

        def done(_):
            if self.opened_count() != count:
                return True
            if self.question_open():
                if unsaved is None:
                    return True
                self.control(f"question-{unsaved}").click()
            return False

        self.wait(done, f"{path} to open")

    def give_rules(self, path):
        """Picks a rules file through the page's input and waits until the page is done with it."""
        count = self.driver.execute_script("return document.body.dataset.rules ?? '0'")
        self.control("rules-file").send_keys(str(pathlib.Path(path).resolve()))
        self.wait(lambda d: d.execute_script("return document.body.dataset.rules ?? '0'") != count,
                  f"{path} to be read")
        self.idle()

    def answer(self, button):
        """Answers the open question with its button (save, discard, cancel, yes, no)."""
        self.wait(lambda _: self.question_open(), "the question")
        self.control(f"question-{button}").click()

    def is_open(self):
        self.idle()
        return self.driver.execute_script("return document.getElementById('form').getAttribute('aria-disabled')") \
            == "false"

    def civ_names(self):
        self.idle()
        return self.driver.execute_script(
            "return [...document.querySelector('[data-id=\"1009\"]').options].map((o) => o.text)")

    def network_requests(self):
        """URLs the browser asked for since the last call, from its performance log."""
        urls = []
        for entry in self.driver.get_log("performance"):
            event = json.loads(entry["message"])["message"]
            if event["method"] == "Network.requestWillBeSent":
                urls.append(event["params"]["request"]["url"])
        return urls

    def screenshot(self, path):
        self.driver.save_screenshot(str(path))

    def save_with_keyboard(self):
        """Saves through Ctrl+S (a download where the file has no handle) and returns the
        downloaded file's name and bytes."""
        return self._download(lambda: self.driver.switch_to.active_element.send_keys(Keys.CONTROL, "s"))

    def download(self, data_id="save-copy"):
        """Clicks a save button and returns the name and bytes of the file it downloads."""
        return self._download(lambda: self.control(data_id).click())

    def _download(self, action):
        self.idle()
        before = set(self.downloads.iterdir())
        count = self.driver.execute_script("return document.body.dataset.saved ?? '0'")
        action()
        self.wait(lambda d: d.execute_script("return document.body.dataset.saved ?? '0'") != count, "the save")

        sizes = {}

        def finished(_):
            # Done when no partial download is left and the new file has stopped growing.
            entries = [p for p in self.downloads.iterdir() if p not in before]
            if not entries or any(p.name.endswith(".crdownload") for p in entries):
                return None
            path = entries[0]
            size = path.stat().st_size
            if size == 0 or sizes.get(path) != size:
                sizes[path] = size
                return None
            return path

        path = self.wait(finished, "the download")
        data = path.read_bytes()
        path.unlink()
        return path.name, data

    def set_offline(self, offline):
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": offline, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})


class Session:
    """What a test module shares: the served site, one browser on it and a scratch folder
    (prefix names it), closed together."""

    def __init__(self, prefix):
        self.scratch = tempfile.TemporaryDirectory(prefix=prefix)
        self.server = SiteServer()
        self.page = Page(self.server)

    def close(self):
        self.page.close()
        self.server.close()
        self.scratch.cleanup()
