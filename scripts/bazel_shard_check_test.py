#!/usr/bin/env python3
"""Tests of bazel_shard_check.py on small shard directories laid out as Bazel leaves them."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bazel_shard_check  # noqa: E402

CASES = ["a", "b", "c", "d", "e"]


def junit(names):
    cases = "".join(f'<testcase classname="golden_live" name="{n}" time="0"/>' for n in names)
    return f'<?xml version="1.0"?><testsuites><testsuite name="t">{cases}</testsuite></testsuites>'


# The document Bazel writes itself when a test leaves none: one case named after the shard.
BAZEL_FALLBACK = '<testsuites><testsuite><testcase name="golden_live_shard_1/3"/></testsuite></testsuites>'


class ShardCheckTest(unittest.TestCase):
    def run_check(self, shards):
        """shards: per shard, the test.xml text (None: absent) and whether test.shard exists."""
        with tempfile.TemporaryDirectory() as logs:
            for index, (xml, status) in enumerate(shards, start=1):
                shard_dir = os.path.join(logs, f"shard_{index}_of_{len(shards)}")
                os.makedirs(shard_dir)
                if xml is not None:
                    with open(os.path.join(shard_dir, "test.xml"), "w") as f:
                        f.write(xml)
                if status:
                    open(os.path.join(shard_dir, "test.shard"), "w").close()
            return bazel_shard_check.check(logs, len(shards), CASES)[1]

    def test_problems_found(self):
        table = [
            ("disjoint, complete", [(junit("ab"), True), (junit("cd"), True), (junit("e"), True)], []),
            ("a case in two shards", [(junit("ab"), True), (junit("bcd"), True), (junit("e"), True)],
             ["case b: run by shard 1 and shard 2"]),
            ("a case in no shard", [(junit("ab"), True), (junit("cd"), True), (junit(""), True)],
             ["shard 3: ran no case", "cases no shard ran: e"]),
            ("every shard ran everything", [(junit(CASES), True)] * 3,
             [f"case {n}: run by shard 1 and shard {i}" for i in (2, 3) for n in CASES]),
            ("status file not touched", [(junit("ab"), True), (junit("cd"), False), (junit("e"), True)],
             ["shard 2: no shard status file (test.shard)"]),
            ("Bazel's own document", [(BAZEL_FALLBACK, True), (junit("cd"), True), (junit("abe"), True)],
             ["cases that are not in the list: golden_live_shard_1/3"]),
        ]
        for label, shards, expected in table:
            with self.subTest(label):
                self.assertEqual(self.run_check(shards), expected)

    def test_unreadable_documents(self):
        problems = self.run_check([(None, True), ("<testsuites>", True), (junit(CASES), True)])
        self.assertEqual(len(problems), 2, problems)
        self.assertTrue(problems[0].startswith("shard 1: no readable test.xml"), problems)
        self.assertTrue(problems[1].startswith("shard 2: no readable test.xml"), problems)


if __name__ == "__main__":
    unittest.main()
