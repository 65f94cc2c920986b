// The page: one face over the core's form model, as the desktop form is another. It shows
// what the model answers and passes every change to it; the rules live in the core, which
// runs in a worker (worker.js).

import {createGameTables} from './game-tables.js';

const $ = (selector) => document.querySelector(selector);
const control = (id) => document.querySelector(`[data-id="${id}"]`);

const form = $('#form');
const status = $('#status');
const message = $('#message');
const openInput = control('open');
const openButton = control('open-button');
const saveButton = control('save');
const saveCopyButton = control('save-copy');
const undoButton = control('undo');
const redoButton = control('redo');
const helpButton = control('help');
const currentYear = control(1003);
const currentTurn = control(1004);
const retirementTurn = control(1006);
const retirementSpin = control(1007);
const retirementYear = control(1008);
const civList = control(1009);
const player = control(1010);
const gold = control(1012);
const victoryBoxes = [...document.querySelectorAll('[data-victory]')];
const changeSeed = control(1019);
const multi = control(1022);
const editControls = [retirementTurn, retirementYear, player, gold, ...victoryBoxes, changeSeed, multi];

let session = null;  // the worker that runs the core
let ready = false;   // its module runs
let opened = null;   // {name, handle}: the file the form shows
let state = null;    // the session's last answer
let controlsById = {};  // state.controls by id: availability and help
let busy = false;

let saying = Promise.resolve();
let said = 0;             // counts messages, so that a frame late writes only the last
let sayingRefusal = false;  // the alert answers a value that was refused

// Shows a message in the page's one alert; resolves once it is on the page. A refusal is
// cleared by the next value accepted; other messages stay until the next document.
function say(text, {refusal = false} = {}) {
    // Setting the same text again would not be announced; clear it first.
    message.textContent = '';
    const turn = ++said;
    sayingRefusal = refusal && Boolean(text);
    saying = text ? new Promise((resolve) => requestAnimationFrame(() => {
        if (turn === said)
            message.textContent = text;
        resolve();
    })) : Promise.resolve();
    return saying;
}

function clearRefusal() {
    if (sayingRefusal)
        say('');
}

function setBusy(on, text = '') {
    busy = on;
    document.body.classList.toggle('busy', on);
    form.setAttribute('aria-busy', String(on));
    // Nothing is changed while the core opens or saves; the page itself stays responsive.
    form.inert = on;
    status.textContent = text;
    updateActions();
}

function updateActions() {
    openButton.disabled = busy || !ready;
    rulesButton.disabled = !ready;
    rulesFolderButton.disabled = !ready;
    const savable = !busy && state !== null && !state.readOnly;
    saveButton.disabled = !savable;
    saveCopyButton.disabled = !savable;
    saveButton.title = opened?.handle ? `Save to ${opened.name}` : `Download ${opened?.name ?? 'the save'}`;
    document.title = opened ? `${opened.name}${state?.modified ? '*' : ''} — Marrow` : 'Marrow';
    // The history's buttons stay focusable when there is nothing to do, and say so.
    const history = !busy && state?.open && !state.readOnly;
    showHistoryButton(undoButton, history && state.canUndo, state?.undoTitle ?? 'Nothing to undo');
    showHistoryButton(redoButton, history && state.canRedo, state?.redoTitle ?? 'Nothing to redo');
}

function showHistoryButton(button, enabled, title) {
    if (enabled)
        button.removeAttribute('aria-disabled');
    else
        button.setAttribute('aria-disabled', 'true');
    button.title = title;
    button.setAttribute('aria-label', title);
}

// A control the save does not let the user change stays focusable and says why: it is
// described by a paragraph that holds the reason.
function setUnavailable(element, reason) {
    const describedBy = (element.getAttribute('aria-describedby') ?? '').split(' ')
        .filter((id) => id && !id.startsWith('reason-'));
    if (reason) {
        element.setAttribute('aria-disabled', 'true');
        describedBy.push(reasonElement(reason).id);
    } else {
        element.removeAttribute('aria-disabled');
    }
    if (describedBy.length)
        element.setAttribute('aria-describedby', describedBy.join(' '));
    else
        element.removeAttribute('aria-describedby');
    if (element.type === 'text' && element.dataset.id !== '1008')
        element.readOnly = Boolean(reason);
}

function reasonElement(reason) {
    const reasons = $('#reasons');
    const existing = [...reasons.querySelectorAll('[id^="reason-"]')].find((p) => p.textContent === reason);
    if (existing)
        return existing;
    const paragraph = document.createElement('p');
    paragraph.className = 'reason';
    paragraph.id = `reason-${reasons.children.length}`;
    paragraph.textContent = reason;
    reasons.append(paragraph);
    return paragraph;
}

function isUnavailable(element) {
    return element.getAttribute('aria-disabled') === 'true' || form.getAttribute('aria-disabled') === 'true';
}

function showReason(element, text) {
    element.textContent = text;
    element.hidden = !text;
}

async function readState() {
    state = await call('state');
    controlsById = Object.fromEntries(state.controls.map((entry) => [entry.id, entry]));
}

// Writes every control from the model's answer; the page keeps only the selection.
async function showState() {
    await readState();
    turnTyped = false;
    currentTurn.value = state.currentTurn;
    currentYear.value = state.currentYear;
    showRetirement();
    const selected = Math.max(civList.selectedIndex, 0);
    civList.replaceChildren(...state.civs.map((civ) => new Option(civ.name)));
    if (state.civs.length > 0)
        civList.selectedIndex = Math.min(selected, state.civs.length - 1);
    for (const condition of state.victory) {
        const box = control(condition.id);
        box.checked = condition.on;
        box.dataset.victory = condition.key;
        box.nextElementSibling.textContent = condition.label;
    }
    multi.checked = state.multi;
    showHelp();

    for (const reason of [...$('#reasons').querySelectorAll('[id^="reason-"]')])
        reason.remove();
    for (const element of editControls) {
        const availability = controlsById[element.dataset.id];
        const reason = state.readOnly ? state.readOnlyReason : (availability && !availability.enabled ? availability.reason : '');
        setUnavailable(element, reason);
    }
    showSelectedCiv();
    showRules();
    updateActions();
    gameTables.refresh();
}

// A control that cannot be used says why in its tooltip; one that can gives its help.
function showHelp() {
    for (const entry of state.controls) {
        const element = control(entry.id);
        const reason = state.readOnly ? state.readOnlyReason : (entry.enabled ? '' : entry.reason);
        if (reason || entry.help)
            element.title = reason || entry.help;
        else
            element.removeAttribute('title');
    }
}

function showRetirement() {
    showReason($('#retirement-warning'), state.retirementWarning);
    const describedBy = (retirementTurn.getAttribute('aria-describedby') ?? '').split(' ')
        .filter((id) => id && id !== 'retirement-warning');
    if (state.retirementWarning)
        describedBy.push('retirement-warning');
    if (describedBy.length)
        retirementTurn.setAttribute('aria-describedby', describedBy.join(' '));
    else
        retirementTurn.removeAttribute('aria-describedby');
    retirementTurn.value = state.retirementTurn;
    retirementTurn.setAttribute('aria-valuenow', state.retirementTurn);
    retirementTurn.setAttribute('aria-valuemin', state.turnMinimum);
    retirementTurn.setAttribute('aria-valuemax', state.turnMaximum);
    retirementYear.value = state.retirementYear;
}

function showSelectedCiv() {
    shownCiv = civList.selectedIndex;
    goldTyped = false;
    const civ = state.civs[civList.selectedIndex];
    if (!civ) {
        player.checked = false;
        player.disabled = true;
        gold.value = '';
        gold.disabled = true;
        return;
    }
    player.checked = civ.isPlayer;
    // Where the save does not offer it, the box stays focusable and says why; else the
    // model says when it can be ticked (the player's own cannot be unticked).
    player.disabled = !isUnavailable(player) && !civ.playerBoxEnabled;
    gold.disabled = false;
    gold.value = civ.gold;
}

// A refused entry: the message, and the box selected to be typed over, as on the desktop.
function refuse(box, refusal) {
    say(refusal, {refusal: true});
    box.focus();
    box.select?.();
}

// Shows what the document's change events name; every change, undo and redo comes here.
async function follow(changes) {
    await readState();
    const kinds = new Set(changes.map((change) => change.kind));
    if (kinds.has('retirement'))
        showRetirement();
    if (kinds.has('gold') || kinds.has('player')) {
        // The list keeps its order; names and gold follow their civilisations.
        state.civs.forEach((civ, position) => {
            if (civList.options[position])
                civList.options[position].text = civ.name;
        });
        showSelectedCiv();
    }
    if (kinds.has('victory')) {
        for (const condition of state.victory)
            control(condition.id).checked = condition.on;
    }
    if (kinds.has('multi'))
        multi.checked = state.multi;
    updateActions();
    // The tables follow every change, as the form does; an editor in them is focused
    // again once they are shown anew.
    if (changes.length)
        await gameTables.refresh();
}

// A change handed to the core: its refusal, or '' once the page shows what it caused.
async function change(method, ...args) {
    const answer = await call(method, ...args);
    await follow(answer.changes);
    if (answer.accepted)
        clearRefusal();
    return answer.accepted ? '' : answer.refusal;
}

// --- Opening and saving ---------------------------------------------------------------

// Opens and saves run one at a time, in the order they were asked for: a file chosen or
// dropped before the module runs, or while another opens or saves, waits its turn.
let moduleStarted;
let lane = new Promise((resolve) => { moduleStarted = resolve; });

function inTurn(task) {
    const run = lane.then(task);
    lane = run.catch(() => {});
    return run;
}

function countDone(name) {
    // Scripts and tests wait for these counts to learn that the page is done with a file.
    document.body.dataset[name] = String(Number(document.body.dataset[name] ?? 0) + 1);
}

// A file the player asked to open: it waits its turn; what the open document holds and
// has not saved is asked about first.
function requestOpen(file, handle = null) {
    // From here to 'marrow-form-shown' is what bench/web measures.
    performance.mark('marrow-open-chosen');
    return inTurn(async () => {
        try {
            if (await mayLeaveDocument(`open ${file.name}`))
                await openFile(file, handle);
        } finally {
            await saying;
            countDone('opened');
        }
    });
}

// Values typed and not yet taken are taken; a modified document asks to be saved.
// false: the player chose to stay, or what had to happen first did not.
async function mayLeaveDocument(doing) {
    if (!state?.open)
        return true;
    if (!(await takeTyped())) {
        status.textContent = `Did not ${doing}: the value typed was refused.`;
        return false;
    }
    if (!state.modified)
        return true;
    const answer = await ask(`Save changes to ${opened.name}?`, [
        {key: 'save', text: 'Save'}, {key: 'discard', text: 'Discard'}, {key: 'cancel', text: 'Cancel'}], 'save');
    if (answer === 'discard')
        return true;
    if (answer === 'save' && await save(false))
        return true;
    status.textContent = `Did not ${doing}; ${opened.name} is still open with its changes.`;
    return false;
}

// Both typed values, the turn first; false when one was refused (the refusal is said).
async function takeTyped() {
    if (!state?.open || state.readOnly)
        return true;
    return (await takeRetirementTurn()) && (await takeTypedGold());
}

async function openFile(file, handle = null) {
    const started = performance.now();
    setBusy(true, `Opening ${file.name}…`);
    say('');
    // The last document's picture and tables go at once: nothing shows what it does not own.
    clearMap();
    gameTables.clear();
    try {
        performance.mark('marrow-open-started');
        // The player agreed to leave the open document: the worker frees it while the file
        // is read.
        const closed = state?.open ? call('close') : null;
        opened = null;
        state = null;
        const bytes = new Uint8Array(await file.arrayBuffer());
        await closed;
        performance.mark('marrow-file-read');
        const result = await call('open', bytes);
        performance.mark('marrow-document-opened');
        if (!result.ok) {
            opened = null;
            state = null;
            clearForm();
            say(`${file.name} is not a save Marrow can read: ${result.reason}.`);
            return;
        }
        opened = {name: file.name, handle};
        form.setAttribute('aria-disabled', 'false');
        $('#file-name').textContent = file.name;
        civList.selectedIndex = 0;
        await showState();
        performance.mark('marrow-form-shown');
        // How long the form took to show and the map to follow, for the benchmark.
        document.body.dataset.formMilliseconds = String(Math.round(performance.now() - started));
        // The read-only reason is said beside the controls; the alert says what else the
        // load reported, once each.
        const notes = [...new Set(result.messages)].filter((note) => note !== state.readOnlyReason);
        if (state.rulesRefusal)
            notes.push(`${state.rulesRefusal}.`);
        say(notes.join(' '));
        // The map follows; the form does not wait for it.
        showMap().then(() => {
            document.body.dataset.openMilliseconds = String(Math.round(performance.now() - started));
        });
    } catch (error) {
        say(`Marrow could not open ${file.name}: ${error.message ?? error}`);
        if (!state)
            clearForm();
    } finally {
        setBusy(false, opened ? `${opened.name} is open.` : `${file.name} was not opened.`);
        // The player goes on from the list of civilisations (the form was inert until now).
        if (opened)
            civList.focus();
    }
}

function clearForm() {
    clearMap();
    gameTables.clear();
    form.setAttribute('aria-disabled', 'true');
    $('#file-name').textContent = '';
    for (const box of form.querySelectorAll('input[type="text"]'))
        box.value = '';
    for (const box of form.querySelectorAll('input[type="checkbox"]'))
        box.checked = false;
    civList.replaceChildren();
    for (const reason of [...$('#reasons').querySelectorAll('[id^="reason-"]')])
        reason.remove();
    showReason($('#retirement-warning'), '');
    showRules();
    updateActions();
}

// Asks a question in the page's dialog and resolves with the key of the button chosen;
// Escape answers with the last button's key (its Cancel); focused names the button that
// starts with the focus.
async function ask(question, buttons = [{key: 'yes', text: 'Save anyway'}, {key: 'no', text: 'Cancel'}], focused = 'no') {
    const dialog = $('#question');
    $('#question-text').textContent = question;
    return new Promise((resolve) => {
        const answer = (key) => {
            dialog.close();
            resolve(key);
        };
        $('#question-buttons').replaceChildren(...buttons.map(({key, text}) => {
            const button = document.createElement('button');
            button.type = 'button';
            button.id = `question-${key}`;
            button.dataset.id = `question-${key}`;
            button.textContent = text;
            button.addEventListener('click', () => answer(key));
            return button;
        }));
        dialog.oncancel = (event) => {
            event.preventDefault();
            answer(buttons.at(-1).key);
        };
        dialog.showModal();
        $(`#question-${focused}`).focus();
    });
}

// Saves the open document: written back through the file's handle, or downloaded (always
// for a copy). true once the bytes were written.
async function save(copy) {
    if (busy || !state || state.readOnly)
        return false;
    const focused = document.activeElement;
    // Entries still being typed are taken first, as leaving their boxes would; a refused
    // text still in the box that has the focus is asked about again.
    if (document.activeElement === retirementTurn && retirementTurn.value !== String(state.retirementTurn))
        turnTyped = true;
    if (!(await takeTyped()))
        return false;
    // Asked once per opened file, as on the desktop.
    if (state.lossQuestion && !opened.lossAccepted) {
        if ((await ask(state.lossQuestion)) !== 'yes') {
            focused?.focus?.();
            return false;
        }
        opened.lossAccepted = true;
    }
    setBusy(true, `Saving ${opened.name}…`);
    let done = '';
    try {
        const result = await call('save');
        if (!result.ok) {
            say(result.message);
            return false;
        }
        if (!copy && opened.handle?.createWritable) {
            const writable = await opened.handle.createWritable();
            await writable.write(result.bytes);
            await writable.close();
            done = `Saved to ${opened.name}`;
        } else {
            download(result.bytes, opened.name);
            done = `Saved ${opened.name} — downloaded to your downloads folder`;
        }
        // Only bytes that were written make the document saved; a failed write above
        // leaves it modified.
        await call('markSaved', result.state);
        await showState();
        clearRefusal();
        return true;
    } catch (error) {
        if (error?.name !== 'AbortError')
            say(`Marrow could not save ${opened.name}: ${error.message ?? error}`);
        return false;
    } finally {
        setBusy(false, done || `${opened.name} is open; not saved.`);
        // Back where the player was; the form was inert while it saved.
        if (focused && focused !== document.body && document.contains(focused))
            focused.focus();
        await saying;
        countDone('saved');
    }
}

function download(bytes, name) {
    const blob = bytes instanceof Blob ? bytes : new Blob([bytes], {type: 'application/octet-stream'});
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

async function chooseFile() {
    if (!window.showOpenFilePicker) {
        openInput.click();
        return;
    }
    let handle;
    try {
        [handle] = await window.showOpenFilePicker({
            types: [{description: 'Saves', accept: {'application/octet-stream': ['.sav', '.SAV']}}],
        });
    } catch (error) {
        if (error?.name !== 'AbortError')
            openInput.click();
        return;
    }
    await requestOpen(await handle.getFile(), handle);
}

// --- Names from a rules file ----------------------------------------------------------

// Most saves keep no names of their own: the game names them from its rules file, which a
// page cannot find by itself. The player hands it over once; the core takes it only for
// saves whose tables it fits, and it is kept in this browser (IndexedDB) for the next
// visit. It never leaves the computer.
const rulesInput = control('rules-file');
const rulesFolderInput = $('#rules-folder-input');
const rulesButton = $('#rules-file-button');
const rulesFolderButton = $('#rules-folder');
const rulesForget = control('rules-forget');
const rulesShown = $('#rules-shown');
rulesFolderButton.hidden = !('showDirectoryPicker' in window || 'webkitdirectory' in rulesFolderInput);
let rulesKept = '';  // the name of the rules file the core holds

const keptRules = {
    async run(mode, act) {
        const db = await new Promise((resolve, reject) => {
            const request = indexedDB.open('marrow', 1);
            request.onupgradeneeded = () => request.result.createObjectStore('kept');
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => reject(request.error);
        });
        try {
            return await new Promise((resolve, reject) => {
                const transaction = db.transaction('kept', mode);
                const request = act(transaction.objectStore('kept'));
                transaction.oncomplete = () => resolve(request.result);
                transaction.onerror = transaction.onabort = () => reject(transaction.error);
            });
        } finally {
            db.close();
        }
    },
    get() { return this.run('readonly', (store) => store.get('rules')); },
    put(name, bytes) { return this.run('readwrite', (store) => store.put({name, bytes}, 'rules')); },
    forget() { return this.run('readwrite', (store) => store.delete('rules')); },
};

// Where the names shown come from, beside the controls that change it.
function showRules() {
    const name = state?.rulesFile ?? rulesKept;
    rulesKept = name;
    rulesForget.hidden = !name;
    if (!name)
        rulesShown.textContent = '';
    else if (!state?.open)
        rulesShown.textContent = `Names from ${name}, kept in this browser.`;
    else if (state.namesFrom === 'file')
        rulesShown.textContent = `Names from ${name}.`;
    else if (state.namesFrom === 'save')
        rulesShown.textContent = `This save keeps its own names; ${name} is kept for saves that do not.`;
    else
        rulesShown.textContent = `${name} does not name this save.`;
}

// Hands a rules file to the core; the core's answer: {taken, rulesFile, refusal}. One
// taken is kept for the next visit, and the open save shows its names at once.
async function giveRules(name, bytes, {keep = true} = {}) {
    const stored = bytes.slice();  // the worker takes the bytes handed to it
    const answer = await call('giveRules', bytes, name);
    if (!answer.taken) {
        say(`${answer.refusal}.`);
        return answer;
    }
    if (keep) {
        await keptRules.put(name, stored).catch((error) => {
            status.textContent = `${name} names this visit only: the browser keeps no files for this page (${error.message ?? error}).`;
        });
    }
    await showNames();
    say(answer.refusal);
    return answer;
}

// The names of the open save anew, or, with none open, which rules file is kept.
async function showNames() {
    if (state?.open) {
        await showState();
        showMap();
    } else {
        rulesKept = (await call('state')).rulesFile;
        showRules();
    }
}

function pickRules(file) {
    return inTurn(async () => {
        try {
            await giveRules(file.name, new Uint8Array(await file.arrayBuffer()));
        } catch (error) {
            say(`Marrow could not read ${file.name}: ${error.message ?? error}`);
        } finally {
            countDone('rules');
        }
    });
}

// The game's folder: as the desktop looks in it, the first "*.biq" that is a rules file,
// among the files of its immediate subfolders in name order.
function rulesFromFolder(folderName, candidates) {
    const order = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
    candidates.sort((a, b) => order(a.folder, b.folder) || order(a.name, b.name));
    return inTurn(async () => {
        try {
            for (const candidate of candidates) {
                const file = await candidate.file();
                if ((await giveRules(file.name, new Uint8Array(await file.arrayBuffer()))).rulesFile)
                    return;
            }
            say(`No rules file of the game was found in ${folderName}: Marrow looks for “.biq” files in its folders, such as Conquests.`);
        } catch (error) {
            say(`Marrow could not read the game's folder: ${error.message ?? error}`);
        } finally {
            countDone('rules');
        }
    });
}

async function chooseRulesFolder() {
    if (!window.showDirectoryPicker) {
        rulesFolderInput.click();
        return;
    }
    let folder;
    try {
        folder = await window.showDirectoryPicker({id: 'game-folder'});
    } catch (error) {
        if (error?.name !== 'AbortError')
            rulesFolderInput.click();
        return;
    }
    const candidates = [];
    for await (const [folderName, inner] of folder.entries()) {
        if (inner.kind !== 'directory')
            continue;
        for await (const [name, entry] of inner.entries()) {
            if (entry.kind === 'file' && /\.biq$/i.test(name))
                candidates.push({folder: folderName, name, file: () => entry.getFile()});
        }
    }
    await rulesFromFolder(folder.name, candidates);
}

rulesButton.addEventListener('click', () => rulesInput.click());
rulesInput.addEventListener('change', () => {
    const [file] = rulesInput.files;
    rulesInput.value = '';
    if (file)
        pickRules(file);
});
rulesFolderButton.addEventListener('click', chooseRulesFolder);
rulesFolderInput.addEventListener('change', () => {
    const files = [...rulesFolderInput.files];
    rulesFolderInput.value = '';
    // Paths are "folder/subfolder/file": only the subfolders' own files count.
    const candidates = files.map((file) => ({parts: file.webkitRelativePath.split('/'), file}))
        .filter(({parts}) => parts.length === 3 && /\.biq$/i.test(parts[2]))
        .map(({parts, file}) => ({folder: parts[1], name: parts[2], file: async () => file}));
    if (files.length > 0)
        rulesFromFolder(files[0].webkitRelativePath.split('/')[0], candidates);
});
rulesForget.addEventListener('click', () => inTurn(async () => {
    try {
        await call('forgetRules');
        await keptRules.forget().catch(() => {});
        await showNames();
        say('');
        status.textContent = 'The rules file is forgotten.';
        rulesButton.focus();
    } finally {
        countDone('rules');
    }
}));

// The rules file kept at the last visit names saves again, before any file opens.
inTurn(async () => {
    try {
        const kept = await keptRules.get().catch(() => null);
        if (kept?.name && kept.bytes)
            await giveRules(kept.name, new Uint8Array(kept.bytes), {keep: false});
    } finally {
        document.body.dataset.rulesRestored = 'true';
    }
});

// --- The map --------------------------------------------------------------------------

// The world of the open save, drawn by the core in the worker on this canvas; an early
// save says why it has none. The page scales the picture, asks what a square holds, and
// draws the cursor; it never handles the pixels.
const mapSection = $('#map-section');
const mapShown = $('#map-shown');
const mapCanvas = $('#map');
const mapView = $('#map-view');
const mapCursor = $('#map-cursor');
const mapSquare = $('#map-square');
const mapLegend = $('#map-legend');
const mapDrawnHere = !mapCanvas.transferControlToOffscreen;  // no OffscreenCanvas: drawn on this thread
let map = null;        // {width, height, scale, mapWidth, mapHeight} of the picture shown
let mapZoom = 1;       // 1: the picture fits the width
let mapGeneration = 0; // counts documents, so that a late map of an old one is dropped
let cursor = null;     // {x, y}: the square the keys move
let marked = null;     // {x, y}: the square of the city or unit selected in the tables
const mapMark = $('#map-mark');

async function showMap() {
    const generation = mapGeneration;
    let result;
    try {
        result = mapDrawnHere ? await call('worldMap') : await call('drawMap');
    } catch (error) {
        result = {ok: false, why: `Marrow could not draw the map: ${error.message ?? error}`};
    }
    if (generation !== mapGeneration)
        return;
    const note = $('#map-note');
    mapSection.hidden = false;
    // The read-only reason is said beside the form already; the note keeps only what is
    // the map's own.
    const why = result.ok ? '' : (state?.readOnlyReason ? result.why.replace(state.readOnlyReason, '').trim() : result.why);
    note.textContent = why || result.why;
    note.hidden = result.ok;
    mapShown.hidden = !result.ok;
    if (!result.ok)
        return;
    if (mapDrawnHere) {
        mapCanvas.width = result.width;
        mapCanvas.height = result.height;
        const pixels = new Uint8ClampedArray(result.bytes.buffer, result.bytes.byteOffset, result.bytes.length);
        mapCanvas.getContext('2d').putImageData(new ImageData(pixels, result.width, result.height), 0, 0);
    }
    map = {width: result.width, height: result.height, scale: result.scale,
        mapWidth: result.mapWidth, mapHeight: result.mapHeight};
    mapZoom = 1;
    cursor = null;
    mapCursor.hidden = true;
    mapSquare.textContent = '';
    showLegend(result.legend);
    // A row selected before the map came keeps its mark: layOutMap places it.
    layOutMap();
    performance.mark('marrow-map-shown');
}

function clearMap() {
    ++mapGeneration;
    map = null;
    marked = null;
    placeMark();
    mapSection.hidden = true;
    mapShown.hidden = true;
    $('#map-note').textContent = '';
    mapSquare.textContent = '';
    mapLegend.replaceChildren();
}

function showLegend(entries) {
    const groups = [['civilisations', 'Civilisations'], ['terrain', 'Terrain']];
    mapLegend.replaceChildren(...groups.map(([group, heading]) => {
        const part = document.createElement('div');
        part.className = `legend-${group}`;
        const title = document.createElement('h3');
        title.textContent = heading;
        const list = document.createElement('ul');
        const items = entries.filter((entry) => entry.group === group);
        list.append(...items.map(({name, colour}) => {
            const item = document.createElement('li');
            const swatch = document.createElement('span');
            swatch.className = 'swatch';
            swatch.style.backgroundColor = `rgb(${colour.join(' ')})`;
            item.append(swatch, name);
            return item;
        }));
        if (group === 'civilisations' && items.length === 0) {
            const item = document.createElement('li');
            item.textContent = 'No land is owned yet.';
            list.append(item);
        }
        part.append(title, list);
        return part;
    }));
}

// CSS pixels per picture pixel.
function mapFactor() {
    const fit = Math.min(1, mapView.clientWidth / map.width);
    return fit * mapZoom;
}

function layOutMap() {
    if (!map)
        return;
    const factor = mapFactor();
    mapCanvas.style.width = `${map.width * factor}px`;
    mapCanvas.style.height = `${map.height * factor}px`;
    $('#map-zoom-out').disabled = mapZoom <= 1;
    $('#map-zoom-in').disabled = mapZoom >= 16;
    placeCursor();
    placeMark();
}

// Zooms by a factor around a point of the view (CSS pixels from its top left corner).
function zoomMap(by, around = {x: mapView.clientWidth / 2, y: mapView.clientHeight / 2}) {
    if (!map)
        return;
    const before = mapFactor();
    const pictureX = (mapView.scrollLeft + around.x) / before;
    const pictureY = (mapView.scrollTop + around.y) / before;
    mapZoom = Math.min(16, Math.max(1, mapZoom * by));
    layOutMap();
    const after = mapFactor();
    mapView.scrollLeft = pictureX * after - around.x;
    mapView.scrollTop = pictureY * after - around.y;
}

function placeCursor() {
    if (!map || !cursor) {
        mapCursor.hidden = true;
        return;
    }
    // Square (x, y) is a diamond centred on picture point N(x + 1), N(y + 1), N wide each way.
    const factor = mapFactor();
    const half = map.scale * factor;
    const side = half * Math.SQRT2;
    mapCursor.style.width = mapCursor.style.height = `${side}px`;
    mapCursor.style.left = `${map.scale * (cursor.x + 1) * factor - side / 2}px`;
    mapCursor.style.top = `${map.scale * (cursor.y + 1) * factor - side / 2}px`;
    mapCursor.hidden = false;
}

// A ring around the marked square, a few squares wide so that it shows at every zoom.
function placeMark() {
    // A city or unit the save places off the map has no square to mark.
    const onMap = map && marked && marked.x >= 0 && marked.x < map.mapWidth && marked.y >= 0 && marked.y < map.mapHeight;
    if (!onMap) {
        mapMark.hidden = true;
        delete mapCanvas.dataset.marked;
        return;
    }
    const factor = mapFactor();
    const size = Math.max(18, 3 * map.scale * factor);
    mapMark.style.width = mapMark.style.height = `${size}px`;
    mapMark.style.left = `${map.scale * (marked.x + 1) * factor - size / 2}px`;
    mapMark.style.top = `${map.scale * (marked.y + 1) * factor - size / 2}px`;
    mapMark.hidden = false;
    mapCanvas.dataset.marked = `${marked.x},${marked.y}`;
}

// Marks a square (null: none) and brings it to the middle of the map's view when the map
// scrolls; the page itself stays where the player is.
function markSquare(square) {
    marked = square;
    placeMark();
    if (mapMark.hidden)
        return;
    const factor = mapFactor();
    mapView.scrollLeft = map.scale * (marked.x + 1) * factor - mapView.clientWidth / 2;
    mapView.scrollTop = map.scale * (marked.y + 1) * factor - mapView.clientHeight / 2;
}

function showSquare(square) {
    mapSquare.textContent = square ? square.lines.join(' · ') : '';
}

// One question about the squares at a time; a pointer that moved on asks only for the last.
let squareAsked = null;
let squareNext = null;

async function askSquare(method, ...args) {
    squareNext = {method, args};
    if (squareAsked)
        return;
    while (squareNext) {
        const asked = squareNext;
        squareNext = null;
        squareAsked = asked;
        const generation = mapGeneration;
        try {
            const square = await call(asked.method, ...asked.args);
            if (generation === mapGeneration && !squareNext) {
                showSquare(square);
                if (square && asked.method === 'squareAtPoint') {
                    cursor = {x: square.x, y: square.y};
                    placeCursor();
                }
            }
        } finally {
            squareAsked = null;
        }
    }
}

mapCanvas.addEventListener('pointermove', (event) => {
    if (!map || dragging)
        return;
    const factor = mapFactor();
    askSquare('squareAtPoint', event.offsetX / factor / map.scale, event.offsetY / factor / map.scale);
});

// Arrow keys move the cursor to the neighbouring square: squares lie where x + y is even.
mapCanvas.addEventListener('keydown', (event) => {
    if (!map)
        return;
    const moves = {ArrowLeft: [-2, 0], ArrowRight: [2, 0], ArrowUp: [0, -2], ArrowDown: [0, 2]};
    if (event.key === '+' || event.key === '=') {
        event.preventDefault();
        zoomMap(1.5);
        return;
    }
    if (event.key === '-') {
        event.preventDefault();
        zoomMap(1 / 1.5);
        return;
    }
    const move = moves[event.key];
    if (!move || event.ctrlKey || event.metaKey || event.altKey)
        return;
    event.preventDefault();
    if (!cursor) {
        const y = Math.floor(map.mapHeight / 2);
        cursor = {x: Math.floor(map.mapWidth / 2 / 2) * 2 + (y % 2), y};
    } else {
        const x = cursor.x + move[0];
        const y = cursor.y + move[1];
        if (x >= 0 && x < map.mapWidth && y >= 0 && y < map.mapHeight)
            cursor = {x, y};
    }
    placeCursor();
    mapCursor.scrollIntoView({block: 'nearest', inline: 'nearest'});
    askSquare('squareAt', cursor.x, cursor.y);
});

mapCanvas.addEventListener('focus', () => {
    if (map && cursor) {
        placeCursor();
        askSquare('squareAt', cursor.x, cursor.y);
    }
});

mapView.addEventListener('wheel', (event) => {
    // Ctrl+wheel (and a touchpad's pinch, which the browser sends as one) zooms; the wheel
    // alone scrolls the page as usual.
    if (!map || !event.ctrlKey)
        return;
    event.preventDefault();
    const box = mapView.getBoundingClientRect();
    zoomMap(Math.exp(-event.deltaY / 300), {x: event.clientX - box.left, y: event.clientY - box.top});
}, {passive: false});

// Dragging pans; two fingers pinch to zoom.
let dragging = null;
const pointers = new Map();

mapView.addEventListener('pointerdown', (event) => {
    if (!map || event.button !== 0)
        return;
    pointers.set(event.pointerId, {x: event.clientX, y: event.clientY});
    mapView.setPointerCapture(event.pointerId);
    dragging = {x: event.clientX, y: event.clientY, left: mapView.scrollLeft, top: mapView.scrollTop,
        spread: pointers.size === 2 ? spread() : 0};
});

function spread() {
    const [a, b] = [...pointers.values()];
    return Math.hypot(a.x - b.x, a.y - b.y);
}

mapView.addEventListener('pointermove', (event) => {
    if (!dragging || !pointers.has(event.pointerId))
        return;
    pointers.set(event.pointerId, {x: event.clientX, y: event.clientY});
    if (pointers.size === 2 && dragging.spread > 0) {
        const now = spread();
        const box = mapView.getBoundingClientRect();
        const [a, b] = [...pointers.values()];
        zoomMap(now / dragging.spread, {x: (a.x + b.x) / 2 - box.left, y: (a.y + b.y) / 2 - box.top});
        dragging.spread = now;
        return;
    }
    mapView.scrollLeft = dragging.left - (event.clientX - dragging.x);
    mapView.scrollTop = dragging.top - (event.clientY - dragging.y);
});

function endDrag(event) {
    pointers.delete(event.pointerId);
    if (pointers.size === 0)
        dragging = null;
}
mapView.addEventListener('pointerup', endDrag);
mapView.addEventListener('pointercancel', endDrag);

$('#map-zoom-in').addEventListener('click', () => zoomMap(1.5));
$('#map-zoom-out').addEventListener('click', () => zoomMap(1 / 1.5));
$('#map-png').addEventListener('click', async () => {
    if (!map || !opened)
        return;
    const name = `${opened.name.replace(/\.sav$/i, '')}-map.png`;
    const blob = mapDrawnHere ? await new Promise((resolve) => mapCanvas.toBlob(resolve, 'image/png')) : await call('mapPng');
    download(blob, name);
    status.textContent = `Saved the map as ${name} — downloaded to your downloads folder`;
    countDone('saved');
});
new ResizeObserver(() => layOutMap()).observe(mapView);

// --- The form's controls ----------------------------------------------------------------

civList.addEventListener('change', async () => {
    // The gold typed for the civilisation left is taken first; the selection moves on
    // whatever the answer.
    const selected = civList.selectedIndex;
    await takeTypedGold();
    civList.selectedIndex = selected;
    showSelectedCiv();
});

// A check box has toggled itself by the time the model answers; a refusal sets it back.
async function toggled(box, makeChange) {
    const refusal = await makeChange();
    if (refusal) {
        box.checked = !box.checked;
        say(refusal, {refusal: true});
        return false;
    }
    return true;
}

// A control the save does not support keeps its state; clicks and keys do nothing.
function ignoredWhenUnavailable(element, event) {
    if (!isUnavailable(element))
        return false;
    event.preventDefault();
    return true;
}

player.addEventListener('click', async (event) => {
    if (ignoredWhenUnavailable(player, event))
        return;
    // The player's own civilisation cannot be unchecked, only replaced by another.
    player.disabled = true;
    if (!(await toggled(player, () => change('choosePlayer', civList.selectedIndex))))
        player.disabled = false;
    showSelectedCiv();
});

gold.addEventListener('keydown', (event) => {
    // Only the characters the model takes from the keyboard; editing keys and shortcuts stay free.
    if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey
        && !(state?.goldKeyCharacters ?? '').includes(event.key))
        event.preventDefault();
});
// A typed gold is taken when the player is done with it: Enter, leaving the box, choosing
// another civilisation or saving. A refusal leaves the civilisation its gold from before
// the edit, and the box shows it again. false when refused.
let goldTyped = false;
let shownCiv = -1;  // the civilisation the player and gold boxes show

async function takeTypedGold() {
    if (!goldTyped || isUnavailable(gold) || shownCiv < 0)
        return true;
    goldTyped = false;
    const civ = shownCiv;
    const refusal = await change('setGold', civ, gold.value);
    if (refusal) {
        if (civ === shownCiv)
            gold.value = state.civs[civ].gold;
        refuse(gold, refusal);
        return false;
    }
    return true;
}

gold.addEventListener('input', () => { goldTyped = true; });
gold.addEventListener('change', takeTypedGold);
gold.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
        event.preventDefault();
        takeTypedGold();
    }
});

async function stepRetirement(step) {
    if (isUnavailable(retirementTurn))
        return;
    // The spin starts from the number the box shows, as the desktop's does.
    const refusal = await change('stepRetirementTurn', retirementTurn.value, step);
    if (refusal) {
        refuse(retirementTurn, refusal);
        return;
    }
    showRetirement();
    if (document.activeElement === retirementTurn)
        retirementTurn.select();
}

// A typed turn is taken on Enter or when the box is left; false when it was refused. Once
// answered, a refused text left in the box is no longer pending.
let turnTyped = false;

async function takeRetirementTurn() {
    if (!turnTyped || !state?.open || isUnavailable(retirementTurn))
        return true;
    turnTyped = false;
    if (retirementTurn.value === String(state.retirementTurn))
        return true;
    const refusal = await change('setRetirementTurn', retirementTurn.value);
    if (refusal) {
        refuse(retirementTurn, refusal);
        return false;
    }
    showRetirement();
    return true;
}

retirementTurn.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
        event.preventDefault();
        stepRetirement(event.key === 'ArrowUp' ? 1 : -1);
    } else if (event.key === 'Enter') {
        event.preventDefault();
        takeRetirementTurn();
    }
});
retirementTurn.addEventListener('input', () => { turnTyped = true; });
retirementTurn.addEventListener('change', takeRetirementTurn);
retirementSpin.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (button) {
        retirementTurn.focus();
        stepRetirement(Number(button.dataset.step));
    }
});

for (const box of victoryBoxes) {
    box.addEventListener('click', (event) => {
        if (!ignoredWhenUnavailable(box, event))
            toggled(box, () => change('setVictory', box.dataset.victory, box.checked));
    });
}

multi.addEventListener('click', (event) => {
    if (!ignoredWhenUnavailable(multi, event))
        toggled(multi, () => change('setMulti', multi.checked));
});

changeSeed.addEventListener('click', async () => {
    if (isUnavailable(changeSeed))
        return;
    // Milliseconds, kept to 32 bits, as the desktop takes them.
    const refusal = await change('changeSeed', Date.now() >>> 0);
    if (refusal)
        say(refusal, {refusal: true});
    else
        // The seed itself stays hidden, as on the desktop; the player learns it changed.
        status.textContent = 'New seed chosen.';
});

// Undo and Redo over the document's history. Inside a text box its own text undo stays.
async function stepHistory(method) {
    if (busy || !state?.open || state.readOnly || !(method === 'undo' ? state.canUndo : state.canRedo))
        return;
    // A value typed and not yet taken is taken first, so that it is what Undo takes back.
    if (!(await takeTypedGold()))
        return;
    const refusal = await change(method);
    if (refusal)
        say(refusal, {refusal: true});
}

undoButton.addEventListener('click', () => stepHistory('undo'));
redoButton.addEventListener('click', () => stepHistory('redo'));

form.addEventListener('submit', (event) => event.preventDefault());

// --- Opening, dropping, shortcuts -----------------------------------------------------

openInput.addEventListener('change', () => {
    const [file] = openInput.files;
    openInput.value = '';
    if (file)
        requestOpen(file);
});
openButton.addEventListener('click', chooseFile);
saveButton.addEventListener('click', () => inTurn(() => save(false)));
saveCopyButton.addEventListener('click', () => inTurn(() => save(true)));

document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', async (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    const item = [...event.dataTransfer.items].find((entry) => entry.kind === 'file');
    if (!item)
        return;
    // Ask for the handle before anything is awaited: the drop's data goes away after.
    const handlePromise = item.getAsFileSystemHandle?.();
    const file = item.getAsFile();
    const handle = await handlePromise?.catch(() => null);
    requestOpen(handle?.kind === 'file' ? await handle.getFile() : file, handle?.kind === 'file' ? handle : null);
});

const helpPanel = $('#help-panel');

function showShortcuts() {
    if (!helpPanel.open)
        helpPanel.showModal();
}

helpButton.addEventListener('click', showShortcuts);
$('#help-close').addEventListener('click', () => helpPanel.close());
helpPanel.addEventListener('close', () => helpButton.focus());

document.addEventListener('keydown', (event) => {
    if (event.key === '?' && !event.ctrlKey && !event.metaKey && !event.altKey && !isTextBox(document.activeElement)
        && !$('#question').open) {
        event.preventDefault();
        showShortcuts();
        return;
    }
    if (!(event.ctrlKey || event.metaKey) || event.altKey)
        return;
    const key = event.key.toLowerCase();
    if (key === 'o') {
        event.preventDefault();
        if (!openButton.disabled)
            chooseFile();
    } else if (key === 's') {
        event.preventDefault();
        if (!saveButton.disabled)
            inTurn(() => save(event.shiftKey));
    } else if ((key === 'z' || key === 'y') && !isTextBox(document.activeElement)) {
        event.preventDefault();
        stepHistory(key === 'y' || event.shiftKey ? 'redo' : 'undo');
    }
});

function isTextBox(element) {
    return element?.tagName === 'TEXTAREA' || (element?.tagName === 'INPUT' && element.type === 'text');
}

window.addEventListener('beforeunload', (event) => {
    // A gold or turn typed and not yet taken would be lost too.
    if (state?.modified || goldTyped || turnTyped)
        event.preventDefault();
});

const gameTables = createGameTables({
    call, markSquare, ask, applied: follow,
    saidElsewhere: () => state?.readOnlyReason ?? '',
    // The paragraph that gives the read-only reason beside the form, for the editors it locks too.
    saidElsewhereId: () => state?.readOnly ? reasonElement(state.readOnlyReason).id : '',
});

// --- Start ------------------------------------------------------------------------------

// The worker answers in the order it was asked; each call waits for its own answer.
const waiting = new Map();
let nextCall = 0;

function call(method, ...args) {
    const id = nextCall++;
    document.body.dataset.pending = String(waiting.size + 1);
    return new Promise((resolve, reject) => {
        waiting.set(id, {resolve, reject});
        // The opened file's bytes are handed over, not copied.
        session.postMessage({id, method, args}, args[0] instanceof Uint8Array ? [args[0].buffer] : []);
    });
}

function answered({data: {id, result, error}}) {
    const caller = waiting.get(id);
    if (!caller)
        return;  // a message nobody waits for: the canvas handed over
    waiting.delete(id);
    document.body.dataset.pending = String(waiting.size);
    if (error === undefined)
        caller.resolve(result);
    else
        caller.reject(new Error(error));
}

function failedToStart(error) {
    setBusy(false, '');
    say(`Marrow could not start in this browser: ${error.message ?? error}`);
}

// The scripts run: the note for a page opened from disk is not needed.
$('#from-disk').hidden = true;
status.textContent = 'Loading…';

try {
    const worker = new Worker(new URL('./worker.js', import.meta.url), {type: 'module'});
    worker.addEventListener('message', answered);
    worker.addEventListener('error', (event) => failedToStart(event.message ? event : new Error('the worker failed')));
    session = worker;
    if (!mapDrawnHere) {
        const offscreen = mapCanvas.transferControlToOffscreen();
        session.postMessage({id: nextCall++, method: 'attachMap', args: [offscreen]}, [offscreen]);
    }
    // The first answer says that the module runs.
    call('state').then(() => {
        ready = true;
        document.body.dataset.readyMilliseconds = String(Math.round(performance.now()));
        document.body.dataset.ready = 'true';
        setBusy(false, 'Ready.');
        moduleStarted();
    }, failedToStart);
} catch (error) {
    failedToStart(error);
}

// Offline after the first visit: the service worker keeps the site's files. Not over
// file:, where there is none to register.
if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
    navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready).then(() => {
        document.body.dataset.offlineReady = 'true';
    }, (error) => {
        document.body.dataset.offlineReady = `no: ${error.message ?? error}`;
    });
}
