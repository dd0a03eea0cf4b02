#!/usr/bin/env python3
"""Prints the benchmarks' figures as ratios in one table, each beside its target.

Usage: bench/ratios.py FOLDER   (the JSON files scripts/bench writes, one per program)

A row divides a figure by another of the same run, so the machine's speed cancels
out. A figure is found by the start of a benchmark's name and its client threads;
"time" is the real time per call, "rate" the calls per second of all threads, "cpu"
the CPU time of the whole process per call where a program counts it, else the
benchmark's own CPU time (a busy machine stretches real time far more than CPU
time, so on one the "cpu" rows are the steadier measure of the same ratio); any
other name is a counter the benchmark reports, and a pair of names takes the
numerator's and the denominator's figure from different counters. A row without
a denominator shows a ratio the benchmark measured itself (two figures taken in
turns within each repetition, so both met the same load). A
benchmark run several times counts with its median, which a busy machine's
stalls move less than a single run.
A row whose benchmarks did not run (a filter left them out) is skipped.
"""

import json
import pathlib
import sys


def page(kind, demands):
    return f"Page/{kind}/{demands}/"


# (what the row shows, figure (or a pair: numerator's, denominator's), numerator,
#  denominator, target, met)
# numerator and denominator: (name prefix, client threads)
ROWS = [
    *[
        (f"exchange page, 100 000 / 1 000 demands: {kind}{suffix}", what,
         (page(kind, 100000), 1), (page(kind, 1000), 1), "<= 2", lambda r: r <= 2)
        for what, suffix in (("time", ""), ("cpu", " (cpu)"))
        for kind in ("first", "middle", "last", "sorted", "filtered")
    ],
    ("exchange page of a new selection, 100 000 / 1 000 demands (cpu)", "cpu",
     ("Unkept/100000/", 1), ("Unkept/1000/", 1), "(scan)", None),
    ("exchange / trivial server, 10 000 demands, 1 client", "rate",
     (page("middle", 10000), 1), ("Trivial/", 1), ">= 0.25", lambda r: r >= 0.25),
    ("exchange / trivial server, 10 000 demands, 4 clients", "rate",
     (page("middle", 10000), 4), ("Trivial/", 4), ">= 0.25", lambda r: r >= 0.25),
    ("trivial server / exchange, cpu per call, 10 000 demands, 1 client", "cpu",
     ("Trivial/", 1), (page("middle", 10000), 1), ">= 0.25", lambda r: r >= 0.25),
    ("trivial server / exchange, cpu per call, 10 000 demands, 4 clients", "cpu",
     ("Trivial/", 4), (page("middle", 10000), 4), ">= 0.25", lambda r: r >= 0.25),
    ("exchange, 4 clients / 1 client, 10 000 demands", "rate",
     (page("middle", 10000), 4), (page("middle", 10000), 1), "> 1", lambda r: r > 1),
    *[
        (f"whole trading call / raw POST, {kind} answers", "call/raw",
         (f"BM_CallBesideRawPost/{arg}/", 1), None, "<= 1.3", lambda r: r <= 1.3)
        for kind, arg in (("compressed", 1), ("uncompressed", 0))
    ],
    *[
        (f"sale grid fill / decoding the page, {records} records (cpu)", "cpu",
         (f"FillSaleGridRows/{records}", 1), (f"DecodeOnlyBaseline/{records}", 1), "<= 2", lambda r: r <= 2)
        for records in (36, 1000)
    ],
]


def load(folder):
    results = []
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        with open(path) as file:
            benchmarks = json.load(file)["benchmarks"]
        medians = [b for b in benchmarks if b.get("aggregate_name") == "median"]
        results += medians + [b for b in benchmarks if b.get("run_type", "iteration") == "iteration"]
    return results


def figure(results, what, wanted):
    """The first match: a median before a single run."""
    prefix, threads = wanted
    for b in results:
        if b["name"].startswith(prefix) and b.get("threads", 1) == threads:
            if what == "rate":
                return b.get("items_per_second")
            if what == "cpu":
                return b.get("process_cpu_ns", b.get("cpu_time"))
            if what == "time":
                return b["real_time"]
            return b.get(what)
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    results = load(sys.argv[1])
    width = max(len(row[0]) for row in ROWS)
    print(f"{'ratio':<{width}}  {'value':>8}  target")
    for label, what, numerator, denominator, target, met in ROWS:
        topWhat, bottomWhat = (what, what) if isinstance(what, str) else what
        top = figure(results, topWhat, numerator)
        bottom = 1 if denominator is None else figure(results, bottomWhat, denominator)
        if not top or not bottom:
            continue
        ratio = top / bottom
        verdict = "" if met is None else ("  met" if met(ratio) else "  NOT MET")
        print(f"{label:<{width}}  {ratio:8.2f}  {target}{verdict}")


if __name__ == "__main__":
    main()
