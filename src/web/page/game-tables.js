// The game's four tables under the form: civilisations, cities, units and technologies, as
// `marrow-cli list` gives them. The core makes the rows (keys, order, what is null, which
// rows a civilisation filter keeps); the page sorts what it was given and marks a city's or
// a unit's square on the map. Text from the save goes in as text, never as markup.

const LISTS = ['civs', 'cities', 'units', 'techs'];
// Lists whose rows stand on a square, which selecting them marks.
const PLACED = new Set(['cities', 'units']);
const ALL = '-1';

// A carriage return is written as a reference too: the parser would make a raw one a line feed.
const escapes = {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;', '\r': '&#13;'};
const escape = (text) => String(text).replace(/[&<>"'\r]/g, (c) => escapes[c]);
const collator = new Intl.Collator(undefined, {numeric: true, sensitivity: 'base'});

const byId = (id) => document.getElementById(id);

// call: asks the core in the worker; markSquare({x, y}) marks a square on the map (null
// clears it); saidElsewhere() is what the page already says beside the form, and
// saidElsewhereId() the id of the paragraph that says it; ask(text,
// buttons, focused) puts a question in the page's dialog; applied(changes) shows the
// document's change events (the form, the history and these tables follow them).
export function createGameTables({call, markSquare, saidElsewhere, saidElsewhereId, ask, applied}) {
    const section = byId('game-tables');
    const stopped = byId('game-stopped');
    const filter = byId('civ-filter');
    const sorted = byId('game-sorted');
    const tabs = LISTS.map((list) => byId(`tab-${list}`));
    let answer = null;      // the core's last answer
    let generation = 0;     // counts reads, so that a late answer to an old one is dropped
    const sorts = {};       // list -> {column, descending}
    const selected = {};    // list -> the row index selected, in the core's order

    const panel = (list) => byId(`panel-${list}`);
    const table = (list) => panel(list).querySelector('table');
    // The technology tick that is the techs table's tab stop (its data-id).
    let focusedTick;

    // Re-reads the tables of the open document, keeping the filter where it can.
    async function refresh() {
        const turn = ++generation;
        const slot = filter.value || ALL;
        const read = await call('gameTables', Number(slot));
        if (turn !== generation)
            return;
        if (!read.open) {
            clear();
            return;
        }
        showFilter(read.civilisations, slot);
        if (filter.value !== slot) {
            // The civilisation filtered on is gone: all of them again.
            await refresh();
            return;
        }
        answer = read;
        // Where the walk stopped is the read-only reason the form already gives: said once.
        const elsewhere = saidElsewhere();
        stopped.textContent = elsewhere ? read.stopped.replace(elsewhere, '').trim() : read.stopped;
        stopped.hidden = !stopped.textContent;
        for (const list of LISTS)
            show(list);
        editors.show();
        section.hidden = false;
    }

    function clear() {
        ++generation;
        answer = null;
        focusedTick = undefined;
        section.hidden = true;
        stopped.textContent = '';
        sorted.textContent = '';
        filter.replaceChildren();
        editors.clear();
        for (const list of LISTS) {
            table(list).tHead.replaceChildren();
            table(list).tBodies[0].replaceChildren();
            delete sorts[list];
            delete selected[list];
        }
        markSquare(null);
    }

    function showFilter(civilisations, slot) {
        const options = [new Option('All civilisations', ALL)];
        for (const civ of civilisations)
            options.push(new Option(civ.name, String(civ.slot)));
        filter.replaceChildren(...options);
        filter.value = options.some((option) => option.value === slot) ? slot : ALL;
    }

    // The table of one list, headed by its keys, its rows in the order sorted.
    function show(list) {
        const {keys, numeric, rows, missing} = answer.tables[list];
        const note = panel(list).querySelector('.game-missing');
        note.textContent = missing;
        note.hidden = !missing;
        panel(list).querySelector('.table-scroll').hidden = Boolean(missing);
        const sort = sorts[list];
        const head = document.createElement('tr');
        keys.forEach((key, column) => {
            const th = document.createElement('th');
            th.scope = 'col';
            if (numeric[column])
                th.className = 'numeric';
            if (sort?.column === column)
                th.setAttribute('aria-sort', sort.descending ? 'descending' : 'ascending');
            const button = document.createElement('button');
            button.type = 'button';
            button.dataset.column = String(column);
            button.textContent = key;
            th.append(button);
            head.append(th);
        });
        const ticks = list === 'techs' && !missing ? editors.tickColumns() : [];
        for (const civ of ticks) {
            const th = document.createElement('th');
            th.scope = 'col';
            th.className = 'tick';
            th.textContent = civ.name;
            head.append(th);
        }
        table(list).tHead.replaceChildren(head);
        showRows(list, keys, numeric, rows, sort, ticks);
    }

    // One string of escaped markup for the whole body: one layout, however many rows.
    function showRows(list, keys, numeric, rows, sort, ticks = []) {
        const order = rows.map((_, index) => index);
        if (sort) {
            const value = numeric[sort.column]
                ? (row) => row[sort.column] === null ? null : Number(row[sort.column])
                : (row) => cellText(row[sort.column]);
            const compare = numeric[sort.column] ? (a, b) => a - b : collator.compare;
            order.sort((a, b) => {
                const left = value(rows[a]);
                const right = value(rows[b]);
                // Empty cells go last either way.
                if (left === null || right === null)
                    return left === right ? 0 : left === null ? 1 : -1;
                return (sort.descending ? -1 : 1) * compare(left, right);
            });
        }
        const placed = PLACED.has(list);
        const indexColumn = keys.indexOf('index');
        const nameColumn = keys.indexOf('name');
        const knownColumn = keys.indexOf('knownBy');
        const locked = editors.reason();
        const lockedBy = locked ? editors.lockedBy() : '';
        const classes = keys.map((_, column) => numeric[column] ? ' class="numeric"' : '');
        let html = '';
        let first = true;
        for (const index of order) {
            const row = rows[index];
            const chosen = selected[list] === index;
            // Rows of a placed list take the focus one at a time: the table is one tab stop.
            const focus = placed ? ` tabindex="${chosen || (first && selected[list] === undefined) ? 0 : -1}"` : '';
            html += `<tr data-row="${index}"${focus}${chosen ? ' aria-current="true"' : ''}>`;
            for (let column = 0; column < row.length; ++column)
                html += `<td${classes[column]}>${cellMarkup(row[column])}</td>`;
            if (ticks.length) {
                const known = new Set((row[knownColumn] ?? []).map(Number));
                const tech = Number(row[indexColumn]);
                for (const civ of ticks) {
                    const label = `${civ.name} knows ${row[nameColumn]}`;
                    const id = `tech-known-${civ.slot}-${tech}`;
                    html += `<td class="tick"><input type="checkbox" data-id="${id}" tabindex="${id === focusedTick ? 0 : -1}" `
                        + `data-slot="${civ.slot}" data-tech="${tech}" aria-label="${escape(label)}"`
                        + `${known.has(civ.slot) ? ' checked' : ''}`
                        + `${locked ? ` aria-disabled="true" aria-describedby="${lockedBy}"` : ''}></td>`;
                }
            }
            html += '</tr>';
            first = false;
        }
        const body = table(list).tBodies[0];
        body.innerHTML = html;
        // The ticks are one tab stop, the one last focused or else the first; the arrow
        // keys move between them (a grid of hundreds of boxes is otherwise hundreds of tabs).
        if (ticks.length && !body.querySelector('input[data-tech][tabindex="0"]')) {
            const first = body.querySelector('input[data-tech]');
            if (first)
                first.tabIndex = 0;
        }
    }

    {
        const tbody = table('techs').tBodies[0];
        tbody.addEventListener('focusin', (event) => {
            const box = event.target.closest('input[data-tech]');
            if (!box)
                return;
            focusedTick = box.dataset.id;
            for (const other of tbody.querySelectorAll('input[data-tech][tabindex="0"]'))
                other.tabIndex = -1;
            box.tabIndex = 0;
        });
        tbody.addEventListener('keydown', (event) => {
            const box = event.target.closest('input[data-tech]');
            // Alt and Meta with the arrows are the browser's (back, forward).
            if (!box || event.altKey || event.metaKey)
                return;
            const cell = box.parentElement;
            const rows = tbody.rows;
            const row = cell.parentElement.sectionRowIndex;
            const column = cell.cellIndex;
            const firstTick = rows[row].querySelector('td.tick').cellIndex;
            const lastTick = rows[row].cells.length - 1;
            const to = {
                ArrowUp: [row - 1, column], ArrowDown: [row + 1, column],
                ArrowLeft: [row, column - 1], ArrowRight: [row, column + 1],
                Home: [event.ctrlKey ? 0 : row, firstTick], End: [event.ctrlKey ? rows.length - 1 : row, lastTick],
            }[event.key];
            if (!to)
                return;
            event.preventDefault();
            const [toRow, toColumn] = to;
            if (toRow < 0 || toRow >= rows.length || toColumn < firstTick || toColumn > lastTick)
                return;
            rows[toRow].cells[toColumn].querySelector('input')?.focus();
        });
    }

    function select(list, tr) {
        const index = Number(tr.dataset.row);
        selected[list] = index;
        const tbody = tr.parentElement;
        for (const row of tbody.querySelectorAll('tr[aria-current], tr[tabindex="0"]')) {
            row.removeAttribute('aria-current');
            row.tabIndex = -1;
        }
        tr.setAttribute('aria-current', 'true');
        tr.tabIndex = 0;
        const {keys, rows} = answer.tables[list];
        editors.selected(list, rows[index], keys);
        const x = rows[index][keys.indexOf('x')];
        const y = rows[index][keys.indexOf('y')];
        markSquare(x === null || y === null ? null : {x: Number(x), y: Number(y)});
    }

    function selectTab(tab, {focus = false} = {}) {
        for (const other of tabs) {
            const on = other === tab;
            other.setAttribute('aria-selected', String(on));
            other.tabIndex = on ? 0 : -1;
            byId(other.getAttribute('aria-controls')).hidden = !on;
        }
        if (focus)
            tab.focus();
    }

    for (const tab of tabs)
        tab.addEventListener('click', () => selectTab(tab));
    section.querySelector('[role="tablist"]').addEventListener('keydown', (event) => {
        const at = tabs.indexOf(document.activeElement);
        if (at < 0)
            return;
        const to = {ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: tabs.length - 1}[event.key];
        if (to === undefined)
            return;
        event.preventDefault();
        selectTab(tabs[(to + tabs.length) % tabs.length], {focus: true});
    });

    filter.addEventListener('change', () => {
        // Another civilisation's rows: what was selected may be gone, and so goes its mark.
        for (const list of LISTS)
            delete selected[list];
        markSquare(null);
        editors.forget();
        refresh();
    });

    for (const list of LISTS) {
        const element = table(list);
        element.tHead.addEventListener('click', (event) => {
            const button = event.target.closest('button[data-column]');
            if (!button || !answer)
                return;
            const column = Number(button.dataset.column);
            const sort = sorts[list];
            // A second click on the same header reverses the order.
            sorts[list] = {column, descending: sort?.column === column ? !sort.descending : false};
            show(list);
            // Said as well as shown by aria-sort, for a screen reader that does not read it out.
            sorted.textContent = `${byId(`tab-${list}`).textContent} sorted by ${button.textContent}, `
                + `${sorts[list].descending ? 'descending' : 'ascending'}.`;
            element.tHead.querySelector(`button[data-column="${column}"]`).focus();
        });
        if (!PLACED.has(list))
            continue;
        const tbody = element.tBodies[0];
        tbody.addEventListener('click', (event) => {
            const tr = event.target.closest('tr[data-row]');
            if (tr && answer)
                select(list, tr);
        });
        tbody.addEventListener('keydown', (event) => {
            const tr = event.target.closest('tr[data-row]');
            if (!tr || !answer)
                return;
            const rows = tbody.rows;
            const to = {ArrowDown: tr.sectionRowIndex + 1, ArrowUp: tr.sectionRowIndex - 1,
                Home: 0, End: rows.length - 1}[event.key];
            if (event.key === 'Enter' || event.key === ' ') {
                event.preventDefault();
                select(list, tr);
            } else if (to !== undefined && rows[to]) {
                event.preventDefault();
                tr.tabIndex = -1;
                rows[to].tabIndex = 0;
                focusRow(rows[to]);
            }
        });
    }

    // --- Editing: every rule, refusal and question comes from the core ---------------

    function createEditors() {
        const reasonNote = byId('game-edit-reason');
        const revealButton = byId('reveal-map');
        const eraSelect = byId('grant-era-era');
        const eraButton = byId('grant-era');
        const checkButton = byId('check-game');
        const checkReport = byId('check-report');
        const buildingsButton = byId('city-buildings');
        const buildingsDialog = byId('buildings-dialog');
        const buildingsList = byId('buildings-list');
        const unitChosen = byId('unit-chosen');
        const unitControls = {
            experience: byId('unit-experience'), damage: byId('unit-damage'),
            type: byId('unit-type'), owner: byId('unit-owner'),
        };
        let chosenCity = null;  // the id of the city selected
        let chosenCityName = '';
        let chosenUnit = null;  // {id, experience, damage, type, owner} of the unit selected

        const editing = () => answer?.editing ?? null;
        const reason = () => editing()?.reason ?? '';
        // The civilisation the filter names, when its technologies, era and map may change.
        const filtered = () => editing()?.civilisations.find((civ) => String(civ.slot) === filter.value) ?? null;

        // An editor that cannot be used stays focusable and is described by why.
        function lock(element, why, describedBy) {
            if (why) {
                element.setAttribute('aria-disabled', 'true');
                element.setAttribute('aria-describedby', describedBy);
                // Said to the pointer too.
                element.title = describedBy.split(' ').map((id) => byId(id).textContent).join(' ');
            } else {
                element.removeAttribute('aria-disabled');
                element.removeAttribute('aria-describedby');
                element.removeAttribute('title');
            }
        }
        const locked = (element) => element.getAttribute('aria-disabled') === 'true';

        function tell(where, text) {
            const said = byId(`said-${where}`);
            // The same words again are announced again.
            said.textContent = '';
            requestAnimationFrame(() => { said.textContent = text; });
        }

        // What describes an editor the save locks: the read-only reason the form gives
        // already, said once, or this section's own.
        const lockedBy = () => (reason() && reason() === saidElsewhere() ? saidElsewhereId() : '') || 'game-edit-reason';

        function show() {
            const edit = editing();
            const why = reason();
            const elsewhere = saidElsewhere();
            reasonNote.textContent = why === elsewhere ? '' : why;
            reasonNote.hidden = !reasonNote.textContent;
            eraSelect.replaceChildren(...(edit?.eras ?? []).map((name, era) => new Option(name, String(era))));
            const civWhy = why || (filtered() ? '' : 'civ');
            for (const element of [revealButton, eraSelect, eraButton])
                lock(element, civWhy, why ? lockedBy() : 'game-civ-reason');
            // The read-only reason within it is said once, beside the form.
            const checkWhy = edit?.checkReason ?? '';
            const repeats = Boolean(elsewhere) && checkWhy.includes(elsewhere);
            byId('check-reason').textContent = repeats ? checkWhy.replace(elsewhere, '').trim() : checkWhy;
            lock(checkButton, checkWhy, repeats ? `check-reason ${saidElsewhereId()}` : 'check-reason');
            byId('techs-note').hidden = Boolean(why) || !tickColumns().length;
            showCity();
            showUnit();
        }

        function clear() {
            chosenCity = null;
            chosenUnit = null;
            checkReport.hidden = true;
            checkReport.replaceChildren();
            for (const where of ['game', 'cities', 'units', 'techs', 'buildings'])
                byId(`said-${where}`).textContent = '';
            if (buildingsDialog.open)
                buildingsDialog.close();
        }

        // The selection goes with the rows the filter hides.
        function forget() {
            chosenCity = null;
            chosenUnit = null;
        }

        // The civilisations given a column of ticks: those whose technologies may change,
        // or only the one filtered on.
        function tickColumns() {
            const edit = editing();
            if (!edit || filter.value === ALL)
                return edit?.civilisations ?? [];
            return edit.civilisations.filter((civ) => String(civ.slot) === filter.value);
        }

        function selectedRow(list, row, keys) {
            const cell = (key) => row[keys.indexOf(key)];
            if (list === 'cities') {
                chosenCity = cell('id') === null ? null : Number(cell('id'));
                chosenCityName = cell('name') ?? `city ${chosenCity}`;
                showCity();
            } else if (list === 'units') {
                chosenUnit = {id: Number(cell('id')), experience: Number(cell('experienceLevel')),
                    damage: Number(cell('damage')), type: Number(cell('typeIndex')), owner: Number(cell('owner'))};
                showUnit();
            }
        }

        function showCity() {
            lock(buildingsButton, reason() || (chosenCity === null ? 'city' : ''),
                reason() ? lockedBy() : 'city-reason');
            buildingsButton.setAttribute('aria-label', chosenCity === null ? 'Buildings… (select a city first)'
                : `Buildings of ${chosenCityName}…`);
            if (buildingsDialog.open)
                showBuildings();
        }

        function showUnit() {
            const edit = editing();
            const unit = chosenUnit && answer ? currentUnit(chosenUnit.id) : null;
            chosenUnit = unit;
            unitChosen.textContent = unit ? `Unit ${unit.id}` : 'No unit selected';
            const options = (names) => names.map((name, index) => new Option(name, String(index)));
            unitControls.experience.replaceChildren(...options(edit?.experienceLevels ?? []));
            unitControls.type.replaceChildren(...options(edit?.unitTypes ?? []));
            unitControls.owner.replaceChildren(...(edit?.owners ?? []).map((civ) => new Option(civ.name, String(civ.slot))));
            for (const [field, element] of Object.entries(unitControls)) {
                const why = reason() || (unit ? '' : 'unit');
                lock(element, why, reason() ? lockedBy() : 'unit-reason');
                element.value = unit ? String(unit[field]) : '';
            }
        }

        // The unit with id as the tables now hold it; null once it is gone.
        function currentUnit(id) {
            const {keys, rows} = answer.tables.units;
            const row = rows.find((r) => Number(r[keys.indexOf('id')]) === id);
            if (!row)
                return null;
            const cell = (key) => Number(row[keys.indexOf(key)]);
            return {id, experience: cell('experienceLevel'), damage: cell('damage'), type: cell('typeIndex'), owner: cell('owner')};
        }

        function showBuildings() {
            const edit = editing();
            const present = new Set(edit?.cityBuildings[String(chosenCity)] ?? []);
            const focused = document.activeElement?.dataset?.id;
            buildingsList.replaceChildren(...(edit?.buildings ?? []).map((building, index) => {
                const label = document.createElement('label');
                const box = document.createElement('input');
                box.type = 'checkbox';
                box.dataset.id = `building-${index}`;
                box.dataset.building = String(index);
                box.checked = present.has(index);
                label.append(box, ` ${building.name}`);
                if (building.wonder)
                    label.className = 'wonder';
                return label;
            }));
            byId('buildings-heading').textContent = `Buildings of ${chosenCityName}`;
            if (focused)
                buildingsDialog.querySelector(`[data-id="${focused}"]`)?.focus();
        }

        // Hands an edit to the core; a question is asked and, answered, the edit is made
        // again with what it takes. where names the message beside the editor.
        async function edit(where, method, ...args) {
            // The technologies' edits are asked first without what they take besides.
            const asks = ['grantTech', 'revokeTech', 'grantEra'].includes(method);
            let result = await call(method, ...args, ...(asks ? [false] : []));
            if (result.question) {
                const go = result.question.kind === 'grant' ? 'grant-all' : 'remove-all';
                const chosen = await ask(result.question.text, [{key: go, text: result.question.action},
                    {key: 'cancel', text: 'Cancel'}], 'cancel');
                if (chosen !== go) {
                    tell(where, 'Nothing was changed.');
                    return false;
                }
                result = await call(method, ...args, true);
            }
            if (result.refusal || result.noChange) {
                tell(where, result.refusal || `No change: ${result.noChange}`);
                return false;
            }
            tell(where, result.said.join('; '));
            await applied(result.changes);
            return true;
        }

        revealButton.addEventListener('click', () => {
            if (!locked(revealButton))
                edit('game', 'revealMap', filtered().slot);
        });
        eraButton.addEventListener('click', () => {
            if (!locked(eraButton))
                edit('game', 'grantEra', filtered().slot, Number(eraSelect.value));
        });
        checkButton.addEventListener('click', async () => {
            if (locked(checkButton))
                return;
            const report = await call('check');
            const lines = report.refusal ? [report.refusal] : [report.summary, ...report.lines];
            checkReport.replaceChildren(...lines.map((line) => {
                const p = document.createElement('p');
                p.textContent = line;
                return p;
            }));
            checkReport.classList.toggle('disagree', !report.agree);
            checkReport.hidden = false;
        });

        table('techs').tBodies[0].addEventListener('click', async (event) => {
            const box = event.target.closest('input[data-tech]');
            if (!box)
                return;
            // The box shows what the file holds: it changes when the core has changed it.
            event.preventDefault();
            if (locked(box))
                return;
            const id = box.dataset.id;
            // The box is ticked for the click's handlers, and put back after them.
            const grant = box.checked;
            await edit('techs', grant ? 'grantTech' : 'revokeTech', Number(box.dataset.slot), Number(box.dataset.tech));
            table('techs').querySelector(`[data-id="${id}"]`)?.focus();
        });

        buildingsButton.addEventListener('click', () => {
            if (locked(buildingsButton))
                return;
            byId('said-buildings').textContent = '';
            showBuildings();
            buildingsDialog.showModal();
            buildingsList.querySelector('input')?.focus();
        });
        buildingsList.addEventListener('click', (event) => {
            const box = event.target.closest('input[data-building]');
            if (!box)
                return;
            event.preventDefault();
            edit('buildings', 'setBuilding', chosenCity, Number(box.dataset.building), box.checked);
        });
        byId('buildings-close').addEventListener('click', () => buildingsDialog.close());
        buildingsDialog.addEventListener('close', () => buildingsButton.focus());

        for (const [field, element] of Object.entries(unitControls)) {
            element.addEventListener('change', async () => {
                if (locked(element) || !chosenUnit) {
                    showUnit();
                    return;
                }
                const value = Number(element.value);
                if (!(await edit('units', 'setUnit', chosenUnit.id, field, value)))
                    element.value = String(chosenUnit[field]);
            });
        }
        // A locked select keeps its value: the keys that would change it do nothing.
        for (const element of Object.values(unitControls)) {
            element.addEventListener('keydown', (event) => {
                if (locked(element) && !['Tab', 'Escape'].includes(event.key))
                    event.preventDefault();
            });
            element.addEventListener('mousedown', (event) => {
                if (locked(element))
                    event.preventDefault();
            });
        }

        return {show, clear, forget, tickColumns, reason, lockedBy, selected: selectedRow};
    }

    const editors = createEditors();
    return {refresh, clear};
}

// A row is wider than its table's view: the view keeps its columns and scrolls only as far
// down or up as the row needs.
function focusRow(row) {
    const view = row.closest('.table-scroll');
    const left = view.scrollLeft;
    row.focus({preventScroll: true});
    row.scrollIntoView({block: 'nearest'});
    view.scrollLeft = left;
}

function cellText(cell) {
    if (cell === null)
        return '';
    if (Array.isArray(cell))
        return cell.map((item) => typeof item === 'string' ? item : item.text).join('; ');
    return cell;
}

// A list's items joined by "; "; a wonder is marked, with the mark explained in its title.
function cellMarkup(cell) {
    if (cell === null)
        return '';
    if (!Array.isArray(cell))
        return escape(cell);
    return cell.map((item) => typeof item === 'string' ? escape(item)
        : `<strong class="wonder" title="A wonder">${escape(item.text)}</strong>`).join('; ');
}
