#!/usr/bin/env python3
"""Runs the benchmark pairs side by side and prints a table of median ratios.

Each pair alternates its two commands (A, B, A, B, ...) so that both see the same machine state;
the ratio is taken per pair and the median of the ratios is reported. Usage:
    measure.py BUILD_DIR TOOLS_DIR [--rounds N]
"""
import argparse
import datetime
import os
import platform
import shutil
import statistics
import subprocess
import tempfile
import time

MIB = 1024 * 1024

# The case file of (f): one step, its exit code and both outputs judged exactly.
ONE_STEP_CASE = """```console
$ kelda live list
# exit: 0
```

```stdout
```

```stderr
No online live agents. Pass --all to include offline.
```
"""


def run(argv, env=None):
    """Runs argv with stdout to /dev/null; returns wall seconds, CPU seconds, peak RSS bytes."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as devnull:
        proc = subprocess.Popen(argv, stdout=devnull, stderr=devnull, stdin=subprocess.DEVNULL,
                                env=env)
        _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise SystemExit(f"benchmark command failed with status {code}: {' '.join(argv)}")
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime,
            "rss": usage.ru_maxrss * 1024, "faults": usage.ru_minflt + usage.ru_majflt}


def paired(a, b, rounds, key):
    ratios, a_values, b_values = [], [], []
    for _ in range(rounds):
        ra, rb = a(), b()
        ratios.append(ra[key] / rb[key])
        a_values.append(ra)
        b_values.append(rb)
    return statistics.median(ratios), a_values, b_values


def median_of(values, key):
    return statistics.median(v[key] for v in values)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("tools")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--capture-mib", type=int, default=256)
    args = parser.parse_args()
    build, tools, rounds = os.path.abspath(args.build), os.path.abspath(args.tools), args.rounds
    golden_live = os.path.join(build, "golden_live")
    kelda = os.path.join(build, "kelda")
    rows = []

    # (a), (b): a case whose program floods both pipes, against the poll() C reader.
    spew_env = dict(os.environ, KELDA_BINARY=os.path.join(tools, "spew"),
                    SPEW_MIB=str(args.capture_mib))
    captured = 2 * args.capture_mib * MIB
    ratio, gl, c = paired(
        lambda: run([golden_live, "--exact", "golden_list_psyches_empty"], spew_env),
        lambda: run([os.path.join(tools, "c_reader"), os.path.join(tools, "spew")], spew_env),
        rounds, "wall")
    rows.append(("(a) capture 2x%d MiB, wall" % args.capture_mib,
                 f"{median_of(gl, 'wall'):.3f} s", f"{median_of(c, 'wall'):.3f} s (C poll reader)",
                 f"{ratio:.3f}x", "<= 1.11x"))
    rss = median_of(gl, "rss")
    rows.append(("(b) capture peak RSS", f"{rss / MIB:.0f} MiB",
                 f"{captured / MIB:.0f} MiB captured (C reader {median_of(c, 'rss') / MIB:.0f} MiB)",
                 f"{rss / captured:.3f}x", "<= 1.05x + 10 MiB"))
    rows.append(("    page faults", f"{median_of(gl, 'faults'):.0f}",
                 f"{median_of(c, 'faults'):.0f} (C reader)",
                 f"{median_of(gl, 'faults') / median_of(c, 'faults'):.2f}x", ""))

    # (c): 10,000 trivial cases against a bare thread create+join loop and GoogleTest.
    trivial = os.path.join(build, "bench_trivial_cases")
    thread_loop = os.path.join(build, "bench_thread_loop")
    gtest = os.path.join(build, "bench_gtest_trivial")
    for workers in (1, 2):
        ratio, h, t = paired(lambda: run([trivial, "--test-threads", str(workers)]),
                             lambda: run([thread_loop, str(workers)]), rounds, "cpu")
        rows.append((f"(c) 10,000 cases, {workers} worker(s), CPU",
                     f"{median_of(h, 'cpu') * 100:.1f} us/case",
                     f"{median_of(t, 'cpu') * 100:.1f} us/case (thread loop)",
                     f"{ratio:.3f}x", "<= 1.10x"))
    # What no one-worker runner can avoid beyond the loop: the name written when a case starts,
    # the thread named after it, the result written when it ends.
    ratio, f, t = paired(lambda: run([thread_loop, "1", "named"]), lambda: run([thread_loop, "1"]),
                         rounds, "cpu")
    rows.append(("    floor, 1 worker: loop + a case's writes and thread name",
                 f"{median_of(f, 'cpu') * 100:.1f} us/case",
                 f"{median_of(t, 'cpu') * 100:.1f} us/case (thread loop)", f"{ratio:.3f}x", ""))
    ratio, h, g = paired(lambda: run([trivial, "--test-threads", "1"]), lambda: run([gtest]),
                         rounds, "cpu")
    rows.append(("    vs GoogleTest, CPU", f"{median_of(h, 'cpu') * 100:.1f} us/case",
                 f"{median_of(g, 'cpu') * 100:.1f} us/case (GoogleTest)", f"{ratio:.3f}x", ""))

    # (d): the fifteen cases, 2 workers, against a C spawner replaying the same children.
    record = tempfile.mkdtemp(prefix="bench-record-")
    try:
        record_env = dict(os.environ, KELDA_BINARY=os.path.join(tools, "record_kelda.sh"),
                          REAL_KELDA=kelda, RECORD_DIR=record)
        run([golden_live, "--test-threads", "1"], record_env)
        ratio, gl, c = paired(lambda: run([golden_live, "--test-threads", "2"]),
                              lambda: run([os.path.join(tools, "c_spawner"), kelda, record, "2"]),
                              rounds * 2, "wall")
        rows.append(("(d) fifteen cases, 2 wide, wall", f"{median_of(gl, 'wall') * 1000:.1f} ms",
                     f"{median_of(c, 'wall') * 1000:.1f} ms (C spawner)", f"{ratio:.3f}x",
                     "<= 1.05x"))
    finally:
        shutil.rmtree(record, ignore_errors=True)

    # (e): start-up of a listing, against starting a program that does nothing.
    ratio, gl, t = paired(lambda: run([golden_live, "--list"]), lambda: run(["/bin/true"]),
                          rounds * 4, "wall")
    rows.append(("(e) --list start-up, wall", f"{median_of(gl, 'wall') * 1000:.2f} ms",
                 f"{median_of(t, 'wall') * 1000:.2f} ms (/bin/true)", f"{ratio:.2f}x", ""))

    # (f): 1,000 one-step case files against 1,000 compiled cases doing the same, 2 workers.
    golden_cases = os.path.join(build, "golden_cases")
    compiled = os.path.join(build, "bench_compiled_cases")
    folder = tempfile.mkdtemp(prefix="bench-cases-")
    try:
        for i in range(1000):
            with open(os.path.join(folder, f"case_{i:04d}.md"), "w") as case_file:
                case_file.write(ONE_STEP_CASE)
        cases_env = dict(os.environ, KELDA_BINARY=kelda, GOLDEN_LIVE_CASES=folder)
        ratio, cf, cc = paired(lambda: run([golden_cases, "--test-threads", "2"], cases_env),
                               lambda: run([compiled, "--test-threads", "2"], cases_env),
                               rounds, "cpu")
        rows.append(("(f) 1,000 one-step cases, 2 wide, CPU",
                     f"{median_of(cf, 'cpu') * 1000:.0f} us/case (case files)",
                     f"{median_of(cc, 'cpu') * 1000:.0f} us/case (compiled)", f"{ratio:.3f}x",
                     "<= 1.05x"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    # (g): reading a case file, per byte, at 64 KiB and at 16 MiB; linear when the two agree.
    parsed = subprocess.run([os.path.join(build, "bench_case_parse")], check=True,
                            capture_output=True, text=True).stdout.split("\n")
    per_byte = {int(line.split()[0]): float(line.split()[1]) for line in parsed if line}
    small, large = min(per_byte), max(per_byte)
    rows.append(("(g) reading a case file, per byte",
                 f"{per_byte[large]:.2f} ns/byte at {large / MIB:.0f} MiB",
                 f"{per_byte[small]:.2f} ns/byte at {small / 1024:.0f} KiB",
                 f"{per_byte[large] / per_byte[small]:.3f}x", "linear: about 1x"))

    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), platform.machine())
    print(f"Machine: {cpu}, {os.cpu_count()} cores; {datetime.date.today().isoformat()}; "
          f"medians of {rounds} paired rounds ((d): {rounds * 2}, (e): {rounds * 4})")
    print()
    print("| measure | golden_live | reference | ratio | target |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
