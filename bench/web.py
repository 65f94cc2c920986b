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


def page_milliseconds(page, path, runs):
    """Medians of the time to the form shown and to the map drawn under it."""
    form, done = [], []
    for _ in range(runs):
        page.open(path)
        form.append(float(page.driver.execute_script("return document.body.dataset.formMilliseconds")))
        done.append(float(page.driver.execute_script("return document.body.dataset.openMilliseconds")))
    return statistics.median(form), statistics.median(done)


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

    server = SiteServer()
    ready = []
    for _ in range(runs):
        page = Page(server)
        ready.append(float(page.driver.execute_script("return document.body.dataset.readyMilliseconds")))
        page.close()
    print(f"\nPage ready after loading (median of {runs}): {statistics.median(ready):.0f} ms")

    page = Page(server)
    print(f"\nFrom choosing a file to the form shown (median of {runs}):")
    for path in files:
        web, with_map = page_milliseconds(page, path, runs)
        native = native_milliseconds(path, runs)
        print(f"  {path.name} ({path.stat().st_size:,} bytes): page {web:.0f} ms "
              f"({with_map:.0f} ms with the map drawn), marrow-cli info {native:.0f} ms, ratio {web / native:.1f}")
    page.close()
    server.close()
    scratch.cleanup()


if __name__ == "__main__":
    main()
