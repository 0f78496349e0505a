"""Each picture's time in the page under headless Chromium against the native build, side by
side: the grid of bench/grid_bench.cpp (every 10th window column X 61..331 and row Y 125..355, 672
parameters; ORBIVANE_GRID_STEP sets another stride) for each button. The page's time is its own
orbivane.lastPictureMs (from the event's handling to the present, wall time, the least of three
presses; ORBIVANE_WEB_REPEATS sets another number), the page cross-origin isolated so that its
clock counts microseconds; the native time is bench_grid_bench's (thread CPU time, the least of
three runs). Chromium runs on the first core and the native benchmark, over and over while the
page works through a button's grid, on the second, so that what the shared machine does to one
moment falls on both (a single run drifts by a fifth or more from one minute to the next); the
native figures are the medians over those runs. Prints the median and the slowest picture of each
and their ratios.
usage: python3 bench/web_bench.py WEB_DIR BENCH_GRID_BENCH"""
import json
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import cdp  # noqa: E402

MODES = (("left", "InverseMode/fast"), ("right", "EscapeMode/fast"), ("middle", "RaysMode/fast"))


def native_once(bench, step, name):
    r = subprocess.run(["taskset", "-c", "1", bench, f"--benchmark_filter=^{name}/",
                        "--benchmark_format=json"], capture_output=True, text=True,
                       env={**os.environ, "ORBIVANE_GRID_STEP": str(step)})
    if r.returncode != 0:
        raise cdp.Failure(f"{bench}: status {r.returncode}: {r.stderr.strip()}")
    b = json.loads(r.stdout)["benchmarks"][0]
    return b["median_us"] / 1000, b["max_us"] / 1000, int(b["pictures"]), b.get("label", "")


class Native(threading.Thread):
    """The native benchmark of one mode, run again and again until stopped (at least once)."""

    def __init__(self, bench, step, name):
        super().__init__(daemon=True)
        self.args, self.runs, self.error, self.done = (bench, step, name), [], None, threading.Event()

    def run(self):
        try:
            while not self.done.is_set() or not self.runs:
                self.runs.append(native_once(*self.args))
        except cdp.Failure as e:
            self.error = e

    def result(self):
        self.done.set()
        self.join()
        if self.error:
            raise self.error
        worst = max(self.runs, key=lambda r: r[1])
        return (statistics.median(r[0] for r in self.runs), statistics.median(r[1] for r in self.runs),
                self.runs[0][2], worst[3], len(self.runs))


def web(browser, step, button, repeats):
    """Per parameter the least of REPEATS presses' lastPictureMs; the slowest parameter's c."""
    times = []
    for x in range(61, 340, step):
        for y in range(125, 356, step):
            browser.mouse("mouseMoved", x, y)
            best = 1e9
            for _ in range(repeats):
                before = browser.eval("globalThis.orbivane.pictures")
                browser.mouse("mousePressed", x, y, button, held=(button,))
                ms, n = browser.eval("globalThis.orbivane.idle().then(() => "
                                     "[globalThis.orbivane.lastPictureMs, globalThis.orbivane.pictures])")
                browser.mouse("mouseReleased", x, y, button)
                if n != before + 1:
                    raise cdp.Failure(f"a {button} press at ({x}, {y}) drew {n - before} pictures")
                best = min(best, ms)
            times.append((best, (x - 270) / 100, (240 - y) / 100))
    times.sort()
    return statistics.median(t[0] for t in times), times[-1], len(times)


def main():
    web_dir, bench = sys.argv[1], sys.argv[2]
    step = int(os.environ.get("ORBIVANE_GRID_STEP", "10"))
    repeats = int(os.environ.get("ORBIVANE_WEB_REPEATS", "3"))
    chromium = cdp.find_chromium()
    if not chromium:
        print("no chromium (Debian package chromium)")
        return 1
    if (os.cpu_count() or 1) < 2:
        print("one core: the page and the native build cannot run side by side")
        return 1
    t0 = time.time()
    log = open(os.devnull, "w")
    server = cdp.Server(web_dir, log, isolated=True)  # performance.now() in microseconds
    browser = cdp.Browser(chromium, cpus="0")
    rows = []
    try:
        browser.load(server.url())
        isolated = browser.eval("globalThis.crossOriginIsolated === true")
        for button, name in MODES:
            nat = Native(bench, step, name)
            nat.start()
            page = web(browser, step, button, repeats)
            rows.append((button, nat.result(), page))
        if browser.problems:
            print("the page reported:", "; ".join(browser.problems))
    finally:
        browser.close()
        server.stop()
    print(f"Each picture's time over {rows[0][2][2]} parameters, in milliseconds "
          f"(Chromium {browser.version}, {time.time() - t0:.0f} s in all; the page's clock in "
          f"{'microseconds, cross-origin isolated' if isolated else 'tenths of a millisecond, not isolated'})")
    print(f"{'button':8} {'web median':>10} {'native':>8} {'ratio':>6}   {'web slowest':>11} {'native':>8} {'ratio':>6}"
          "   slowest web picture / native")
    for button, (nmed, nmax, npics, label, runs), (med, (worst, re, im), n) in rows:
        if npics != n:
            raise cdp.Failure(f"{button}: {npics} native pictures, {n} in the page")
        print(f"{button:8} {med:10.3f} {nmed:8.3f} {med / nmed:6.2f}   {worst:11.3f} {nmax:8.3f} {worst / nmax:6.2f}"
              f"   c={re:.2f}{im:+.2f}i / {label.replace('max at ', '')} ({runs} native runs)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
