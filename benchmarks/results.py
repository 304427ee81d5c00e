"""Collects the rows of the benchmark scripts for benchmarks/run.py.

When run.py starts a script it names a file in CURVANTA_BENCH_RESULTS; every
row a script reports is appended there as one JSON line, from which run.py
draws its plot. Run alone, a script records nothing.
"""
import json
import os


def record(script, workload, ours, peer_name, peer):
    """One workload: curvanta's time and the peer's, in seconds, same run."""
    path = os.environ.get("CURVANTA_BENCH_RESULTS")
    if not path:
        return
    with open(path, "a") as out:
        out.write(json.dumps({"script": script, "workload": workload.strip(), "ours": ours,
                              "peer_name": peer_name, "peer": peer}) + "\n")
