"""Marrow's page in a real browser (headless Chromium): what it shows for each kind of
file, and that what it saves is what marrow-cli writes for the same edits.

Run by scripts/test after scripts/web --no-serve; needs build/src/cli/marrow-cli.
Real saves are read from ../shared/realdata and their cases skipped when it is absent."""

import json
import os
import pathlib
import subprocess
import tempfile
import unittest

from pagedriver import ROOT, Page, SiteServer

CLI = pathlib.Path(os.environ.get("MARROW_CLI", ROOT / "build" / "src" / "cli" / "marrow-cli"))
REALDATA = pathlib.Path(os.environ.get("MARROW_REALDATA", ROOT.parent.parent / "shared" / "realdata"))
DEMO = ROOT / "examples" / "demo.sav"
INVALID = "ERROR: Invalid .SAV File"

server = None
page = None
scratch = None


def setUpModule():
    global server, page, scratch
    scratch = tempfile.TemporaryDirectory(prefix="marrow-web-test-")
    server = SiteServer()
    page = Page(server)


def tearDownModule():
    page.close()
    server.close()
    scratch.cleanup()


def cli_info(path):
    return json.loads(subprocess.run([str(CLI), "info", str(path)], check=True, capture_output=True).stdout)


def scratch_file(name, data):
    path = pathlib.Path(scratch.name) / name
    path.write_bytes(data)
    return path


def real_saves():
    return sorted(REALDATA.glob("*.sav")) if REALDATA.is_dir() else []


class OpeningTest(unittest.TestCase):
    def test_early_save_shows_its_turn_and_year(self):
        info = cli_info(DEMO)
        page.open(DEMO)
        self.assertTrue(page.is_open())
        self.assertEqual(page.message(), "")
        self.assertEqual(page.value(1004), str(info["turn"]))
        self.assertEqual(page.value(1003), str(info["year"]))

    def test_refused_files_get_the_desktop_message(self):
        cases = {
            "notes.sav": b"These are my notes, not a save.\n",
            "empty.sav": b"",
        }
        for name, data in cases.items():
            with self.subTest(name):
                page.open(scratch_file(name, data))
                self.assertEqual(page.message(), INVALID)
                self.assertFalse(page.is_open())
                self.assertTrue(page.control("save").get_attribute("disabled"))

    def test_cut_short_later_save_opens_read_only_and_the_module_goes_on(self):
        saves = real_saves()
        if not saves:
            self.skipTest(f"no real saves in {REALDATA}")
        whole = saves[0].read_bytes()
        cut = scratch_file("cut-short.sav", whole[: len(whole) * 2 // 3])
        page.open(cut)
        self.assertTrue(page.is_open())
        reason = page.driver.find_element("id", "read-only-reason").text
        self.assertIn("Marrow cannot save this file", reason)
        self.assertIn(reason, page.message())
        self.assertTrue(page.control("save").get_attribute("disabled"))
        self.assertTrue(page.control("save-copy").get_attribute("disabled"))
        self.assertEqual(page.control(1012).get_attribute("aria-disabled"), "true")
        self.assertEqual(page.control(1012).get_attribute("aria-describedby"), "read-only-reason")

        # The walk stopped by throwing; the module must still serve the next file.
        page.open(DEMO)
        self.assertEqual(page.message(), "")
        self.assertEqual(page.value(1004), str(cli_info(DEMO)["turn"]))
        self.assertIsNone(page.control("save").get_attribute("disabled"))


if __name__ == "__main__":
    unittest.main()
