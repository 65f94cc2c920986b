"""Changing the game from the page's tables in headless Chromium: a technology granted
from its tick writes the bytes marrow-cli edit writes, one that needs more asks first and
Cancel changes nothing, Undo gives the bytes back, a refused unit edit says the core's
reason beside the editors, Check says what marrow-cli check says, and an early save's
editors say why they cannot be used.

Needs build-web/site (scripts/web --no-serve) and build/src/cli/marrow-cli. The real save is
read from ../shared/realdata (or MARROW_REALDATA_DIR); its cases are skipped when absent."""

import json
import pathlib
import subprocess
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from pagedriver import CLI, DEMO, REALDATA, Session

MID_GAME = REALDATA / "contest-a-turn238.dcl.sav"

session = None
page = None
scratch = None


def setUpModule():
    global session, page, scratch
    session = Session("marrow-web-edits-")
    page, scratch = session.page, session.scratch


def tearDownModule():
    session.close()


def cli(*args):
    return subprocess.run([str(CLI), *map(str, args)], capture_output=True)


def cli_edit(source, *args):
    out = pathlib.Path(scratch.name) / "cli-out.sav"
    done = cli("edit", source, "-o", out, *args)
    if done.returncode != 0:
        raise AssertionError(done.stderr.decode())
    data = out.read_bytes()
    out.unlink()
    return data


def listed(what, path):
    return json.loads(cli("list", what, path, "--format", "json").stdout)


def techs_to_grant(path):
    """For the first civilisation the page lets change (slot 1 up, in play): a technology
    whose prerequisites it knows, and one with prerequisites it does not (with how many)."""
    techs = listed("techs", path)
    for slot in sorted({civ["slot"] for civ in listed("civs", path) if civ["slot"] >= 1}):
        known = {tech["index"] for tech in techs if slot in tech["knownBy"]}
        ready = [t for t in techs if t["index"] not in known and set(t["prerequisites"]) <= known]

        def missing(tech, seen):
            for p in tech["prerequisites"]:
                if p not in known and p not in seen:
                    seen.add(p)
                    missing(techs[p], seen)
            return seen

        needing = [(t, len(missing(t, set()))) for t in techs if t["index"] not in known and missing(t, set())]
        if ready and needing:
            return slot, ready[0], max(needing, key=lambda pair: pair[1])
    raise AssertionError("no civilisation lacks a technology")


def tick(slot, tech):
    page.idle()
    box = page.control(f"tech-known-{slot}-{tech}")
    page.driver.execute_script("arguments[0].scrollIntoView({block: 'center', inline: 'center'})", box)
    return box


def said(where):
    """What the page says beside an editor; written a frame after the answer."""
    page.idle()
    element = page.control(f"said-{where}")
    page.wait(lambda _: element.text, f"a word beside the {where}")
    return element.text


def choose_tab(what):
    page.control(f"tab-{what}").click()
    page.idle()


class GameEditTest(unittest.TestCase):
    def setUp(self):
        if not MID_GAME.is_file():
            self.skipTest(f"without {MID_GAME}")

    def test_a_granted_technology_writes_the_cli_bytes_and_undo_gives_the_original_back(self):
        slot, ready, (needing, missing) = techs_to_grant(MID_GAME)
        page.open(MID_GAME)
        _, original = page.download()
        choose_tab("techs")

        # Its prerequisites known: granted at once, as marrow-cli grants it.
        tick(slot, ready["index"]).click()
        page.wait(lambda _: tick(slot, ready["index"]).is_selected(), "the tick")
        self.assertFalse(page.question_open())
        _, granted = page.download()
        self.assertEqual(granted, cli_edit(MID_GAME, "--grant-tech", f"{slot}={ready['index']}"))
        page.control("undo").click()
        page.wait(lambda _: not tick(slot, ready["index"]).is_selected(), "the tick undone")
        self.assertEqual(page.download()[1], original)

        # Prerequisites missing: asked, naming them; Cancel leaves everything as it was.
        tick(slot, needing["index"]).send_keys(Keys.SPACE)
        page.wait(lambda _: page.question_open(), "the question")
        go = page.control("question-grant-all")
        self.assertEqual(go.text, f"Grant all {missing + 1}")
        self.assertEqual(page.driver.find_element(By.ID, "question").get_attribute("role"), "alertdialog")
        self.assertIn(needing["name"], page.driver.find_element(By.ID, "question-text").text)
        page.control("question-cancel").click()
        self.assertEqual(said("techs"), "Nothing was changed.")
        self.assertFalse(tick(slot, needing["index"]).is_selected())
        self.assertEqual(page.control("undo").get_attribute("aria-disabled"), "true")
        self.assertEqual(page.download()[1], original)

        # Granted with all it needs: the bytes marrow-cli writes, which grants them too.
        tick(slot, needing["index"]).click()
        page.answer("grant-all")
        page.wait(lambda _: tick(slot, needing["index"]).is_selected(), "the tick")
        self.assertEqual(page.download()[1], cli_edit(MID_GAME, "--grant-tech", f"{slot}={needing['index']}"))

        # Taking a prerequisite back asks to remove what needs it; Cancel keeps them.
        prerequisite = needing["prerequisites"][0]
        tick(slot, prerequisite).click()
        page.wait(lambda _: page.question_open(), "the question")
        self.assertTrue(page.control("question-remove-all").text.startswith("Remove all "))
        page.control("question-cancel").click()
        self.assertTrue(tick(slot, prerequisite).is_selected())
        page.control("undo").click()
        page.wait(lambda _: not tick(slot, needing["index"]).is_selected(), "the grant undone")
        self.assertEqual(page.download()[1], original)

    def test_a_refused_unit_edit_says_the_cores_reason_beside_the_editors(self):
        page.open(MID_GAME)
        choose_tab("units")
        # A unit no other carries, so that what is refused is the damage itself.
        keys = [th.text for th in page.control("table-units").find_elements(By.CSS_SELECTOR, "thead th")]
        row = next(tr for tr in page.control("table-units").find_elements(By.CSS_SELECTOR, "tbody tr")
                   if not tr.find_elements(By.TAG_NAME, "td")[keys.index("carriedBy")].text)
        page.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", row)
        row.click()
        unit = row.find_elements(By.TAG_NAME, "td")[0].text
        # No level has so many hit points.
        done = cli("edit", MID_GAME, "-o", pathlib.Path(scratch.name) / "refused.sav", "--unit", f"{unit}:damage=1000")
        self.assertEqual(done.returncode, 2)
        reason = done.stderr.decode().strip().removeprefix(f"marrow-cli edit: --unit {unit}:damage=1000: ")
        damage = page.control("unit-damage")
        before = damage.get_attribute("value")
        damage.send_keys(Keys.CONTROL, "a")
        damage.send_keys("1000" + Keys.ENTER)
        self.assertEqual(said("units"), reason)
        self.assertEqual(page.value("unit-damage"), before)
        self.assertEqual(page.control("undo").get_attribute("aria-disabled"), "true")

    def test_check_says_every_copy_agrees_as_the_cli_does(self):
        page.open(MID_GAME)
        page.control("check-game").click()
        report = page.control("check-report")
        page.wait(lambda _: report.is_displayed() and report.text, "the report")
        self.assertEqual(report.text, cli("check", MID_GAME).stdout.decode().strip())


class EarlySaveTest(unittest.TestCase):
    def test_an_early_saves_editors_are_disabled_and_say_why(self):
        page.open(DEMO)
        choose_tab("cities")
        page.control("table-cities").find_element(By.CSS_SELECTOR, "tbody tr").click()
        civ = Select(page.control("civ-filter")).options[1].get_attribute("value")
        Select(page.control("civ-filter")).select_by_value(civ)
        page.idle()
        for data_id in ("city-buildings", "reveal-map", "grant-era", "check-game", "unit-experience", "unit-damage",
                        "unit-type", "unit-owner"):
            with self.subTest(control=data_id):
                self.assertEqual(page.control(data_id).get_attribute("aria-disabled"), "true")
                self.assertIn("early save", page.description(data_id))
        page.control("city-buildings").click()
        page.control("reveal-map").click()
        page.idle()
        self.assertFalse(page.driver.find_element(By.ID, "buildings-dialog").get_attribute("open"))
        self.assertEqual(page.control("undo").get_attribute("aria-disabled"), "true")


if __name__ == "__main__":
    unittest.main()
