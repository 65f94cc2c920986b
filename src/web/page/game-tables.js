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
// clears it); saidElsewhere() is what the page already says beside the form.
export function createGameTables({call, markSquare, saidElsewhere}) {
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
        section.hidden = false;
    }

    function clear() {
        ++generation;
        answer = null;
        section.hidden = true;
        stopped.textContent = '';
        sorted.textContent = '';
        filter.replaceChildren();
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
        table(list).tHead.replaceChildren(head);
        showRows(list, keys, numeric, rows, sort);
    }

    // One string of escaped markup for the whole body: one layout, however many rows.
    function showRows(list, keys, numeric, rows, sort) {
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
            html += '</tr>';
            first = false;
        }
        table(list).tBodies[0].innerHTML = html;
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
