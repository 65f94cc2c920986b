"""Marrow's page in a real browser (headless Chromium): what it shows for each kind of
file, and that what it saves is what marrow-cli writes for the same edits.

Run by scripts/test after scripts/web --no-serve; needs build/src/cli/marrow-cli.
Real saves are read from ../shared/realdata (or MARROW_REALDATA_DIR) and their cases
skipped when it is absent."""

import json
import os
import pathlib
import subprocess
import tempfile
import unittest
import urllib.request

from selenium.webdriver.common.keys import Keys

from pagedriver import ROOT, SITE, Page, SiteServer

CLI = pathlib.Path(os.environ.get("MARROW_CLI", ROOT / "build" / "src" / "cli" / "marrow-cli"))
REALDATA = pathlib.Path(os.environ.get("MARROW_REALDATA_DIR", ROOT.parent / "shared" / "realdata"))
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


VICTORY_KEYS = {1013: "domination", 1014: "diplomatic", 1015: "cultural", 1016: "spaceRace", 1017: "conquest"}


def cli_edit(source, args):
    out = pathlib.Path(scratch.name) / "cli-out.sav"
    subprocess.run([str(CLI), "edit", str(source), "-o", str(out), *args], check=True, capture_output=True)
    data = out.read_bytes()
    out.unlink()
    return data


def listed_civs(info):
    """The civilisations the form lists, in list order."""
    return [civ for civ in info["civs"] if civ["listed"]]


def edit_from_keyboard(list_position, gold, retirement_steps, victory_id):
    """Edits the open save from the keyboard as a user would; returns the same edits as
    marrow-cli arguments."""
    civs = page.control(1009)
    civs.send_keys(Keys.HOME + Keys.ARROW_DOWN * list_position)
    box = page.control(1012)
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(str(gold) + Keys.ENTER)
    turn = page.control(1006)
    turn.send_keys((Keys.ARROW_UP if retirement_steps > 0 else Keys.ARROW_DOWN) * abs(retirement_steps))
    victory = page.control(victory_id)
    was_on = victory.is_selected()
    victory.send_keys(Keys.SPACE)
    return [f"--retirement-turn={page.value(1006)}",
            f"--victory={VICTORY_KEYS[victory_id]}={'off' if was_on else 'on'}"], gold


# Names the page must show whatever the CLI says: those of saves whose rules were written
# in another code page than Windows-1252. File name -> {slot: name}.
KNOWN_NAMES = {"later-gen-subversion8.sav": {1: "Россия"}}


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
        # Cut short uncompressed: a compressed stream cut short is no save at all.
        saves = [path for path in real_saves() if ".dcl." not in path.name]
        if not saves:
            self.skipTest(f"no real saves in {REALDATA}")
        whole = saves[0].read_bytes()
        cut = scratch_file("cut-short.sav", whole[: len(whole) * 2 // 3])
        page.open(cut)
        self.assertTrue(page.is_open())
        reason = page.description(1006)
        self.assertEqual(reason, cli_info(cut)["readOnlyReason"])
        self.assertIn(reason, page.message())
        self.assertTrue(page.control("save").get_attribute("disabled"))
        self.assertTrue(page.control("save-copy").get_attribute("disabled"))
        for data_id in (1006, 1012, 1013, 1019, 1022):
            self.assertEqual(page.control(data_id).get_attribute("aria-disabled"), "true", data_id)
            self.assertEqual(page.description(data_id), reason, data_id)

        # The walk stopped by throwing; the module must still serve the next file.
        page.open(DEMO)
        self.assertEqual(page.message(), "")
        self.assertEqual(page.value(1004), str(cli_info(DEMO)["turn"]))
        self.assertIsNone(page.control("save").get_attribute("disabled"))


    def test_keyboard_order_and_labels_follow_the_desktop_form(self):
        page.open(DEMO)
        # Another civilisation than the player's, so that "Player" can be checked.
        page.control(1009).send_keys(Keys.HOME + Keys.ARROW_DOWN)
        page.control(1006).click()
        order = []
        for _ in range(12):
            order.append(page.driver.switch_to.active_element.get_attribute("data-id"))
            page.driver.switch_to.active_element.send_keys(Keys.TAB)
        self.assertEqual(order, ["1006", "1008", "1009", "1010", "1012", "1013", "1014", "1015", "1016", "1017",
                                 "1019", "1022"])
        names = {"1003": "Current Year", "1004": "Current Turn", "1006": "Retirement Turn",
                 "1008": "Retirement Year", "1009": "Civs", "1010": "Player", "1012": "Gold",
                 "1013": "Domination", "1014": "Diplomatic", "1015": "Cultural", "1016": "Space Race",
                 "1017": "Conquest", "1019": "Change Seed", "1022": "Multi", "open-button": "Open…",
                 "save": "Save", "save-copy": "Save a copy"}
        for data_id, name in names.items():
            self.assertEqual(page.control(data_id).accessible_name, name, data_id)
        self.assertEqual(len(page.driver.find_elements("css selector", "[role=alert]")), 1)


class EditingTest(unittest.TestCase):
    def test_demo_save_edited_from_the_keyboard_saves_what_the_cli_writes(self):
        info = cli_info(DEMO)
        page.open(DEMO)
        cases = [
            # list position, gold, retirement steps, victory box
            (0, 4321, 3, 1017),
            (4, 99999999, -2, 1013),
        ]
        for position, gold, steps, victory_id in cases:
            with self.subTest(position=position, gold=gold, steps=steps):
                page.open(DEMO)
                args, gold = edit_from_keyboard(position, gold, steps, victory_id)
                slot = listed_civs(info)[position]["slot"]
                name, data = page.save_with_keyboard()
                self.assertEqual(name, DEMO.name)
                self.assertEqual(data, cli_edit(DEMO, args + [f"--gold={slot}={gold}"]))
                self.assertNotIn("*", page.driver.title)

    def test_early_save_refusals_and_the_spin_wrapping(self):
        page.open(DEMO)
        # A refused gold leaves the civilisation its gold, and the box shows it again.
        box = page.control(1012)
        before = page.value(1012)
        gold_refusal = "Please enter an integer between 0 and 99999999."
        for typed in (Keys.BACKSPACE, "123456789"):
            with self.subTest(typed=typed):
                box.send_keys(Keys.CONTROL, "a")
                box.send_keys(typed + Keys.ENTER)
                self.assertEqual(page.expect_message(gold_refusal), gold_refusal)
                self.assertEqual(page.value(1012), before)
        # Typing alone takes nothing: another civilisation is chosen only after the gold
        # typed for the first was taken.
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("77")
        page.control(1009).send_keys(Keys.ARROW_DOWN)
        page.control(1009).send_keys(Keys.ARROW_UP)
        self.assertEqual(page.value(1012), "77")

        turn = page.control(1006)
        turn.send_keys(Keys.CONTROL, "a")
        turn.send_keys("2500" + Keys.ENTER)
        turn.send_keys(Keys.ARROW_UP)
        self.assertEqual(page.value(1006), "0")
        turn.send_keys(Keys.ARROW_DOWN)
        self.assertEqual(page.value(1006), "2500")
        turn.send_keys(Keys.CONTROL, "a")
        turn.send_keys("2501" + Keys.ENTER)
        self.assertEqual(page.expect_message("Please enter an integer between 0 and 2500."),
                         "Please enter an integer between 0 and 2500.")

    def test_player_choice_and_multi_save_what_the_cli_writes(self):
        info = cli_info(DEMO)
        page.open(DEMO)
        position = 2
        page.control(1009).send_keys(Keys.HOME + Keys.ARROW_DOWN * position)
        player = page.control(1010)
        self.assertFalse(player.is_selected())
        player.send_keys(Keys.SPACE)
        page.idle()
        self.assertTrue(player.is_selected())
        # The player's own civilisation cannot be unchecked, only replaced by another.
        self.assertFalse(player.is_enabled())
        page.control(1022).send_keys(Keys.SPACE)
        _, data = page.download("save-copy")
        slot = listed_civs(info)[position]["slot"]
        multi = "off" if info["multi"] else "on"
        self.assertEqual(data, cli_edit(DEMO, [f"--player={slot}", f"--multi={multi}"]))

    def test_bytes_the_reader_did_not_take_are_asked_about_before_saving(self):
        junk = scratch_file("junk.sav", DEMO.read_bytes() + b"JUNKJUNKJUNK")
        page.open(junk)
        self.assertTrue(page.is_open())
        dialog = page.driver.find_element("id", "question")
        for answer, saves in (("question-no", False), ("question-yes", True)):
            with self.subTest(answer):
                count = page.driver.execute_script("return document.body.dataset.saved ?? '0'")
                if saves:
                    page.control("save-copy").click()
                    page.wait(lambda _: dialog.is_displayed(), "the question")
                    self.assertIn("12 bytes that Marrow does not understand", dialog.text)
                    name, data = page._download(lambda: page.driver.find_element("id", answer).send_keys(Keys.ENTER))
                    self.assertEqual(data, cli_edit(junk, []))
                    # Once agreed, the next save of the same file does not ask again.
                    _, again = page.download("save-copy")
                    self.assertEqual(again, data)
                    self.assertFalse(dialog.is_displayed())
                else:
                    page.control("save-copy").click()
                    page.wait(lambda _: dialog.is_displayed(), "the question")
                    page.driver.find_element("id", answer).send_keys(Keys.ENTER)
                    page.wait(lambda _: not dialog.is_displayed(), "the question to close")
                    self.assertEqual(page.driver.execute_script("return document.body.dataset.saved ?? '0'"), count)
                    self.assertEqual(list(page.downloads.iterdir()), [])

    def test_compressed_save_comes_back_compressed(self):
        compressed = scratch_file("compressed.sav", cli_edit(DEMO, ["--compress", "--gold=1=5"]))
        page.open(compressed)
        if not page.is_open():
            self.assertIn("cannot open compressed saves", page.message())
            self.skipTest("this build of the page has no codec for compressed saves")
        self.assertEqual(page.message(), "")
        box = page.control(1012)
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("6")
        _, data = page.download("save-copy")
        self.assertEqual(data[:2], compressed.read_bytes()[:2])
        back = scratch_file("back.sav", data)
        self.assertTrue(cli_info(back)["compressed"])
        slot = listed_civs(cli_info(DEMO))[0]["slot"]
        self.assertEqual(cli_edit(back, ["--no-compress"]), cli_edit(compressed, ["--no-compress", f"--gold={slot}=6"]))


class PrivacyTest(unittest.TestCase):
    def test_nothing_is_requested_after_loading_and_the_page_works_offline(self):
        page.network_requests()  # what loading the page asked for
        served = len(server.requests)
        page.set_offline(True)
        try:
            info = cli_info(DEMO)
            page.open(DEMO)
            self.assertEqual(page.value(1004), str(info["turn"]))
            box = page.control(1012)
            box.send_keys(Keys.CONTROL, "a")
            box.send_keys("31337")
            _, data = page.download("save-copy")
            slot = listed_civs(info)[0]["slot"]
            self.assertEqual(data, cli_edit(DEMO, [f"--gold={slot}=31337"]))
        finally:
            page.set_offline(False)
        # Opening, editing and saving asked nothing of the server nor of anywhere else;
        # the download is a blob the page made itself.
        self.assertEqual(server.requests[served:], [])
        self.assertEqual([url for url in page.network_requests() if not url.startswith("blob:")], [])

    def test_the_policy_forbids_connections_and_string_evaluation(self):
        policy = page.driver.execute_script(
            "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
        directives = dict((part.split()[0], part.split()[1:]) for part in policy.split(";") if part.strip())
        self.assertEqual(directives["connect-src"], ["'none'"])
        self.assertEqual(directives["script-src"], ["'self'", "'wasm-unsafe-eval'"])
        self.assertEqual(directives["worker-src"], ["'self'"])
        # The worker is outside the page's meta tag: the server sends it the same policy.
        with urllib.request.urlopen(server.url + "worker.js") as response:
            self.assertEqual(response.headers["Content-Security-Policy"], policy)
        # What the policy does, not only what it says: a fetch is refused. (Scripts run by
        # the driver are exempt from the policy's eval rule, so that is checked in the
        # scripts themselves: the page runs under the policy, and none evaluates strings.)
        refused = page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('/index.html').then(() => done('fetch ran'), () => done('fetch refused'));""")
        self.assertEqual(refused, "fetch refused")
        for script in SITE.glob("*.js"):
            text = script.read_text(errors="replace")
            for evaluation in ("new Function", "eval("):
                self.assertNotIn(evaluation, text, script.name)


class RealSaveTest(unittest.TestCase):
    def test_each_real_later_save_shows_what_the_cli_gives_and_saves_its_edit(self):
        saves = real_saves()
        if not saves:
            self.skipTest(f"no real saves in {REALDATA}")
        for path in saves:
            with self.subTest(path.name):
                info = cli_info(path)
                page.open(path)
                self.assertTrue(page.is_open())
                self.assertEqual(page.message(), "")
                self.assertEqual(page.value(1004), str(info["turn"]))
                self.assertEqual(page.value(1003), str(info["year"]))
                self.assertEqual(page.value(1006), str(info["retirement"]["turn"]))
                self.assertEqual(page.value(1008), str(info["retirement"]["year"]))
                for data_id, key in VICTORY_KEYS.items():
                    self.assertEqual(page.control(data_id).is_selected(), info["victory"][key], key)
                civs = listed_civs(info)
                names = page.civ_names()
                self.assertEqual(len(names), len(civs))
                for position, civ in enumerate(civs):
                    if civ["name"] is not None:
                        self.assertEqual(names[position], civ["name"])
                    page.control(1009).send_keys(Keys.HOME + Keys.ARROW_DOWN * position)
                    self.assertEqual(page.value(1012), str(civ["gold"]), civ)
                slots = [civ["slot"] for civ in civs]
                for slot, name in KNOWN_NAMES.get(path.name, {}).items():
                    self.assertEqual(names[slots.index(slot)], name)
                # What this generation does not support stays focusable and says why.
                for data_id, reason in ((1010, "human player's civilisation"), (1022, "no Multi flag")):
                    self.assertEqual(page.control(data_id).get_attribute("aria-disabled"), "true")
                    self.assertIn(reason, page.description(data_id))
                    before = page.control(data_id).is_selected()
                    page.control(data_id).send_keys(Keys.SPACE)
                    page.idle()
                    self.assertEqual(page.control(data_id).is_selected(), before)

                position = len(civs) - 1
                args, gold = edit_from_keyboard(position, 777, -1, 1016)
                name, data = page.download("save-copy")
                self.assertEqual(data, cli_edit(path, args + [f"--gold={civs[position]['slot']}={gold}"]))


class HistoryTest(unittest.TestCase):
    def history(self):
        """(undo title, undo disabled, redo title, redo disabled) as the buttons show them."""
        page.idle()
        undo, redo = page.control("undo"), page.control("redo")
        return (undo.get_attribute("title"), undo.get_attribute("aria-disabled") == "true",
                redo.get_attribute("title"), redo.get_attribute("aria-disabled") == "true")

    def title(self):
        page.idle()
        return page.driver.title

    def test_undo_and_redo_from_the_buttons_and_the_keyboard(self):
        info = cli_info(DEMO)
        first = listed_civs(info)[0]
        page.open(DEMO)
        self.assertEqual(self.history(), ("Nothing to undo", True, "Nothing to redo", True))
        self.assertFalse(self.title().startswith("demo.sav*"))

        box = page.control(1012)
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("4321" + Keys.ENTER)
        # Typed again into the same box: one entry.
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("1234" + Keys.ENTER)
        self.assertEqual(self.history(), (f"Undo gold of {first['name']}", False, "Nothing to redo", True))
        self.assertTrue(self.title().startswith("demo.sav*"))

        page.control("undo").click()
        self.assertEqual(page.value(1012), str(first["gold"]))
        self.assertEqual(self.history(), ("Nothing to undo", True, f"Redo gold of {first['name']}", False))
        self.assertFalse(self.title().startswith("demo.sav*"))

        # Outside a text box the keys reach the history.
        page.control(1009).send_keys(Keys.CONTROL, "y")
        self.assertEqual(page.value(1012), "1234")
        victory = page.control(1015)
        was_on = victory.is_selected()
        victory.send_keys(Keys.SPACE)
        page.control(1009).send_keys(Keys.CONTROL, "z")
        self.assertEqual(page.control(1015).is_selected(), was_on)
        page.control(1009).send_keys(Keys.CONTROL, Keys.SHIFT, "z")
        self.assertEqual(page.control(1015).is_selected(), not was_on)

        _, data = page.download("save-copy")
        key = VICTORY_KEYS[1015]
        self.assertEqual(data, cli_edit(DEMO, [f"--gold={first['slot']}=1234",
                                               f"--victory={key}={'off' if was_on else 'on'}"]))
        self.assertFalse(self.title().startswith("demo.sav*"))

    def test_a_victory_change_is_unsaved_at_once_and_a_failed_write_leaves_it_so(self):
        page.open(DEMO)
        page.control(1013).send_keys(Keys.SPACE)
        self.assertTrue(self.title().startswith("demo.sav*"))

        count = page.driver.execute_script("return document.body.dataset.saved ?? '0'")
        page.driver.execute_script("""
            window.keptCreateObjectURL = URL.createObjectURL;
            URL.createObjectURL = () => { throw new Error('the disk is full'); };""")
        try:
            page.control("save-copy").click()
            page.wait(lambda d: d.execute_script("return document.body.dataset.saved ?? '0'") != count, "the save")
        finally:
            page.driver.execute_script("URL.createObjectURL = window.keptCreateObjectURL;")
        self.assertIn("the disk is full", page.message())
        self.assertTrue(self.title().startswith("demo.sav*"))


class NameDecodingTest(unittest.TestCase):
    def test_the_page_reads_each_code_page_as_the_other_faces_do(self):
        """The table marrow-cli's and the editor's decoder are tested with, read by the
        browser's decoder under the labels the page hands it."""
        table = json.loads((ROOT / "tests" / "support" / "name-decoding-cases.json").read_text(encoding="utf-8"))
        texts = page.driver.execute_script("""
            return arguments[0].map(({label, bytes}) => {
                const data = new Uint8Array((bytes.match(/../g) ?? []).map((pair) => parseInt(pair, 16)));
                return new TextDecoder(label).decode(data);
            });""", table["cases"])
        for case, text in zip(table["cases"], texts):
            self.assertEqual(text, case["text"], case["what"])


class MapTest(unittest.TestCase):
    def canvas(self):
        """The map canvas as the page shows it: (shown, width, height, opaque pixels, colours)."""
        page.idle()
        return page.driver.execute_script("""
            const canvas = document.getElementById('map');
            if (canvas.hidden || canvas.width === 0)
                return [!canvas.hidden, canvas.width, canvas.height, 0, 0];
            const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let opaque = 0;
            const colours = new Set();
            for (let i = 0; i < data.length; i += 4) {
                if (data[i + 3] === 0)
                    continue;
                ++opaque;
                colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
            }
            return [true, canvas.width, canvas.height, opaque, colours.size];""")

    def test_later_save_draws_its_world_and_an_early_one_says_it_has_none(self):
        saves = [path for path in real_saves() if path.name == "later-gen-large-map.sav"] or real_saves()[:1]
        if not saves:
            self.skipTest(f"no real saves in {REALDATA}")
        page.open(saves[0])
        shown, width, height, opaque, colours = self.canvas()
        self.assertTrue(shown)
        # The squares tile the diamond grid: about half the picture is covered, in many colours.
        self.assertGreater(opaque, width * height // 3)
        self.assertGreater(colours, 5)
        self.assertEqual(page.driver.find_element("id", "map-note").text, "")

        page.open(DEMO)
        self.assertTrue(page.is_open())
        self.assertEqual(self.canvas()[0], False)
        note = page.driver.find_element("id", "map-note").text
        self.assertIn("early generation", note)
        self.assertIn("no map", note)


if __name__ == "__main__":
    unittest.main()
