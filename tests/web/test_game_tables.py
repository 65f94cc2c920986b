"""The page's tables of the game (civilisations, cities, units, technologies) in headless
Chromium: they hold what `marrow-cli list` prints for the same save, narrow and sort as a
player asks, mark a city's or unit's square on the map, follow the document and never
take a name from the save for markup.

Needs build-web/site (scripts/web --no-serve) and build/src/cli/marrow-cli. Real saves are
read from ../shared/realdata (or MARROW_REALDATA_DIR), their cases skipped when absent."""

import csv
import io
import os
import pathlib
import subprocess
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from pagedriver import CLI, DEMO, REALDATA, ROOT, Session

MID_GAME = REALDATA / "contest-a-turn238.dcl.sav"
# Uncompressed, so that its bytes can be altered in place.
PLAIN_LATER = REALDATA / "later-gen-turn289.sav"
LISTS = ("civs", "cities", "units", "techs")
# Writes a small later save whose records hold out-of-range indices, empty names and
# control characters: built with the tools (scripts/test builds them), skipped without.
MAKE_DEMO_SAVE = pathlib.Path(os.environ.get("MARROW_MAKE_DEMO_SAVE", ROOT / "build" / "tools" / "make-demo-save"))

session = None
page = None
scratch = None


def setUpModule():
    global session, page, scratch
    session = Session("marrow-web-tables-")
    page, scratch = session.page, session.scratch


def tearDownModule():
    session.close()


def cli_list(what, path, civ=None):
    """(exit code, CSV rows with the header first, stderr) of marrow-cli list."""
    args = [str(CLI), "list", what, str(path), "--format", "csv"] + (["--civ", str(civ)] if civ is not None else [])
    done = subprocess.run(args, capture_output=True)
    rows = list(csv.reader(io.StringIO(done.stdout.decode("utf-8"), newline="")))
    # The list's own word, after whatever the load reported.
    said = [line for line in done.stderr.decode("utf-8").splitlines() if line.startswith("marrow-cli list")]
    return done.returncode, rows, said[-1] if said else ""


def page_table(what):
    """The table as the page shows it: the header row, then each row's cells as text, lists
    joined as the CSV joins them."""
    page.idle()
    rows = page.driver.execute_script("""
        const table = document.querySelector(`[data-id="table-${arguments[0]}"]`);
        if (!table.tHead.rows.length)
            return [];
        // The ticks that change a civilisation's technologies are no column of the list.
        const listed = (row) => [...row.cells].filter((cell) => !cell.classList.contains('tick'))
            .map((cell) => cell.textContent);
        return [listed(table.tHead.rows[0]), ...[...table.tBodies[0].rows].map(listed)];""", what)
    return rows[:1] + [[cell.replace("; ", ";") for cell in row] for row in rows[1:]]


def missing_text(what):
    page.idle()
    return page.driver.execute_script(
        "const p = document.querySelector(`[data-id=\"missing-${arguments[0]}\"]`); return p.hidden ? '' : p.textContent;",
        what)


def shown(data_id):
    return page.driver.execute_script(
        "const e = document.querySelector(`[data-id=\"${arguments[0]}\"]`); return e.checkVisibility();", data_id)


def choose_tab(what):
    page.control(f"tab-{what}").click()


def choose_civ(slot):
    Select(page.control("civ-filter")).select_by_value(str(slot))
    page.idle()


def header_button(what, key):
    return page.control(f"table-{what}").find_element(By.XPATH, f".//thead//button[text()='{key}']")


def synthetic_later_save():
    if not MAKE_DEMO_SAVE.is_file():
        return None
    path = pathlib.Path(scratch.name) / "synthetic-later.sav"
    subprocess.run([str(MAKE_DEMO_SAVE), "--later", str(path)], check=True)
    return path


def scratch_file(name, data):
    path = pathlib.Path(scratch.name) / name
    path.write_bytes(data)
    return path


class TablesTest(unittest.TestCase):
    def assert_tables_equal_the_cli(self, path, civ=None):
        for what in LISTS:
            with self.subTest(save=path.name, list=what, civ=civ):
                code, rows, error = cli_list(what, path, civ)
                if code == 0:
                    self.assertEqual(missing_text(what), "")
                    self.assertEqual(page_table(what), rows)
                else:
                    # What the save does not hold: the tab says the core's reason instead.
                    self.assertEqual(code, 1, error)
                    self.assertEqual(missing_text(what), error.removeprefix(f"marrow-cli list {what}: "))
                    self.assertFalse(shown(f"table-{what}"))

    def test_every_table_holds_what_the_cli_lists_and_the_filter_narrows_as_civ_does(self):
        saves = [DEMO] + [path for path in (synthetic_later_save(), MID_GAME) if path and path.is_file()]
        for path in saves:
            page.open(path)
            self.assert_tables_equal_the_cli(path)
            options = Select(page.control("civ-filter")).options
            filter_slots = [option.get_attribute("value") for option in options]
            # All, then each civilisation of the civs table by name, the barbarians among them.
            self.assertEqual(filter_slots[0], "-1")
            civs = cli_list("civs", path)[1][1:]
            self.assertEqual([[option.get_attribute("value"), option.text] for option in options[1:]],
                             [row[:2] for row in civs])
            for slot in (filter_slots[1], "0"):
                choose_civ(slot)
                self.assert_tables_equal_the_cli(path, civ=slot)
            choose_civ(-1)
        if not MID_GAME.is_file() or not MAKE_DEMO_SAVE.is_file():
            self.skipTest(f"without {MID_GAME} or {MAKE_DEMO_SAVE}: only the saves there are compared")

    def test_a_save_whose_walk_stopped_says_so_above_the_tabs(self):
        if not PLAIN_LATER.is_file():
            self.skipTest(f"no {PLAIN_LATER.name} in {REALDATA}")
        whole = PLAIN_LATER.read_bytes()
        cut = scratch_file("cut-short.sav", whole[: len(whole) * 2 // 3])
        page.open(cut)
        code, _, warning = cli_list("civs", cut)
        self.assertEqual(code, 0)
        # Where it stopped is the read-only reason the form gives beside its controls: the
        # page says it there once, and above the tabs what that means for the lists.
        note, reason = warning.removeprefix("marrow-cli list: ").split(". ", 1)
        self.assertEqual(page.control("game-stopped").text, note + ".")
        self.assertEqual(page.driver.execute_script("return document.body.innerText").count(reason), 1)
        self.assert_tables_equal_the_cli(cut)

    def test_numeric_columns_sort_as_numbers_and_a_second_click_reverses(self):
        mid_game = MID_GAME.is_file()
        page.open(MID_GAME if mid_game else DEMO)
        choose_tab("cities")
        keys = page_table("cities")[0]
        # An early save's cities hold no id (the cell is empty): its owners are numbers too.
        for key in ("id", "size") if mid_game else ("owner", "size"):
            with self.subTest(key=key):
                column = keys.index(key)
                for direction in ("ascending", "descending"):
                    header_button("cities", key).click()
                    values = [int(row[column]) for row in page_table("cities")[1:]]
                    self.assertEqual(values, sorted(values, reverse=direction == "descending"))
                    sorted_headers = page.driver.execute_script("""
                        return [...arguments[0].querySelectorAll('th[aria-sort]')].map(
                            (th) => [th.textContent, th.getAttribute('aria-sort')]);""", page.control("table-cities"))
                    self.assertEqual(sorted_headers, [[key, direction]])
        # Sorted as text, ids would not be in this order: the numbers really were compared as numbers.
        if not mid_game:
            return
        header_button("cities", "id").click()
        ids = [row[keys.index("id")] for row in page_table("cities")[1:]]
        if len({len(id) for id in ids}) > 1:
            self.assertNotEqual(ids, sorted(ids))

    def test_tabs_move_with_the_arrow_keys(self):
        page.open(DEMO)
        page.control("tab-civs").click()
        expected = [("ARROW_RIGHT", "cities"), ("ARROW_RIGHT", "units"), ("END", "techs"),
                    ("ARROW_RIGHT", "civs"), ("ARROW_LEFT", "techs"), ("HOME", "civs")]
        for key, what in expected:
            with self.subTest(key=key, to=what):
                page.driver.switch_to.active_element.send_keys(getattr(Keys, key))
                active = page.driver.switch_to.active_element
                self.assertEqual(active.get_attribute("data-id"), f"tab-{what}")
                self.assertEqual(active.get_attribute("aria-selected"), "true")
                self.assertEqual(active.get_attribute("role"), "tab")
                for other in LISTS:
                    self.assertEqual(page.driver.find_element(By.ID, f"panel-{other}").is_displayed(), other == what)

    def test_the_technology_ticks_are_one_tab_stop_moved_with_the_arrow_keys(self):
        path = synthetic_later_save()
        if path is None:
            self.skipTest(f"without {MAKE_DEMO_SAVE}")
        page.open(path)
        choose_tab("techs")
        body = page.control("table-techs").find_element(By.TAG_NAME, "tbody")
        ticks = body.find_elements(By.CSS_SELECTOR, "input[data-tech]")
        rows = body.find_elements(By.TAG_NAME, "tr")
        grid = [row.find_elements(By.CSS_SELECTOR, "input[data-tech]") for row in rows]
        self.assertTrue(len(grid) >= 3 and len(grid[0]) >= 2, "a grid of at least 3 x 2 ticks")
        last_row, last_column = len(grid) - 1, len(grid[0]) - 1

        def stops():
            return [box.get_attribute("data-id") for box in body.find_elements(By.CSS_SELECTOR, 'input[data-tech][tabindex="0"]')]

        self.assertEqual(stops(), [grid[0][0].get_attribute("data-id")])
        # Moves within the grid, stops at its edges, and Tab leaves it for what follows.
        page.driver.execute_script("arguments[0].focus()", grid[0][0])
        moves = [(Keys.ARROW_RIGHT, (0, 1)), (Keys.ARROW_DOWN, (1, 1)), (Keys.ARROW_LEFT, (1, 0)),
                 (Keys.ARROW_LEFT, (1, 0)), (Keys.ARROW_UP, (0, 0)), (Keys.ARROW_UP, (0, 0)),
                 (Keys.END, (0, last_column)), (Keys.HOME, (0, 0)), (Keys.CONTROL + Keys.END, (last_row, last_column)),
                 (Keys.ARROW_DOWN, (last_row, last_column)), (Keys.CONTROL + Keys.HOME, (0, 0)), (Keys.ARROW_DOWN, (1, 0))]
        for key, (row, column) in moves:
            with self.subTest(key=repr(key), to=(row, column)):
                page.driver.switch_to.active_element.send_keys(key)
                self.assertEqual(page.driver.switch_to.active_element, grid[row][column])
                self.assertEqual(stops(), [grid[row][column].get_attribute("data-id")])
        page.driver.switch_to.active_element.send_keys(Keys.TAB)
        self.assertNotIn(page.driver.switch_to.active_element, ticks)
        # Sorting builds the rows anew; the tick last focused stays the tab stop.
        kept = grid[1][0].get_attribute("data-id")
        header_button("techs", "index").click()
        header_button("techs", "index").click()
        page.idle()
        self.assertEqual(stops(), [kept])

    def test_selecting_a_city_or_a_unit_marks_its_square_on_the_map(self):
        if not MID_GAME.is_file() or not MAKE_DEMO_SAVE.is_file():
            self.skipTest(f"without {MID_GAME} or {MAKE_DEMO_SAVE}: only the saves there are compared")
        page.open(MID_GAME)
        page.wait(lambda d: d.execute_script("return !document.getElementById('map-shown').hidden"), "the map")
        for what, select in (("cities", "click"), ("units", "enter")):
            with self.subTest(list=what, by=select):
                choose_tab(what)
                table = page_table(what)
                keys, first = table[0], table[1]
                row = page.control(f"table-{what}").find_element(By.CSS_SELECTOR, "tbody tr")
                if select == "click":
                    row.click()
                else:
                    row.send_keys(Keys.ENTER)
                x, y = first[keys.index("x")], first[keys.index("y")]
                self.assertEqual(page.control("map").get_attribute("data-marked"), f"{x},{y}")
                self.assertEqual(row.get_attribute("aria-current"), "true")
                mark = page.control("map-mark")
                page.driver.execute_script("arguments[0].scrollIntoView({block: 'center', inline: 'center'})", mark)
                self.assertTrue(mark.is_displayed())
                # The ring's centre is on the square the core places there: the pointer at it
                # (the ring lets the pointer through to the map) asks the core what is there.
                ActionChains(page.driver).move_to_element(mark).perform()
                said = page.control("map-square")
                page.wait(lambda _: said.text.startswith(f"({x}, {y})"), f"the square ({x}, {y}); said {said.text!r}")
                if what == "cities":
                    self.assertIn(f"City: {first[keys.index('name')]}", said.text)

        # A city the save places off the map has no square to mark.
        synthetic = synthetic_later_save()
        if synthetic:
            page.open(synthetic)
            page.wait(lambda d: d.execute_script("return !document.getElementById('map-shown').hidden"), "the map")
            choose_tab("cities")
            page.control("table-cities").find_element(By.CSS_SELECTOR, "tbody tr").click()
            self.assertFalse(page.control("map-mark").is_displayed())
            self.assertIsNone(page.control("map").get_attribute("data-marked"))
            page.open(MID_GAME)
            page.wait(lambda d: d.execute_script("return !document.getElementById('map-shown').hidden"), "the map")

        # Zoomed in, the map scrolls inside its view: selecting a city far away brings it there.
        for _ in range(4):
            page.control("map-zoom-in").click()
        choose_tab("cities")
        rows = page.control("table-cities").find_elements(By.CSS_SELECTOR, "tbody tr")
        for row in (rows[-1], rows[0]):
            page.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", row)
            row.click()
            inside = page.driver.execute_script("""
                const mark = arguments[0].getBoundingClientRect(), view = arguments[1].getBoundingClientRect();
                return mark.left >= view.left && mark.right <= view.right && mark.top >= view.top && mark.bottom <= view.bottom;""",
                page.control("map-mark"), page.driver.find_element(By.ID, "map-view"))
            self.assertTrue(inside)

    def test_tables_follow_edits_and_go_with_their_document(self):
        page.open(DEMO)
        gold_column = page_table("civs")[0].index("gold")
        before = page_table("civs")[1][gold_column]
        page.control(1009).send_keys(Keys.HOME)
        box = page.control(1012)
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("4321" + Keys.ENTER)
        page.wait(lambda _: page_table("civs")[1][gold_column] == "4321", "the gold in the table")
        page.control("undo").click()
        page.wait(lambda _: page_table("civs")[1][gold_column] == before, "the gold undone in the table")

        page.open(scratch_file("notes.sav", b"Not a save at all.\n"))
        self.assertFalse(shown("table-civs"))
        self.assertEqual(page_table("civs"), [])

    def test_names_from_the_save_are_shown_as_text(self):
        if not PLAIN_LATER.is_file():
            self.skipTest(f"no {PLAIN_LATER.name} in {REALDATA}")
        data = PLAIN_LATER.read_bytes()
        _, cities, _ = cli_list("cities", PLAIN_LATER)
        name = next(row[1] for row in cities[1:] if len(row[1]) >= 7 and row[1].isascii())
        markup = ("<b>" + "&amp;" + "x" * len(name))[: len(name)]
        data = data.replace(name.encode("ascii") + b"\0", markup.encode("ascii") + b"\0")
        page.open(scratch_file("markup.sav", bytes(data)))
        choose_tab("cities")
        self.assertIn(markup, [row[1] for row in page_table("cities")[1:]])
        self.assertEqual(page.control("table-cities").find_elements(By.CSS_SELECTOR, "tbody b"), [])


if __name__ == "__main__":
    unittest.main()
