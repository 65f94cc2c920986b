"""The measuring half of bench/web (see there)."""

import gzip
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "web"))

from pagedriver import SITE, Page, SiteServer  # noqa: E402

CLI = ROOT / "build" / "src" / "cli" / "marrow-cli"
REALDATA = pathlib.Path(os.environ.get("MARROW_REALDATA_DIR", ROOT.parent / "shared" / "realdata"))


def native_milliseconds(path, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([str(CLI), "info", str(path)], check=True, capture_output=True)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


# The floor of an open, measured in the same page: the browser's own File.arrayBuffer() of
# the file, and a worker of the page's own opening those bytes and nothing else.
FLOOR = """
    const done = arguments[arguments.length - 1];
    const file = document.getElementById('bench-input').files[0];
    const worker = window.benchWorker ??= new Worker('worker.js', {type: 'module'});
    let next = 0;
    const ask = (method, args, transfer = []) => new Promise((resolve, reject) => {
        const id = `bench-${next++}`;
        const answer = ({data}) => {
            if (data.id !== id)
                return;
            worker.removeEventListener('message', answer);
            data.error === undefined ? resolve(data.result) : reject(new Error(data.error));
        };
        worker.addEventListener('message', answer);
        worker.postMessage({id, method, args}, transfer);
    });
    (async () => {
        await ask('state', []);
        const start = performance.now();
        const bytes = new Uint8Array(await file.arrayBuffer());
        const read = performance.now();
        const result = await ask('open', [bytes], [bytes.buffer]);
        const opened = performance.now();
        done([read - start, opened - read, result.ok]);
    })().catch((error) => done(String(error)));"""

# From choosing the file (the file input's change) to the form shown, from the page's marks.
FORM = """
    const last = (name) => performance.getEntriesByName(name).at(-1).startTime;
    return last('marrow-form-shown') - last('marrow-open-chosen');"""


def page_milliseconds(page, path, runs):
    """Medians of the time to the form shown, to the map drawn under it, and of the floor's
    two parts (reading the file, the worker's open)."""
    page.driver.execute_script("""
        if (!document.getElementById('bench-input')) {
            const input = document.createElement('input');
            input.type = 'file';
            input.id = 'bench-input';
            input.className = 'visually-hidden';
            document.body.append(input);
        }""")
    form, done, read, opened = [], [], [], []
    for _ in range(runs):
        page.open(path)
        form.append(float(page.driver.execute_script(FORM)))
        page.idle()
        done.append(float(page.driver.execute_script("return document.body.dataset.openMilliseconds")))
        page.driver.find_element("id", "bench-input").send_keys(str(path))
        reading, opening, ok = page.driver.execute_async_script(FLOOR)
        assert ok, f"the worker could not open {path}"
        read.append(reading)
        opened.append(opening)
    return tuple(statistics.median(values) for values in (form, done, read, opened))


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    print("What the page loads (bytes):")
    total_raw = total_gzip = 0
    for path in sorted(SITE.iterdir()):
        raw = path.read_bytes()
        packed = len(gzip.compress(raw, 9))
        total_raw += len(raw)
        total_gzip += packed
        print(f"  {path.name:18} {len(raw):>9,} {packed:>9,} gzip")
    print(f"  {'total':18} {total_raw:>9,} {total_gzip:>9,} gzip")

    saves = sorted(REALDATA.glob("*.sav"), key=lambda p: p.stat().st_size) if REALDATA.is_dir() else []
    files = []
    scratch = tempfile.TemporaryDirectory(prefix="marrow-bench-web-")
    if saves:
        largest = saves[-1]
        compressed = pathlib.Path(scratch.name) / f"{largest.stem}-compressed.sav"
        subprocess.run([str(CLI), "edit", str(largest), "-o", str(compressed), "--compress"], check=True)
        files = [largest, compressed]
    else:
        print(f"No real saves in {REALDATA}; the demo save stands in.")
        files = [ROOT / "examples" / "demo.sav"]

    huge = ROOT / "build" / "bench" / "make-huge"
    if huge.is_file():
        subprocess.run([str(huge), scratch.name], check=True, capture_output=True)
        files.append(pathlib.Path(scratch.name) / "huge.sav")

    server = SiteServer()
    ready = []
    for _ in range(runs):
        page = Page(server)
        ready.append(float(page.driver.execute_script("return document.body.dataset.readyMilliseconds")))
        page.close()
    print(f"\nPage ready after loading (median of {runs}): {statistics.median(ready):.0f} ms")

    page = Page(server)
    print(f"\nFrom choosing a file to the form shown (median of {runs}), against the floor: the")
    print("browser's File.arrayBuffer() of the file plus the worker's own open of its bytes:")
    for path in files:
        web, with_map, read, opened = page_milliseconds(page, path, runs)
        native = native_milliseconds(path, runs)
        floor = read + opened
        print(f"  {path.name} ({path.stat().st_size:,} bytes): form {web:.0f} ms, floor {floor:.0f} ms "
              f"(read {read:.0f} + open {opened:.0f}), ratio {web / floor:.2f}; "
              f"{with_map:.0f} ms with the map drawn; marrow-cli info {native:.0f} ms")
    page.close()
    server.close()
    scratch.cleanup()


if __name__ == "__main__":
    main()
