"""Marrow's page in a real browser (headless Chromium): what it shows for each kind of
file, and that what it saves is what marrow-cli writes for the same edits.

Run by scripts/test after scripts/web --no-serve; needs build/src/cli/marrow-cli.
Real saves are read from ../shared/realdata (or MARROW_REALDATA_DIR) and their cases
skipped when it is absent."""

import base64
import json
import os
import pathlib
import subprocess
import unittest
import urllib.request

from selenium.webdriver.common.keys import Keys

from pagedriver import CLI, DEMO, REALDATA, ROOT, SITE, Page, Session, SiteServer

RULES_TOOL = pathlib.Path(os.environ.get("MARROW_RULES_TOOL", ROOT / "build" / "tools" / "make-rules-file"))

session = None
server = None
page = None
scratch = None


def setUpModule():
    global session, server, page, scratch
    session = Session("marrow-web-test-")
    server, page, scratch = session.server, session.page, session.scratch


def tearDownModule():
    session.close()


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

    def test_refused_files_are_named_with_the_reason(self):
        png = b"\x89PNG\r\n\x1a\n" + bytes(40)
        cases = [
            ("notes.sav", b"These are my notes, not a save.\n", "it holds text, not a save"),
            ("empty.sav", b"", "the file is empty"),
            ("tiny.sav", b"\x01\x02\x03", "it holds only 3 bytes, too few to be a save"),
            ("cut.sav", b"CIV3\0", "it is cut short after 5 bytes, too few to be a save"),
            ("screenshot.sav", png, "it is a PNG picture"),
            ("rules.sav", b"BICX" + bytes(60), "it is the game's rules file, not a save"),
            ("binary.sav", bytes(range(256)), 'it does not begin with "CIV3" as every save of the game does'),
        ]
        # The game's own rules files, compressed or not, are told apart from saves.
        for rules in sorted(REALDATA.glob("*.bi[cq]")) if REALDATA.is_dir() else []:
            cases.append((rules.name, rules.read_bytes(), "it is the game's rules file, not a save"))
        for name, data, reason in cases:
            with self.subTest(name):
                page.open(DEMO)
                page.open(scratch_file(name, data))
                self.assertEqual(page.message(), f"{name} is not a save Marrow can read: {reason}.")
                self.assertFalse(page.is_open())
                self.assertTrue(page.control("save").get_attribute("disabled"))
                self.assertEqual(page.status(), f"{name} was not opened.")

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
        # Said once on the page: beside the controls, not again in the alert or the map's note.
        self.assertEqual(page.driver.execute_script("return document.body.innerText").count(reason), 1)
        self.assertNotIn(reason, page.message())
        self.assertTrue(page.control("save").get_attribute("disabled"))
        self.assertTrue(page.control("save-copy").get_attribute("disabled"))
        for data_id in (1006, 1012, 1013, 1019, 1022):
            self.assertEqual(page.control(data_id).get_attribute("aria-disabled"), "true", data_id)
            self.assertEqual(page.description(data_id), reason, data_id)
            self.assertEqual(page.control(data_id).get_attribute("title"), reason, data_id)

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


def png_pixels(data):
    """(width, height, RGBA rows) of an 8-bit RGBA PNG, as a canvas writes it."""
    import struct
    import zlib
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height, depth, colour_type = header[:4]
    assert (depth, colour_type) == (8, 6), header
    raw = zlib.decompress(b"".join(chunks))
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))[2]
                line[i] = (line[i] + nearest) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


class MapTest(unittest.TestCase):
    def map_picture(self):
        """The map as "Save map as PNG" downloads it: (name, width, height, opaque, colours)."""
        name, data = page.download("map-png")
        width, height, rows = png_pixels(data)
        opaque, colours = 0, set()
        for row in rows:
            for i in range(0, len(row), 4):
                if row[i + 3]:
                    opaque += 1
                    colours.add(row[i:i + 3])
        return name, width, height, opaque, len(colours)

    def test_later_save_draws_its_world_and_an_early_one_says_it_has_none(self):
        saves = [path for path in real_saves() if path.name == "later-gen-large-map.sav"] or real_saves()[:1]
        if not saves:
            self.skipTest(f"no real saves in {REALDATA}")
        page.open(saves[0])
        name, width, height, opaque, colours = self.map_picture()
        self.assertEqual(name, saves[0].name.replace(".sav", "-map.png"))
        # The squares tile the diamond grid: about half the picture is covered, in many colours.
        self.assertGreater(opaque, width * height // 3)
        self.assertGreater(colours, 5)
        self.assertEqual(page.driver.find_element("id", "map-note").text, "")

        page.open(DEMO)
        self.assertTrue(page.is_open())
        self.assertFalse(page.control("map").is_displayed())
        note = page.driver.find_element("id", "map-note").text
        self.assertIn("early generation", note)
        self.assertIn("no map", note)

    def test_squares_say_what_they_hold_from_the_pointer_and_the_keys(self):
        saves = [path for path in real_saves() if path.name == "later-gen-turn289.sav"]
        if not saves:
            self.skipTest(f"no later-gen-turn289.sav in {REALDATA}")
        from selenium.webdriver.common.action_chains import ActionChains
        page.open(saves[0])
        canvas = page.control("map")
        page.driver.execute_script("arguments[0].scrollIntoView()", canvas)
        said = page.driver.find_element("id", "map-square")

        def square_text():
            page.idle()
            return said.text

        ActionChains(page.driver).move_to_element_with_offset(canvas, 0, 0).perform()
        page.wait(lambda _: square_text(), "the square under the pointer")
        self.assertRegex(square_text(), r"^\(\d+, \d+\) [A-Z][a-z]+")
        first = square_text()
        # The keys move one square at a time along the diamond grid: x by two.
        canvas.send_keys(Keys.ARROW_RIGHT)
        page.wait(lambda _: square_text() != first, "the next square")
        x, y = map(int, first[1:first.index(")")].split(", "))
        self.assertTrue(square_text().startswith(f"({x + 2}, {y})"), square_text())

        # A city square names its city and its owner, as the desktop's tooltip does.
        owner_named = page.driver.execute_script("""
            return [...document.querySelectorAll('#map-legend .legend-civilisations li')].map((li) => li.textContent);""")
        self.assertTrue(owner_named)
        civ_names = set(page.civ_names())
        for entry in owner_named:
            self.assertIn(entry.split(" (slot")[0], civ_names)

        widths = []
        for button in ("map-zoom-in", "map-zoom-in", "map-zoom-out"):
            page.control(button).click()
            widths.append(canvas.size["width"])
        self.assertLess(widths[0], widths[1])
        self.assertGreater(widths[1], widths[2])
        # Ctrl+wheel zooms too.
        before = canvas.size["width"]
        page.driver.execute_script("""
            arguments[0].dispatchEvent(new WheelEvent('wheel', {deltaY: -300, ctrlKey: true, bubbles: true, cancelable: true,
                                                              clientX: 100, clientY: 100}));""", canvas)
        self.assertGreater(canvas.size["width"], before)


def largest_real_save():
    saves = real_saves()
    return max(saves, key=lambda path: path.stat().st_size) if saves else None


def toggle_victory(data_id=1015):
    """Ticks or unticks a victory box from the keyboard; returns the CLI argument for it."""
    box = page.control(data_id)
    was_on = box.is_selected()
    box.send_keys(Keys.SPACE)
    page.idle()
    return f"--victory={VICTORY_KEYS[data_id]}={'off' if was_on else 'on'}"


def leaving_is_asked():
    """Whether leaving the page now would ask first: the page's beforeunload handler runs
    and cancels (a browser then shows its own question)."""
    page.idle()
    return page.driver.execute_script("""
        const event = new Event('beforeunload', {cancelable: true});
        window.dispatchEvent(event);
        return event.defaultPrevented;""")


class LostEditsTest(unittest.TestCase):
    """Edits are never lost: leaving the page or opening another file asks first."""

    def question(self):
        dialog = page.driver.find_element("id", "question")
        return dialog.get_attribute("role"), dialog.text.splitlines()[0]

    def test_unsaved_changes_are_asked_about_before_another_file_opens(self):
        info = cli_info(DEMO)
        slot = listed_civs(info)[0]["slot"]
        notes = scratch_file("notes.sav", b"Not a save.\n")
        other = scratch_file("other.sav", DEMO.read_bytes())

        def typed_gold():
            box = page.control(1012)
            box.send_keys(Keys.CONTROL, "a")
            box.send_keys("4242")  # typed, not yet taken
            return f"--gold={slot}=4242"

        # edit, file opened next, answer, whether the edit is downloaded, what is open after
        cases = [
            ("victory, cancel", toggle_victory, other, "cancel", False, "demo.sav"),
            ("victory, discard", toggle_victory, other, "discard", False, "other.sav"),
            ("victory, save", toggle_victory, other, "save", True, "other.sav"),
            ("typed gold, save", typed_gold, other, "save", True, "other.sav"),
            ("victory, refused file, cancel", toggle_victory, notes, "cancel", False, "demo.sav"),
            ("victory, refused file, discard", toggle_victory, notes, "discard", False, None),
        ]
        for name, edit, following, answer, downloads, open_after in cases:
            with self.subTest(name):
                page.open(DEMO)
                argument = edit()
                if edit is toggle_victory:
                    self.assertIn("demo.sav*", page.driver.title)
                    self.assertTrue(leaving_is_asked())
                saved = page.driver.execute_script("return document.body.dataset.saved ?? '0'")
                page.open(following, unsaved=None)
                self.assertEqual(self.question(), ("alertdialog", "Save changes to demo.sav?"))
                if downloads:
                    _, data = page._download(lambda: page.control(f"question-{answer}").click())
                    self.assertEqual(data, cli_edit(DEMO, [argument]))
                else:
                    count = page.opened_count()
                    page.control(f"question-{answer}").click()
                    page.wait(lambda _: page.opened_count() != count, "the open to end")
                    self.assertEqual(page.driver.execute_script("return document.body.dataset.saved ?? '0'"), saved)
                page.idle()
                self.assertEqual(page.driver.find_element("id", "file-name").text, open_after or "")
                if open_after == "demo.sav":
                    # Kept with its edit, still unsaved.
                    self.assertIn("demo.sav*", page.driver.title)
                    _, data = page.download("save-copy")
                    self.assertEqual(data, cli_edit(DEMO, [argument]))
                elif open_after:
                    self.assertNotIn("*", page.driver.title)

    def test_a_dropped_file_is_asked_about_too(self):
        page.open(DEMO)
        toggle_victory()
        count = page.opened_count()
        page.driver.execute_script("""
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const data = new DataTransfer();
            data.items.add(new File([bytes], 'dropped.sav'));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));""",
                                   base64.b64encode(DEMO.read_bytes()).decode())
        page.answer("discard")
        page.wait(lambda _: page.opened_count() != count, "the dropped file")
        page.idle()
        self.assertEqual(page.driver.find_element("id", "file-name").text, "dropped.sav")
        self.assertNotIn("*", page.driver.title)

    def test_a_save_that_does_not_finish_keeps_the_document(self):
        page.open(DEMO)
        argument = toggle_victory()
        page.driver.execute_script("""
            window.keptCreateObjectURL = URL.createObjectURL;
            URL.createObjectURL = () => { throw new Error('the disk is full'); };""")
        try:
            page.open(scratch_file("other.sav", DEMO.read_bytes()), unsaved="save")
        finally:
            page.driver.execute_script("URL.createObjectURL = window.keptCreateObjectURL;")
        self.assertIn("the disk is full", page.message())
        self.assertEqual(page.driver.find_element("id", "file-name").text, "demo.sav")
        self.assertIn("demo.sav*", page.driver.title)
        self.assertIn("still open with its changes", page.status())
        _, data = page.download("save-copy")
        self.assertEqual(data, cli_edit(DEMO, [argument]))

    def test_typed_values_count_as_unsaved_when_leaving(self):
        page.open(DEMO)
        self.assertFalse(leaving_is_asked())
        for data_id in (1012, 1006):
            with self.subTest(data_id):
                page.open(DEMO)
                box = page.control(data_id)
                box.send_keys(Keys.CONTROL, "a")
                box.send_keys("12")
                self.assertTrue(leaving_is_asked())

    def test_files_chosen_while_another_opens_wait_their_turn(self):
        largest = largest_real_save() or DEMO
        other = scratch_file("second.sav", DEMO.read_bytes())
        page.open(DEMO)
        count = int(page.opened_count())
        # Both chosen at once: the second arrives while the first is opening.
        page.control("open").send_keys(str(largest))
        page.control("open").send_keys(str(other))
        page.wait(lambda _: int(page.opened_count()) == count + 2, "both files")
        page.idle()
        self.assertEqual(page.driver.find_element("id", "file-name").text, "second.sav")
        self.assertEqual(page.value(1004), str(cli_info(DEMO)["turn"]))

    def test_a_file_chosen_before_the_module_runs_opens_once_it_does(self):
        fresh = Page(server)
        try:
            fresh.driver.get(server.url + "?again")
            # Right after the page's load, before the module has answered.
            fresh.control("open").send_keys(str(DEMO))
            fresh.wait(lambda d: d.execute_script("return document.body.dataset.opened") == "1", "the file")
            fresh.idle()
            self.assertEqual(fresh.driver.find_element("id", "file-name").text, "demo.sav")
            self.assertEqual(fresh.value(1004), str(cli_info(DEMO)["turn"]))
        finally:
            fresh.close()


class SavingTest(unittest.TestCase):
    def test_the_status_says_where_the_save_went_and_focus_comes_back(self):
        page.open(DEMO)
        self.assertEqual(page.driver.switch_to.active_element.get_attribute("data-id"), "1009")
        box = page.control(1012)
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("55")
        page.save_with_keyboard()
        self.assertEqual(page.status(), "Saved demo.sav — downloaded to your downloads folder")
        self.assertEqual(page.driver.switch_to.active_element.get_attribute("data-id"), "1012")

    def test_a_file_opened_through_the_picker_is_written_back_to_it(self):
        info = cli_info(DEMO)
        slot = listed_civs(info)[0]["slot"]
        # The browser's file picker, as a page sees it: a handle that reads and writes.
        page.driver.execute_script("""
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            window.written = null;
            window.showOpenFilePicker = async () => [{
                kind: 'file', name: 'demo.sav',
                getFile: async () => new File([bytes], 'demo.sav'),
                createWritable: async () => {
                    const parts = [];
                    return {write: async (data) => parts.push(data),
                            close: async () => { window.written = btoa(String.fromCharCode(...new Uint8Array(await new Blob(parts).arrayBuffer()))); }};
                },
            }];""", base64.b64encode(DEMO.read_bytes()).decode())
        try:
            count = page.opened_count()
            page.control("open-button").click()
            page.wait(lambda _: page.opened_count() != count or page.question_open(), "the picked file")
            if page.question_open():
                page.control("question-discard").click()
                page.wait(lambda _: page.opened_count() != count, "the picked file")
            box = page.control(1012)
            box.send_keys(Keys.CONTROL, "a")
            box.send_keys("808" + Keys.ENTER)
            saved = page.driver.execute_script("return document.body.dataset.saved ?? '0'")
            page.control("save").click()
            page.wait(lambda d: d.execute_script("return document.body.dataset.saved") != saved, "the save")
            self.assertEqual(page.status(), "Saved to demo.sav")
            written = base64.b64decode(page.driver.execute_script("return window.written"))
            self.assertEqual(written, cli_edit(DEMO, [f"--gold={slot}=808"]))
            self.assertEqual(list(page.downloads.iterdir()), [])
        finally:
            page.driver.execute_script("delete window.showOpenFilePicker;")


class TruthTest(unittest.TestCase):
    """The form shows the open document and nothing older."""

    def map_shown(self):
        page.idle()
        return tuple(page.driver.execute_script("""
            const canvas = document.getElementById('map');
            return [getComputedStyle(canvas).display !== 'none' && canvas.offsetHeight > 0,
                    !document.getElementById('map-section').hidden];"""))

    def test_the_map_belongs_to_the_open_document(self):
        later = [path for path in real_saves() if path.name == "later-gen-turn289.sav"] or real_saves()[:1]
        if not later:
            self.skipTest(f"no real saves in {REALDATA}")
        whole = later[0].read_bytes()
        cut = scratch_file("cut-short.sav", whole[:20000])
        cases = [
            # file opened after a save with a map, (canvas shown, section shown)
            (DEMO, (False, True)),
            (scratch_file("notes.sav", b"Not a save.\n"), (False, False)),
            (cut, (False, True)),
        ]
        for following, expected in cases:
            with self.subTest(following.name):
                page.open(later[0])
                self.assertEqual(self.map_shown(), (True, True))
                page.open(following)
                self.assertEqual(self.map_shown(), expected)

    def test_messages_belong_to_their_moment(self):
        page.open(DEMO)
        cases = [
            # box, refused text, accepted text
            (1012, "123456789", "500"),
            (1006, "2501", "400"),
        ]
        for data_id, refused, accepted in cases:
            with self.subTest(data_id):
                box = page.control(data_id)
                box.send_keys(Keys.CONTROL, "a")
                box.send_keys(refused + Keys.ENTER)
                self.assertTrue(page.expect_message("Please enter") != "")
                self.assertTrue(page.message().startswith("Please enter an integer"))
                box.send_keys(Keys.CONTROL, "a")
                box.send_keys(accepted + Keys.ENTER)
                self.assertEqual(page.expect_message(""), "")
                self.assertEqual(page.value(data_id), accepted)
        # A refusal is the old document's: the next one starts without it.
        box = page.control(1012)
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("123456789" + Keys.ENTER)
        self.assertTrue(page.expect_message("Please enter an integer between 0 and 99999999.").startswith("Please"))
        page.open(DEMO)
        self.assertEqual(page.message(), "")

    def test_bytes_quoted_from_a_damaged_file_are_escaped(self):
        later = [path for path in real_saves() if path.name == "later-gen-turn289.sav"]
        if not later:
            self.skipTest(f"no later-gen-turn289.sav in {REALDATA}")
        whole = later[0].read_bytes()
        at = whole.index(b"TILE")
        damaged = scratch_file("damaged.sav", whole[:at] + b"\x00\x1f/n" + whole[at + 4:])
        page.open(damaged)
        reason = page.description(1006)
        self.assertIn('it found "\\x00\\x1f/n" there', reason)
        self.assertNotIn("\ufffd", reason)
        self.assertNotIn("?", reason)

    def test_unusable_controls_say_why_and_the_seed_says_it_changed(self):
        later = real_saves()[:1]
        if later:
            page.open(later[0])
            for data_id in (1010, 1022):
                with self.subTest(data_id):
                    element = page.control(data_id)
                    self.assertEqual(element.get_attribute("aria-disabled"), "true")
                    self.assertTrue(element.get_attribute("title"))
                    self.assertEqual(element.get_attribute("title"), page.description(data_id))
        page.open(DEMO)
        page.control(1019).send_keys(Keys.SPACE)
        page.idle()
        self.assertEqual(page.status(), "New seed chosen.")
        self.assertEqual(page.message(), "")

    def test_the_help_panel_lists_the_shortcuts(self):
        page.open(DEMO)
        panel = page.driver.find_element("id", "help-panel")
        for opener in ("key", "button"):
            with self.subTest(opener):
                if opener == "key":
                    page.control(1009).send_keys("?")
                else:
                    page.control("help").click()
                page.wait(lambda _: panel.is_displayed(), "the help panel")
                text = panel.text
                for shortcut in ("Ctrl+O", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+Z", "Ctrl+Y"):
                    self.assertIn(shortcut, text)
                page.driver.find_element("id", "help-close").click()
                page.wait(lambda _: not panel.is_displayed(), "the help panel to close")
        # In a text box "?" is typed, not a shortcut.
        page.control(1012).send_keys("?")
        self.assertFalse(panel.is_displayed())


# WCAG's contrast of two sRGB colours.
def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


# Every element that shows text, its colour and the colour behind it (the nearest opaque
# background up the tree), and whether anything on the way makes it see-through.
TEXT_COLOURS = """
    const parse = (text) => (text.match(/[\\d.]+/g) || []).map(Number);
    const out = [];
    for (const element of document.querySelectorAll('body *')) {
        const style = getComputedStyle(element);
        const box = element.getBoundingClientRect();
        const text = [...element.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join('').trim()
            || (element.matches('input[type=text], select') ? (element.value || 'x') : '');
        if (!text || box.width === 0 || style.visibility === 'hidden' || element.closest('[hidden], dialog:not([open])'))
            continue;
        let opacity = 1;
        let background = null;
        for (let at = element; at; at = at.parentElement) {
            const atStyle = getComputedStyle(at);
            opacity *= Number(atStyle.opacity);
            const colour = parse(atStyle.backgroundColor);
            if (!background && colour.length >= 3 && (colour.length === 3 || colour[3] === 1))
                background = colour.slice(0, 3);
        }
        out.push({what: element.tagName + ' ' + text.slice(0, 30), colour: parse(style.color), background, opacity});
    }
    return out;"""


class LooksTest(unittest.TestCase):
    def scheme(self, name):
        page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": name}]})

    def test_text_and_focus_contrast_in_both_schemes(self):
        later = [path for path in real_saves() if ".dcl." not in path.name]
        try:
            for scheme in ("light", "dark"):
                self.scheme(scheme)
                # A read-only save shows every kind of text: muted, disabled, reasons.
                states = [DEMO]
                if later:
                    states.append(scratch_file("cut-short.sav", later[0].read_bytes()[:200000]))
                for path in states:
                    page.open(path)
                    if path == DEMO:
                        box = page.control(1012)
                        box.send_keys(Keys.CONTROL, "a")
                        box.send_keys("123456789" + Keys.ENTER)  # a refusal, in the alert's colour
                        page.expect_message("Please enter an integer between 0 and 99999999.")
                    page.idle()
                    for entry in page.driver.execute_script(TEXT_COLOURS):
                        with self.subTest(scheme=scheme, file=path.name, what=entry["what"]):
                            self.assertEqual(entry["opacity"], 1)
                            self.assertGreaterEqual(contrast(entry["colour"][:3], entry["background"]), 4.5)
                    # The focus ring against the page.
                    page.control(1009).send_keys(Keys.TAB)
                    ring, behind = page.driver.execute_script("""
                        const parse = (text) => (text.match(/[\\d.]+/g) || []).map(Number);
                        return [parse(getComputedStyle(document.activeElement).outlineColor),
                                parse(getComputedStyle(document.body).backgroundColor)];""")
                    with self.subTest(scheme=scheme, file=path.name, what="focus ring"):
                        self.assertGreaterEqual(contrast(ring[:3], behind[:3]), 3)
        finally:
            page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    def test_a_narrow_screen_keeps_the_toolbar_on_one_line(self):
        narrow = Page(server, width=400, height=800)
        try:
            # A headless window keeps a wider minimum; the viewport is made exactly 400 px.
            narrow.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                          {"width": 400, "height": 800, "deviceScaleFactor": 1, "mobile": False})
            self.assertEqual(narrow.driver.execute_script("return window.innerWidth"), 400)
            tops, names, hint, width = narrow.driver.execute_script("""
                const buttons = [...document.querySelectorAll('.toolbar button, .toolbar h1')];
                return [buttons.map((b) => Math.round(b.getBoundingClientRect().top + b.getBoundingClientRect().height / 2)),
                        buttons.filter((b) => b.tagName === 'BUTTON').map((b) => b.dataset.id),
                        document.querySelector('.drop-hint').getBoundingClientRect().bottom,
                        document.documentElement.clientWidth];""")
            self.assertEqual(len(set(tops)), 1, tops)
            self.assertLessEqual(hint, 800)
            labels = {"open-button": "Open…", "save": "Save", "save-copy": "Save a copy", "help": "Help"}
            for data_id, label in labels.items():
                self.assertEqual(narrow.control(data_id).accessible_name, label)
            self.assertIn("undo", names)
            saves = [path for path in real_saves() if path.name == "later-gen-large-map.sav"] or real_saves()[:1]
            if saves:
                narrow.open(saves[0])
                narrow.idle()
                right, scroll = narrow.driver.execute_script("""
                    return [document.getElementById('map').getBoundingClientRect().right,
                            document.documentElement.scrollWidth];""")
                self.assertLessEqual(right, width)
                self.assertLessEqual(scroll, width)
        finally:
            narrow.close()


class RulesFileTest(unittest.TestCase):
    """Names from a rules file the player picks: used only for saves whose tables it fits,
    the same names marrow-cli info --rules gives, kept for the next visit until forgotten."""

    def test_a_rules_file_names_the_save_it_fits_and_is_kept_until_forgotten(self):
        save = REALDATA / "later-gen-turn289.sav"
        other_game = REALDATA / "rules-v12-bicx.biq"
        if not save.exists() or not other_game.exists():
            self.skipTest(f"no real files in {REALDATA}")
        counts = cli_info(save)["rules"]
        races = [f"Race {i}" for i in range(max(civ["race"] for civ in cli_info(save)["civs"]) + 1)]
        fitting = pathlib.Path(scratch.name) / "fitting.biq"
        subprocess.run([str(RULES_TOOL), str(fitting), str(counts["techs"]), str(counts["buildings"]),
                        str(counts["unitTypes"]), str(counts["resources"]), *races], check=True)
        named = json.loads(subprocess.run([str(CLI), "info", "--rules", str(fitting), str(save)], check=True,
                                          capture_output=True).stdout)
        self.assertEqual(named["rules"]["source"], "file")
        expected = [civ["name"] for civ in named["civs"] if civ["listed"]]

        visitor = Page(server)
        try:
            visitor.open(save)
            unnamed = visitor.civ_names()
            self.assertTrue(all(name.startswith("Civilisation ") for name in unnamed), unnamed)

            # Another game's rules: refused with the counts side by side, nothing named.
            visitor.give_rules(other_game)
            self.assertEqual(visitor.expect_message(
                "rules-v12-bicx.biq does not fit this save: technologies 91 (save 83), unit types 155 (save 141)."),
                "rules-v12-bicx.biq does not fit this save: technologies 91 (save 83), unit types 155 (save 141).")
            self.assertEqual(visitor.civ_names(), unnamed)
            self.assertTrue(visitor.control("rules-forget").get_attribute("hidden"))

            # Rules that fit: the names at once, as the CLI gives them; not a byte of the save changes.
            visitor.give_rules(fitting)
            self.assertEqual(visitor.civ_names(), expected)
            self.assertEqual(visitor.expect_message(""), "")
            self.assertEqual(visitor.control("rules-shown").text, "Names from fitting.biq.")
            _, written = visitor.download("save-copy")
            self.assertEqual(written, save.read_bytes())

            # Kept for the next visit.
            visitor.driver.refresh()
            visitor.wait(lambda d: d.execute_script("return document.body.dataset.rulesRestored === 'true'"),
                         "the kept rules file")
            visitor.open(save)
            self.assertEqual(visitor.civ_names(), expected)

            # Forgotten: the names go, now and at the next visit.
            count = visitor.driver.execute_script("return document.body.dataset.rules ?? '0'")
            visitor.control("rules-forget").click()
            visitor.wait(lambda d: d.execute_script("return document.body.dataset.rules ?? '0'") != count, "forgetting")
            self.assertEqual(visitor.civ_names(), unnamed)
            self.assertEqual(visitor.control("rules-shown").text, "")
            visitor.driver.refresh()
            visitor.wait(lambda d: d.execute_script("return document.body.dataset.rulesRestored === 'true'"),
                         "the page to start")
            visitor.open(save)
            self.assertEqual(visitor.civ_names(), unnamed)
        finally:
            visitor.close()

    def test_a_file_that_is_no_rules_file_is_refused_plainly(self):
        visitor = Page(server)
        try:
            visitor.give_rules(DEMO)
            self.assertEqual(visitor.expect_message(
                'demo.sav is not a rules file of the game: it does not begin with "BICXVER#" or "BIC VER#" as they do.'),
                'demo.sav is not a rules file of the game: it does not begin with "BICXVER#" or "BIC VER#" as they do.')
            self.assertEqual(visitor.control("rules-shown").text, "")
        finally:
            visitor.close()


class OfflineTest(unittest.TestCase):
    def test_the_page_reloads_with_the_server_stopped(self):
        own = SiteServer()
        visitor = Page(own)
        try:
            with urllib.request.urlopen(own.url + "sw.js") as response:
                policy = response.headers["Content-Security-Policy"]
            self.assertIn("connect-src 'self'", policy)
            with urllib.request.urlopen(own.url + "manifest.webmanifest") as response:
                manifest = json.loads(response.read())
            self.assertEqual({icon["sizes"] for icon in manifest["icons"]}, {"any", "192x192", "512x512"})
            own.close()
            visitor.driver.refresh()
            visitor.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"),
                         "the module to start offline")
            visitor.open(DEMO)
            self.assertEqual(visitor.value(1004), str(cli_info(DEMO)["turn"]))
        finally:
            visitor.close()

    def test_opened_from_disk_the_page_says_how_to_serve_it(self):
        local = Page(server)
        try:
            local.driver.get((SITE / "index.html").resolve().as_uri())
            note = local.driver.find_element("id", "from-disk")
            self.assertTrue(note.is_displayed())
            self.assertIn("python3 -m http.server", note.text)
            self.assertNotIn("Loading", local.status())
        finally:
            local.close()
        # Served, the note is gone.
        self.assertFalse(page.driver.find_element("id", "from-disk").is_displayed())


if __name__ == "__main__":
    unittest.main()
