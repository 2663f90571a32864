#!/usr/bin/env python3
"""Checks the JUnit files of one sharded Bazel test run against the list of cases.

Usage: bazel_shard_check.py TESTLOGS_DIR SHARDS [CASE...]
  TESTLOGS_DIR  the test's directory under bazel-testlogs (holding shard_<i>_of_<n>/)
  SHARDS        the test's shard_count
  CASE...       every case the run selected

Each shard must have left a JUnit document (test.xml) and its shard status file (test.shard);
the shards' cases must be disjoint, together exactly the selected cases, and no shard may be
empty while there are at least as many cases as shards. Prints one line per shard and a summary;
exits 1 with the reasons when a rule is broken.
"""

import os
import sys
import xml.etree.ElementTree as ElementTree


def shard_cases(path):
    """Names of the test cases in the JUnit document at path, in document order."""
    return [case.get("name", "") for case in ElementTree.parse(path).getroot().iter("testcase")]


def check(testlogs, shards, expected):
    """Returns (report lines, problems) for the shard directories under testlogs."""
    lines, problems = [], []
    owner = {}  # case name -> first shard that ran it
    for index in range(1, shards + 1):
        shard_dir = os.path.join(testlogs, f"shard_{index}_of_{shards}")
        if not os.path.isfile(os.path.join(shard_dir, "test.shard")):
            problems.append(f"shard {index}: no shard status file (test.shard)")
        xml_path = os.path.join(shard_dir, "test.xml")
        try:
            cases = shard_cases(xml_path)
        except (OSError, ElementTree.ParseError) as error:
            problems.append(f"shard {index}: no readable test.xml ({error})")
            continue
        lines.append(f"shard {index} of {shards}: {len(cases)} cases: {' '.join(cases)}")
        if not cases and len(expected) >= shards:
            problems.append(f"shard {index}: ran no case")
        for name in cases:
            if name in owner:
                problems.append(f"case {name}: run by shard {owner[name]} and shard {index}")
            else:
                owner[name] = index
    missing = [name for name in expected if name not in owner]
    unexpected = sorted(name for name in owner if name not in set(expected))
    if missing:
        problems.append(f"cases no shard ran: {' '.join(missing)}")
    if unexpected:
        problems.append(f"cases that are not in the list: {' '.join(unexpected)}")
    lines.append(
        f"union: {len(owner)} distinct cases of {len(expected)} listed; "
        f"status files checked in {shards} shard directories")
    return lines, problems


def main(argv):
    if len(argv) < 3 or not argv[2].isdigit() or int(argv[2]) < 1:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    lines, problems = check(argv[1], int(argv[2]), argv[3:])
    for line in lines:
        print(line)
    for problem in problems:
        print(f"error: {problem}", file=sys.stderr)
    print("shard check: " + ("FAILED" if problems else "ok"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
