"""The reduced cases of bench/wasm_kernel.cpp in each engine's WebAssembly against the native
build of the same file: the escape picture's certified lanes (two doubles to a vector), the same
loop one point at a time, and the software extended type's 128-bit integer products. Each
kernel's time is the least of 50 runs; the native one (thread CPU time) is taken before and
after each engine's, on the second core, and the engine runs on the first (the cores as in
bench/web_bench.py). The page is a blank one served cross-origin isolated; em++ compiles
with the flags of the page's program that matter here (-O3 -msimd128 -ffp-contract=off).
usage: python3 bench/wasm_kernel.py   (ORBIVANE_WEB_ENGINES as for web_bench.py)"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import web_bench  # noqa: E402
from web_bench import harness  # noqa: E402

KERNELS = ("lanes", "scalar", "wide")
RUN = """(async () => {
  const bytes = await (await fetch('kernel.wasm')).arrayBuffer();
  const {instance} = await WebAssembly.instantiate(bytes, {});
  const args = {lanes: [256, -0.12, 0.75], scalar: [256, -0.12, 0.75], wide: [1000000, 12345n]};
  const out = {};
  for (let round = 0; round < 3; round++)  // the first rounds run while the engine tiers up
    for (const name of %s) {
      let best = Infinity, result;
      for (let r = 0; r < 50; r++) {
        const t = performance.now();
        result = instance.exports[name](...args[name]);
        best = Math.min(best, performance.now() - t);
      }
      out[name] = [best, String(result)];
    }
  return out;
})()""" % json.dumps(list(KERNELS))


def native(program):
    r = subprocess.run(["taskset", "-c", web_bench.NATIVE_CORE, program], capture_output=True, text=True, check=True)
    return {name: (float(ms), result) for name, ms, result in (line.split() for line in r.stdout.splitlines())}


def main():
    if web_bench.BROWSER_CORE is None:
        print("one core: the page and the native build cannot run side by side")
        return 1
    work = tempfile.mkdtemp(prefix="orbivane-kernel.")
    try:
        source = os.path.join(HERE, "wasm_kernel.cpp")
        program = os.path.join(work, "kernel")
        subprocess.run(["g++", "-O2", "-ffp-contract=off", source, "-o", program], check=True)
        subprocess.run(["em++", "-O3", "-msimd128", "-ffp-contract=off", source, "-o", os.path.join(work, "kernel.wasm"),
                        "--no-entry", "-sSTANDALONE_WASM",
                        "-sEXPORTED_FUNCTIONS=" + ",".join("_" + k for k in KERNELS)],
                       check=True, env={**os.environ, "NODE_PATH": "/usr/share/nodejs"})
        # What the harness waits for on a page: a canvas and a ready promise.
        with open(os.path.join(work, "index.html"), "w") as f:
            f.write('<!DOCTYPE html><html><head><meta charset="utf-8"><script src="ready.js"></script></head>'
                    '<body><canvas id="orbivane" width="8" height="8"></canvas></body></html>\n')
        with open(os.path.join(work, "ready.js"), "w") as f:
            f.write("globalThis.orbivane = {ready: Promise.resolve(true), idle: () => Promise.resolve(true)};\n")
        rows = []
        for name in os.environ.get("ORBIVANE_WEB_ENGINES", "chromium firefox webkit").split():
            browser, why = web_bench.open_browser(name)
            if browser is None:
                print(why)
                continue
            server = harness.Server(work, open(os.devnull, "w"), isolated=True)
            try:
                before = native(program)
                browser.load(server.url())
                page = browser.eval(RUN, timeout=300) if name == "chromium" else browser.eval(RUN)
                after = native(program)
            finally:
                browser.close()
                server.stop()
            for k in KERNELS:
                if page[k][1] != before[k][1]:
                    raise harness.Failure(f"{name}: {k} gave {page[k][1]}, natively {before[k][1]}")
                nat = min(before[k][0], after[k][0])
                rows.append((browser.version, k, page[k][0], nat))
        print(f"{'engine':34} {'kernel':7} {'wasm ms':>8} {'native':>8} {'ratio':>6}")
        for version, k, ms, nat in rows:
            print(f"{version:34} {k:7} {ms:8.3f} {nat:8.3f} {ms / nat:6.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
