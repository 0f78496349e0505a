#!/usr/bin/env python3
"""Two builds' bench_grid_bench side by side: both run at once, each pinned to one of the two
cores, then again with the cores swapped, so that what the shared machine does to one core or one
moment falls on both. For every benchmark that both report, prints each build's median and slowest
picture over the grid (the lesser of its two rounds) and the ratios B/A (the geometric mean of the
two rounds' ratios).
With --goal LIMIT it also forms the ratio B/A at every parameter of every grid (the ratio of each
build's lesser time over the two rounds, as the machine's load only ever adds time), prints it
wherever it exceeds LIMIT, and says in one line per benchmark
whether B stays within LIMIT x A at every parameter, naming the worst one.
usage: compare_grid.py [--goal LIMIT] BENCH_A BENCH_B [FILTER]   (FILTER: a --benchmark_filter regex)"""
import collections, json, math, os, subprocess, sys, tempfile

args = sys.argv[1:]
goal = None
if args[:1] == ["--goal"]:
    goal, args = float(args[1]), args[2:]
a, b = args[0], args[1]
flt = args[2] if len(args) > 2 else "."
tmp = tempfile.TemporaryDirectory()


def run_pair(swap):
    cores = ("1", "0") if swap else ("0", "1")
    files = [os.path.join(tmp.name, f"{int(swap)}{i}.times") for i in (0, 1)]
    procs = [subprocess.Popen(["taskset", "-c", core, prog, f"--benchmark_filter={flt}",
                               "--benchmark_format=json"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              env=dict(os.environ, ORBIVANE_GRID_TIMES=f))
             for core, prog, f in zip(cores, (a, b), files)]
    out = []
    for p, f in zip(procs, files):
        data, _ = p.communicate()
        if p.returncode != 0:
            sys.exit(f"compare_grid.py: {p.args[2]} failed")
        times = {}
        if os.path.exists(f):
            for line in open(f):
                name, x, y, t = line.split()
                times[(name, int(x), int(y))] = float(t)
        out.append(({r["name"]: r for r in json.loads(data)["benchmarks"]}, times))
    return out


both = [run_pair(False), run_pair(True)]
rounds = [[r[0][0], r[1][0]] for r in both]
# Entries without the grid's counters (a benchmark that failed, or an aggregate) are left out.
names = [n for n in rounds[0][0]
         if all(n in r[i] and "median_us" in r[i][n] for r in rounds for i in (0, 1))]
print(f"A = {a}\nB = {b}")
print(f"{'benchmark':<22} {'A median':>10} {'B median':>10} {'B/A':>6}   {'A max':>9} {'B max':>9} {'B/A':>6}")
for n in names:
    row = [n]
    for key in ("median_us", "max_us"):
        ta = min(r[0][n][key] for r in rounds)
        tb = min(r[1][n][key] for r in rounds)
        ratio = math.sqrt(math.prod(r[1][n][key] / r[0][n][key] for r in rounds))
        row += [f"{ta:10.1f}", f"{tb:10.1f}", f"{ratio:6.2f}"]
    print(f"{row[0]:<22} {row[1]} {row[2]} {row[3]}   {row[4]:>9} {row[5]:>9} {row[6]}")
print("(microseconds per picture over the grid)")

if goal is not None:
    ratios = collections.defaultdict(dict)
    for key in both[0][0][1]:
        if all(key in r[i][1] for r in both for i in (0, 1)):
            ratios[key[0]][key[1:]] = min(r[1][1][key] for r in both) / min(r[0][1][key] for r in both)
    for name, grid in ratios.items():
        missed = {p: q for p, q in grid.items() if q > goal}
        for (x, y), q in sorted(missed.items()):
            cre, cim = (x - 200) / 100 - 0.7, (240 - y) / 100
            print(f"{name}: B/A {q:.3f} at c = {cre:.2f}{cim:+.2f}i (window {x}, {y})")
        (x, y), q = max(grid.items(), key=lambda item: item[1])
        cre, cim = (x - 200) / 100 - 0.7, (240 - y) / 100
        print(f"goal {'MISSED' if missed else 'holds'}: B <= {goal} x A ({name}: {len(missed)} of {len(grid)} "
              f"parameters miss it; worst {q:.3f} at c = {cre:.2f}{cim:+.2f}i, window {x}, {y})")
