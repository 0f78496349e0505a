#!/usr/bin/env python3
"""Two builds' bench_grid_bench side by side: both run at once, each pinned to one of the two
cores, then again with the cores swapped, so that what the shared machine does to one core or one
moment falls on both. For every benchmark that both report, prints each build's median and slowest
picture over the grid (the lesser of its two rounds) and the ratios B/A (the geometric mean of the
two rounds' ratios).
usage: compare_grid.py BENCH_A BENCH_B [FILTER]   (FILTER: a --benchmark_filter regex)"""
import json, math, subprocess, sys

a, b = sys.argv[1], sys.argv[2]
flt = sys.argv[3] if len(sys.argv) > 3 else "."


def run_pair(swap):
    cores = ("1", "0") if swap else ("0", "1")
    procs = [subprocess.Popen(["taskset", "-c", core, prog, f"--benchmark_filter={flt}",
                               "--benchmark_format=json"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
             for core, prog in zip(cores, (a, b))]
    out = []
    for p in procs:
        data, _ = p.communicate()
        if p.returncode != 0:
            sys.exit(f"compare_grid.py: {p.args[2]} failed")
        out.append({r["name"]: r for r in json.loads(data)["benchmarks"]})
    return out


rounds = [run_pair(False), run_pair(True)]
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
