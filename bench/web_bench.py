"""Each picture's time in the page under headless Chromium against the native build, in one run:
the grid of bench/grid_bench.cpp (every 10th window column X 61..331 and row Y 125..355, 672
parameters; ORBIVANE_GRID_STEP sets another stride) for each button. The page's time is its own
orbivane.lastPictureMs (from the event's handling to the present, wall time, the least of three
presses; ORBIVANE_WEB_REPEATS sets another number); the native time is bench_grid_bench's (thread CPU time, the least of three runs).
Prints the median and the slowest picture of each and their ratios.
usage: python3 bench/web_bench.py WEB_DIR BENCH_GRID_BENCH"""
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import cdp  # noqa: E402

MODES = (("left", "InverseMode/fast"), ("right", "EscapeMode/fast"), ("middle", "RaysMode/fast"))


def native(bench, step):
    r = subprocess.run([bench, "--benchmark_filter=^(InverseMode|EscapeMode|RaysMode)/fast/",
                        "--benchmark_format=json"], capture_output=True, text=True,
                       env={**os.environ, "ORBIVANE_GRID_STEP": str(step)})
    if r.returncode != 0:
        raise cdp.Failure(f"{bench}: status {r.returncode}: {r.stderr.strip()}")
    out = {}
    for b in json.loads(r.stdout)["benchmarks"]:
        out[b["name"].split("/iterations")[0]] = (b["median_us"] / 1000, b["max_us"] / 1000, int(b["pictures"]), b.get("label", ""))
    return out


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
    t0 = time.time()
    nat = native(bench, step)
    log = open(os.devnull, "w")
    server = cdp.Server(web_dir, log)
    browser = cdp.Browser(chromium)
    try:
        browser.load(server.url())
        rows = [(button, name, web(browser, step, button, repeats)) for button, name in MODES]
        if browser.problems:
            print("the page reported:", "; ".join(browser.problems))
    finally:
        browser.close()
        server.stop()
    print(f"Each picture's time over {rows[0][2][2]} parameters, in milliseconds "
          f"(Chromium {browser.version}, {time.time() - t0:.0f} s in all)")
    print(f"{'button':8} {'web median':>10} {'native':>8} {'ratio':>6}   {'web slowest':>11} {'native':>8} {'ratio':>6}"
          "   slowest web picture / native")
    for button, name, (med, (worst, re, im), n) in rows:
        nmed, nmax, npics, label = nat[name]
        if npics != n:
            raise cdp.Failure(f"{name}: {npics} native pictures, {n} in the page")
        print(f"{button:8} {med:10.3f} {nmed:8.3f} {med / nmed:6.2f}   {worst:11.3f} {nmax:8.3f} {worst / nmax:6.2f}"
              f"   c={re:.2f}{im:+.2f}i / {label.replace('max at ', '')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
