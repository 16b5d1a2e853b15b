#!/usr/bin/env python3
"""Prints the hub's block beside FluidSynth alone's from a JSON file of BM_HubBlockBesideFluidSynth runs
(velquor_bench --benchmark_out=FILE --benchmark_out_format=json): a row per run and synthesiser count, each
figure as a share of the block's budget with FluidSynth alone's beside it and their ratio, wall time and
the timing thread's processor time; then, per synthesiser count, the range of the worst blocks' ratios."""
import json
import sys


def main(path):
    with open(path, encoding="utf-8") as f:
        runs = [b for b in json.load(f)["benchmarks"]
                if b.get("run_type", "iteration") == "iteration" and "worst_vs_fluid" in b]
    if not runs:
        print(f"{path}: no BM_HubBlockBesideFluidSynth runs", file=sys.stderr)
        return 1
    print("parts  clock  median (fluid)        p99.9 (fluid)          worst after first (fluid)  worst ratio")
    ratios = {}
    for run in runs:
        parts = int(run["synthesisers"])
        for clock in ("", "cpu_"):
            cells = []
            for figure in ("median", "p999", "worst"):
                hub = run[f"{clock}{figure}_of_budget"] * 100
                alone = run[f"{clock}fluid_{figure}_of_budget"] * 100
                cells.append(f"{hub:5.1f} % ({alone:5.1f} %)")
            ratio = run[f"{clock}worst_vs_fluid"]
            ratios.setdefault((parts, clock), []).append(ratio)
            print(f"{parts:5d}  {'cpu' if clock else 'wall':5}  {cells[0]:20}  {cells[1]:21}  {cells[2]:25}  "
                  f"{ratio:5.2f}x")
    print()
    for (parts, clock), values in sorted(ratios.items()):
        print(f"{parts} synthesiser(s), {'cpu' if clock else 'wall'}: worst block {min(values):.2f}-"
              f"{max(values):.2f}x FluidSynth alone's (median {sorted(values)[len(values) // 2]:.2f}x, "
              f"{len(values)} runs)")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: busy-block-table.py RESULTS.json", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
