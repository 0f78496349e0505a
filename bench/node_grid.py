#!/usr/bin/env python3
"""The WebAssembly build under node against the native x87 build, picture for picture over the
672 parameters of bench/grid_bench.cpp: both orbivane-gridtime programs run at once, each pinned
to one of two cores, then again with the cores swapped (ROUNDS pairs of such runs), so that what
the shared machine does to one core or one moment falls on both. Each program's time at a
parameter is its least over the rounds (the machine's load only ever adds time); the ratio is
node's over native's. Prints each mode's median and worst ratio, every parameter where the ratio
exceeds the goal, and one line per mode "goal holds/MISSED: ...".
The two cores are the first two that this process may run on (taskset -c 4,5 python3 ... picks
4 and 5), unless --cores A,B names them.
usage: node_grid.py [--goal LIMIT] [--rounds N] [--runs R] [--step S] [--modes ier] [--cores A,B] [--native-lanes 2|4] NATIVE_GRIDTIME WASM_GRIDTIME_JS"""
import argparse, os, statistics, subprocess, sys

ap = argparse.ArgumentParser(description="node against native, over the benchmarks' grid")
ap.add_argument("--goal", type=float, default=1.5, help="the largest ratio node/native allowed (1.5)")
ap.add_argument("--rounds", type=int, default=4, help="pairs of runs, each pair swapping the cores (4)")
ap.add_argument("--runs", type=int, default=5, help="runs of each picture within one program's run (5)")
ap.add_argument("--step", type=int, default=10, help="every STEP-th column and row (10: the grid)")
ap.add_argument("--modes", default="ier", help="the modes by their letters (ier; l: the ray layer alone)")
ap.add_argument("--cores", help="the two cores, A,B")
ap.add_argument("--native-lanes", choices=("2", "4"), help="the native escape lanes forced to this width")
ap.add_argument("native")
ap.add_argument("wasm")
opt = ap.parse_args()

if opt.cores:
    cores = opt.cores.split(",")
else:
    cores = [str(c) for c in sorted(os.sched_getaffinity(0))[:2]]
if len(cores) != 2:
    sys.exit("node_grid.py: two cores are needed")

tail = ["--runs", str(opt.runs), "--step", str(opt.step), "--modes", opt.modes]
lanes = ["--lanes", opt.native_lanes] if opt.native_lanes else []
programs = {"native": [opt.native, "--arithmetic", "x87"] + lanes + tail,
            "node": ["node", opt.wasm] + tail}


def run_pair(swap):
    """Both programs at once, native on the first core and node on the second (swapped: the other
    way round); each one's times as {(mode, X, Y): seconds}."""
    order = (cores[1], cores[0]) if swap else (cores[0], cores[1])
    procs = {name: subprocess.Popen(["taskset", "-c", core] + cmd, stdout=subprocess.PIPE, text=True)
             for core, (name, cmd) in zip(order, programs.items())}
    out = {}
    for name, p in procs.items():
        data, _ = p.communicate()
        if p.returncode != 0:
            sys.exit(f"node_grid.py: {' '.join(p.args)} failed with status {p.returncode}")
        times = {}
        for line in data.splitlines():
            mode, x, y, t = line.split()
            times[(mode, int(x), int(y))] = float(t)
        out[name] = times
    return out


best = {"native": {}, "node": {}}
for r in range(opt.rounds):
    for swap in (False, True):
        for name, times in run_pair(swap).items():
            for k, t in times.items():
                best[name][k] = min(best[name].get(k, t), t)
        print(f"round {r + 1}{' (swapped)' if swap else ''} done", file=sys.stderr, flush=True)

print(f"native = {' '.join(programs['native'])}\nnode   = {' '.join(programs['node'])}")
print(f"{'mode':<8} {'pictures':>8} {'native median':>14} {'node median':>12} {'median ratio':>13} "
      f"{'worst ratio':>12}  worst at window point")
verdicts = []
for mode in ("inverse", "escape", "rays", "layer"):
    keys = sorted(k for k in best["native"] if k[0] == mode and k in best["node"])
    if not keys:
        continue
    ratio = {k: best["node"][k] / best["native"][k] for k in keys}
    worst = max(keys, key=lambda k: ratio[k])
    misses = [k for k in keys if ratio[k] > opt.goal]
    print(f"{mode:<8} {len(keys):>8} {1e6 * statistics.median(best['native'][k] for k in keys):>11.0f} us "
          f"{1e6 * statistics.median(best['node'][k] for k in keys):>9.0f} us {statistics.median(ratio.values()):>13.3f} "
          f"{ratio[worst]:>12.3f}  ({worst[1]}, {worst[2]})")
    for k in misses:
        print(f"  miss: {mode} at window point ({k[1]}, {k[2]}): {ratio[k]:.3f} "
              f"({1e6 * best['node'][k]:.0f} us against {1e6 * best['native'][k]:.0f} us)")
    verdicts.append(f"goal {'MISSED' if misses else 'holds'}: {mode} picture under node <= {opt.goal:g} x the native "
                    f"x87 one ({len(misses)} of {len(keys)} parameters miss it; worst {ratio[worst]:.3f} at window "
                    f"point ({worst[1]}, {worst[2]}))")
print("(each time the least over the rounds, microseconds per picture)")
for v in verdicts:
    print(v)
