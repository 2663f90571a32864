#!/usr/bin/env python3
"""Runs the benchmark pairs side by side and prints a table of median ratios.

Each pair alternates its two commands (A, B, A, B, ...) so that both see the same machine state;
the ratio is taken per pair and the median of the ratios is reported. Usage:
    measure.py BUILD_DIR TOOLS_DIR [--rounds N] [--capture-mib N] [--rows LETTERS]
--rows picks the groups of rows to measure, by their letters (default: all of them).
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

# The case file of (h): one step, its exit code and both outputs judged exactly.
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


def run(argv, env=None, expect=0, stdout=None):
    """Runs argv with stdout to /dev/null (or the file named `stdout`); returns wall seconds, CPU
    seconds, peak RSS bytes and page faults. The exit status must be `expect`."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as devnull, open(stdout or os.devnull, "wb") as out:
        proc = subprocess.Popen(argv, stdout=out, stderr=devnull, stdin=subprocess.DEVNULL,
                                env=env)
        _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != expect:
        raise SystemExit(f"benchmark command gave status {code}, not {expect}: {' '.join(argv)}")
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


def capture_rows(build, tools, rounds, capture_mib):
    """(a), (b): a case whose program floods both pipes, against the poll() C reader."""
    golden_live = os.path.join(build, "golden_live")
    spew_env = dict(os.environ, KELDA_BINARY=os.path.join(tools, "spew"),
                    SPEW_MIB=str(capture_mib))
    captured = 2 * capture_mib * MIB
    ratio, gl, c = paired(
        lambda: run([golden_live, "--exact", "golden_list_psyches_empty"], spew_env),
        lambda: run([os.path.join(tools, "c_reader"), os.path.join(tools, "spew")], spew_env),
        rounds, "wall")
    rss = median_of(gl, "rss")
    return [("(a) capture 2x%d MiB, wall" % capture_mib,
             f"{median_of(gl, 'wall'):.3f} s", f"{median_of(c, 'wall'):.3f} s (C poll reader)",
             f"{ratio:.3f}x", "<= 1.11x"),
            ("(b) capture peak RSS", f"{rss / MIB:.0f} MiB",
             f"{captured / MIB:.0f} MiB captured (C reader {median_of(c, 'rss') / MIB:.0f} MiB)",
             f"{rss / captured:.3f}x", "<= 1.05x + 10 MiB"),
            ("    page faults", f"{median_of(gl, 'faults'):.0f}",
             f"{median_of(c, 'faults'):.0f} (C reader)",
             f"{median_of(gl, 'faults') / median_of(c, 'faults'):.2f}x", "")]


def trivial_rows(build, rounds):
    """(c): 10,000 trivial cases against a bare thread create+join loop and GoogleTest."""
    rows = []
    trivial = os.path.join(build, "bench_trivial_cases")
    thread_loop = os.path.join(build, "bench_thread_loop")
    gtest = os.path.join(build, "bench_gtest_trivial")
    for workers in (1, 2):
        ratio, h, t = paired(lambda: run([trivial, "--test-threads", str(workers)]),
                             lambda: run([thread_loop, str(workers)]), rounds, "cpu")
        rows.append((f"(c) 10,000 cases, {workers} worker(s), CPU",
                     f"{median_of(h, 'cpu') * 100:.1f} us/case",
                     f"{median_of(t, 'cpu') * 100:.1f} us/case (thread loop)",
                     f"{ratio:.3f}x", "<= 1.05x"))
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
    return rows


def suite_rows(build, tools, rounds):
    """(d): the suite's cases, 2 workers, against a C spawner replaying the same children in the
    same order: the fifteen of golden_live, and ten rounds of them in one run."""
    rows = []
    kelda = os.path.join(build, "kelda")
    runs = [("fifteen cases", [os.path.join(build, "golden_live")], "<= 1.05x"),
            ("150 cases", [os.path.join(build, "bench_suite_repeated"), "10"], "<= 1.03x")]
    for label, argv, target in runs:
        record = tempfile.mkdtemp(prefix="bench-record-")
        try:
            record_env = dict(os.environ, KELDA_BINARY=os.path.join(tools, "record_kelda.sh"),
                              REAL_KELDA=kelda, RECORD_DIR=record)
            run(argv + ["--test-threads", "1"], record_env)
            ratio, gl, c = paired(lambda: run(argv + ["--test-threads", "2"]),
                                  lambda: run([os.path.join(tools, "c_spawner"), kelda, record,
                                               "2"]),
                                  rounds * 2, "wall")
            cpu_ratio = statistics.median(a["cpu"] / b["cpu"] for a, b in zip(gl, c))
        finally:
            shutil.rmtree(record, ignore_errors=True)
        rows.append((f"(d) {label}, 2 wide, wall", f"{median_of(gl, 'wall') * 1000:.1f} ms",
                     f"{median_of(c, 'wall') * 1000:.1f} ms (C spawner)", f"{ratio:.3f}x",
                     target))
        rows.append(("    CPU (children included)", f"{median_of(gl, 'cpu') * 1000:.1f} ms",
                     f"{median_of(c, 'cpu') * 1000:.1f} ms (C spawner)", f"{cpu_ratio:.3f}x", ""))
    return rows


def startup_rows(build, rounds):
    """(e): start-up of a listing, against starting a program that does nothing."""
    ratio, gl, t = paired(lambda: run([os.path.join(build, "golden_live"), "--list"]),
                          lambda: run(["/bin/true"]), rounds * 4, "wall")
    return [("(e) --list start-up, wall", f"{median_of(gl, 'wall') * 1000:.2f} ms",
             f"{median_of(t, 'wall') * 1000:.2f} ms (/bin/true)", f"{ratio:.2f}x", "")]


LISTING_LINES = 150_000  # of 80 bytes: a 12 MB listing


def write_listings(where):
    """A golden listing of 12 MB and a received one that differs from it in one line of the
    middle; returns the paths of both."""
    lines = [f"{f'agent {i:07d} online since 2026-01-01, idle':<79}\n"
             for i in range(LISTING_LINES)]
    golden_dir = os.path.join(where, "runfiles", "__main__", "tests", "golden", "live")
    os.makedirs(golden_dir)
    golden = os.path.join(golden_dir, "list_empty.stdout")
    with open(golden, "w") as out:
        out.writelines(lines)
    with open(os.path.join(golden_dir, "list_empty.exitcode"), "w") as out:
        out.write("0\n")
    lines[LISTING_LINES // 2] = f"{'this line differs':<79}\n"
    received = os.path.join(where, "received")
    with open(received, "w") as out:
        out.writelines(lines)
    return golden, received


def failing_rows(build, tools, rounds):
    """(f), (g): one case whose 12 MB stdout fails its golden comparison by one line, without and
    with the JUnit document: peak RSS against the size of the report golden_live writes, and the
    time against `diff -u` of the same two files."""
    rows = []
    where = tempfile.mkdtemp(prefix="bench-listing-")
    try:
        golden, received = write_listings(where)
        report = os.path.join(where, "report")
        document = os.path.join(where, "document.xml")
        env = dict(os.environ, TEST_SRCDIR=os.path.join(where, "runfiles"),
                   KELDA_BINARY=os.path.join(tools, "listing_kelda.sh"), LISTING=received)
        env.pop("TEST_WORKSPACE", None)
        env.pop("XML_OUTPUT_FILE", None)
        xml_env = dict(env, XML_OUTPUT_FILE=document)
        argv = [os.path.join(build, "golden_live"), "--exact", "golden_list_empty"]
        for letter, label, case_env in (("f", "failing 12 MB comparison", env),
                                        ("g", "the same with XML_OUTPUT_FILE", xml_env)):
            ratio, gl, d = paired(lambda: run(argv, case_env, expect=101, stdout=report),
                                  lambda: run(["diff", "-u", golden, received], expect=1),
                                  rounds, "wall")
            report_size = os.path.getsize(report)
            rss = median_of(gl, "rss")
            sizes = f"{report_size / MIB:.0f} MiB report"
            if case_env is xml_env:
                sizes += f", {os.path.getsize(document) / MIB:.0f} MiB document"
            rows.append((f"({letter}) {label}, wall", f"{median_of(gl, 'wall'):.3f} s",
                         f"{median_of(d, 'wall'):.3f} s (diff -u)", f"{ratio:.1f}x", ""))
            rows.append(("    peak RSS", f"{rss / MIB:.0f} MiB", sizes,
                         f"{rss / report_size:.2f}x", "<= 1.2x + 30 MiB"))
    finally:
        shutil.rmtree(where, ignore_errors=True)
    return rows


def case_file_rows(build, rounds):
    """(h): 1,000 one-step case files against 1,000 compiled cases doing the same, 2 workers;
    (i): reading a case file, per byte, at 64 KiB and at 16 MiB, linear when the two agree."""
    rows = []
    kelda = os.path.join(build, "kelda")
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
        rows.append(("(h) 1,000 one-step cases, 2 wide, CPU",
                     f"{median_of(cf, 'cpu') * 1000:.0f} us/case (case files)",
                     f"{median_of(cc, 'cpu') * 1000:.0f} us/case (compiled)", f"{ratio:.3f}x",
                     "<= 1.05x"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    parsed = subprocess.run([os.path.join(build, "bench_case_parse")], check=True,
                            capture_output=True, text=True).stdout.split("\n")
    per_byte = {int(line.split()[0]): float(line.split()[1]) for line in parsed if line}
    small, large = min(per_byte), max(per_byte)
    rows.append(("(i) reading a case file, per byte",
                 f"{per_byte[large]:.2f} ns/byte at {large / MIB:.0f} MiB",
                 f"{per_byte[small]:.2f} ns/byte at {small / 1024:.0f} KiB",
                 f"{per_byte[large] / per_byte[small]:.3f}x", "linear: about 1x"))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("tools")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--capture-mib", type=int, default=256)
    parser.add_argument("--rows", default="abcdefghi")
    args = parser.parse_args()
    build, tools, rounds = os.path.abspath(args.build), os.path.abspath(args.tools), args.rounds
    groups = [("ab", lambda: capture_rows(build, tools, rounds, args.capture_mib)),
              ("c", lambda: trivial_rows(build, rounds)),
              ("d", lambda: suite_rows(build, tools, rounds)),
              ("e", lambda: startup_rows(build, rounds)),
              ("fg", lambda: failing_rows(build, tools, rounds)),
              ("hi", lambda: case_file_rows(build, rounds))]
    rows = []
    for letters, measure in groups:
        if any(letter in args.rows for letter in letters):
            rows += measure()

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
