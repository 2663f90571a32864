#!/usr/bin/env python3
"""Checks that every #include "..." in the project points at its own layer or a lower one.

The layers, lowest first (docs/layout.md):
  base < text < platform < harness vocabulary < harness reports < harness drivers
       < golden tooling < suite
Each source file gets its layer from LAYER_MAP (first matching pattern wins); each quoted include
is found the way the build finds it (the including file's directory, then the include roots).
Also reported: the arrows in FORBIDDEN, which the layers allow but the design does not, and two
modules (a header with its source file) that include each other. A file the map does not place,
an include that names no file of the tree, a map entry that places no file and a FORBIDDEN pattern
that matches none are errors too, so the map follows the tree.

  scripts/check_layers.py [root]      check the tree (default: the project root)
  scripts/check_layers.py --self-test check that the checker catches each kind of problem
Exit status 0 when every include points down or sideways, 1 otherwise.
"""

import fnmatch
import os
import re
import sys
import tempfile

LAYERS = [
    "base",
    "text",
    "platform",
    "harness vocabulary",
    "harness reports",
    "harness drivers",
    "golden tooling",
    "suite",
]

# (pattern, layer): fnmatch patterns on paths relative to the root, with "/" separators; "*"
# also matches "/" here. The first match wins, so specific patterns come first.
LAYER_MAP = [
    ("base/*", "base"),
    ("text/*", "text"),
    ("platform/*", "platform"),
    # What a case, a check and a report event are: the words every other part of the harness uses.
    ("harness/include/harness/bench.h", "harness vocabulary"),
    ("harness/include/harness/case.h", "harness vocabulary"),
    ("harness/include/harness/check.h", "harness vocabulary"),
    ("harness/include/harness/print.h", "harness vocabulary"),
    ("harness/include/harness/settings.h", "harness vocabulary"),
    ("harness/src/errors.h", "harness vocabulary"),
    ("harness/src/events.h", "harness vocabulary"),
    ("harness/src/number_text.*", "harness vocabulary"),
    ("harness/src/options.h", "harness vocabulary"),
    ("harness/src/records.h", "harness vocabulary"),
    ("harness/src/setting_table.h", "harness vocabulary"),
    ("harness/src/siphash.*", "harness vocabulary"),
    # What a case and a run leave behind: captured output, failure reports, formats, terminal.
    ("harness/src/bench.cpp", "harness reports"),
    ("harness/src/bench_figures.h", "harness reports"),
    ("harness/src/capture.*", "harness reports"),
    ("harness/src/failure_report.*", "harness reports"),
    ("harness/src/format/*", "harness reports"),
    ("harness/src/outcome.*", "harness reports"),
    ("harness/src/report_factory.*", "harness reports"),
    ("harness/src/result_log.*", "harness reports"),
    ("harness/src/run_stats.*", "harness reports"),
    ("harness/src/terminal/*", "harness reports"),
    # Everything else of the harness runs it: command line, planning, dispatch, drivers, entry.
    ("harness/*", "harness drivers"),
    ("golden/*", "golden tooling"),
    # Shared test helpers sit with the layer they reach: the recording sink implements the
    # harness's sink interface, the rest uses the platform.
    ("test_support/include/test_support/capture_sink.h", "harness reports"),
    ("test_support/*", "platform"),
    ("tests/*", "suite"),
    # The stand-in is a program of its own; it sits with the suite at the top.
    ("standin/*", "suite"),
]

# Arrows the layers allow but the design does not: (from patterns, to pattern, why); a from
# pattern starting with "!" exempts the files it matches (tests may reach into what they test).
FORBIDDEN = [
    (["harness/src/terminal/*"], "harness/src/options.h", "the terminal knows nothing of options"),
    (["harness/src/terminal/*"], "harness/src/records.h",
     "the terminal knows nothing of report records"),
    (["harness/src/option_table.*"], "harness/src/options.h",
     "the option table is data the parser reads; it does not know the parsed options"),
    (["*", "!harness/src/format/*", "!harness/src/report_factory.cpp", "!harness/test/*"],
     "harness/src/format/*",
     "the formats are reached through report_factory.h; their helpers are their own"),
]

# Where the build looks for quoted includes, after the including file's own directory.
INCLUDE_ROOTS = [
    "base/include",
    "text/include",
    "text/src",
    "platform/include",
    "platform",
    "harness/include",
    "harness/src",
    "golden/include",
    "golden/src",
    "standin/kelda/src",
    "tests",
    "tests/faults",
    "tests/faults/fake",
    "test_support/include",
]

# Headers the build generates; they are not in the tree.
GENERATED = {"case_positions.h"}

SOURCE_DIRS = ["base", "text", "platform", "harness", "golden", "tests", "standin", "test_support"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def entry_of(path, layer_map):
    """The index of the map entry that places the file (the first that matches), or None."""
    for index, (pattern, _) in enumerate(layer_map):
        if fnmatch.fnmatchcase(path, pattern):
            return index
    return None


def layer_of(path, layer_map=LAYER_MAP):
    index = entry_of(path, layer_map)
    return None if index is None else layer_map[index][1]


def forbidden(path, target, rules=FORBIDDEN):
    for sources, header, reason in rules:
        if not fnmatch.fnmatchcase(target, header):
            continue
        applies = False
        for pattern in sources:
            if pattern.startswith("!") and fnmatch.fnmatchcase(path, pattern[1:]):
                applies = False
                break
            applies = applies or fnmatch.fnmatchcase(path, pattern)
        if applies:
            return reason
    return None


def module_of(path):
    """A header and its source file are one module: harness/src/options.h and .cpp."""
    return os.path.splitext(path)[0]


def module_cycles(edges):
    """Pairs of modules that include each other, each pair once, in sorted order."""
    return sorted((a, b) for a, b in edges if a < b and (b, a) in edges)


def source_files(root):
    for top in SOURCE_DIRS:
        for directory, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(directory, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/")


def resolve(root, including, name):
    candidates = [os.path.dirname(including)] + INCLUDE_ROOTS
    for directory in candidates:
        path = os.path.normpath(os.path.join(directory, name)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, path)):
            return path
    return None


def stale_entries(paths, layer_map, rules):
    """Map entries that place no file, and FORBIDDEN patterns that match none: names the tree no
    longer has, or entries that earlier ones shadow."""
    problems = []
    placed = {entry_of(path, layer_map) for path in paths}
    for index, (pattern, layer) in enumerate(layer_map):
        if index in placed:
            continue
        if any(fnmatch.fnmatchcase(path, pattern) for path in paths):
            problems.append(f'LAYER_MAP: "{pattern}" ({layer}) places no file: an earlier entry '
                            "places each file it matches")
        else:
            problems.append(f'LAYER_MAP: "{pattern}" ({layer}) matches no file of the tree')
    for sources, header, _ in rules:
        for pattern in [p.removeprefix("!") for p in sources] + [header]:
            if not any(fnmatch.fnmatchcase(path, pattern) for path in paths):
                problems.append(f'FORBIDDEN: "{pattern}" matches no file of the tree')
    return problems


def check(root, layer_map=LAYER_MAP, rules=FORBIDDEN):
    """Returns the problems found, one line each, as "file:line: message"."""
    problems = []
    edges = set()
    paths = list(source_files(root))
    for path in paths:
        layer = layer_of(path, layer_map)
        if layer is None:
            problems.append(f"{path}: no layer for this file (add it to LAYER_MAP)")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            name = match.group(1)
            target = resolve(root, path, name)
            if target is None:
                if os.path.basename(name) not in GENERATED:
                    problems.append(f'{path}:{line}: "{name}" names no file of the tree')
                continue
            if module_of(target) != module_of(path):
                edges.add((module_of(path), module_of(target)))
            target_layer = layer_of(target, layer_map)
            reason = forbidden(path, target, rules)
            if reason:
                problems.append(f'{path}:{line}: includes "{name}" ({target}): {reason}')
            if target_layer is None:
                problems.append(f"{path}:{line}: {target}: no layer for this file")
            elif LAYERS.index(target_layer) > LAYERS.index(layer):
                problems.append(
                    f'{path}:{line}: includes "{name}" ({target}, {target_layer}) '
                    f"from a lower layer ({layer})")
    for a, b in module_cycles(edges):
        problems.append(f"{a} <-> {b}: the two include each other; one of them must be lower")
    return problems + stale_entries(paths, layer_map, rules)


def self_test():
    """Builds a small tree with one problem of each kind, checks it against a small map and rules
    of its own, and checks what is reported."""
    files = {
        "base/include/base/result.h": "",
        "platform/include/platform/platform.h": '#include "base/result.h"\n',
        "harness/src/options.h": "",
        "harness/src/run_driver.cpp": '#include "options.h"\n#include "platform/platform.h"\n',
        # Upward: the platform may not know the harness.
        "platform/posix.cpp": '#include "platform/platform.h"\n#include "options.h"\n',
        # Upward within the harness: the vocabulary may not know a driver.
        "harness/src/records.h": '#include "run_driver.h"\n',
        "harness/src/run_driver.h": "",
        "tests/faults/missing.cpp": '#include "no_such_header.h"\n',
        "tests/golden_live.cpp": '#include "case_positions.h"\n#include "harness/case.h"\n',
        "harness/include/harness/case.h": "",
        # Sideways both ways: allowed by the layers, but a cycle.
        "harness/src/selection.h": '#include "dispatch.h"\n',
        "harness/src/dispatch.h": "",
        "harness/src/dispatch.cpp": '#include "dispatch.h"\n#include "selection.h"\n',
        # Down, but against the design; the last two are exempt.
        "harness/src/terminal/sink.cpp": '#include "options.h"\n',
        "harness/src/format/console.h": "",
        "harness/src/format/pretty.cpp": '#include "format/console.h"\n',
        "harness/src/result_log.cpp": '#include "format/console.h"\n',
        "harness/src/report_factory.cpp": '#include "format/console.h"\n',
        "harness/test/console_test.cpp": '#include "format/console.h"\n',
    }
    layer_map = [
        ("base/*", "base"),
        ("platform/*", "platform"),
        ("harness/include/harness/case.h", "harness vocabulary"),
        ("harness/src/options.h", "harness vocabulary"),
        ("harness/src/records.h", "harness vocabulary"),
        # Stale: the file is gone.
        ("harness/src/gone.h", "harness vocabulary"),
        ("harness/src/format/*", "harness reports"),
        # Stale: the entry above places the only file it matches.
        ("harness/src/records.h", "harness reports"),
        ("harness/src/result_log.*", "harness reports"),
        ("harness/src/terminal/*", "harness reports"),
        ("harness/*", "harness drivers"),
        ("tests/*", "suite"),
    ]
    rules = [
        (["harness/src/terminal/*"], "harness/src/options.h",
         "the terminal knows nothing of options"),
        (["*", "!harness/src/format/*", "!harness/src/report_factory.cpp", "!harness/test/*"],
         "harness/src/format/*",
         "the formats are reached through report_factory.h; their helpers are their own"),
        # Stale: no file matches the first pattern.
        (["harness/src/gone/*"], "harness/src/options.h", "gone"),
    ]
    expected = [
        'harness/src/records.h:1: includes "run_driver.h" (harness/src/run_driver.h, '
        "harness drivers) from a lower layer (harness vocabulary)",
        'platform/posix.cpp:2: includes "options.h" (harness/src/options.h, harness vocabulary) '
        "from a lower layer (platform)",
        'harness/src/terminal/sink.cpp:1: includes "options.h" (harness/src/options.h): '
        "the terminal knows nothing of options",
        'tests/faults/missing.cpp:1: "no_such_header.h" names no file of the tree',
        'harness/src/result_log.cpp:1: includes "format/console.h" (harness/src/format/console.h): '
        "the formats are reached through report_factory.h; their helpers are their own",
        "harness/src/dispatch <-> harness/src/selection: the two include each other; "
        "one of them must be lower",
        'LAYER_MAP: "harness/src/gone.h" (harness vocabulary) matches no file of the tree',
        'LAYER_MAP: "harness/src/records.h" (harness reports) places no file: an earlier entry '
        "places each file it matches",
        'FORBIDDEN: "harness/src/gone/*" matches no file of the tree',
    ]
    with tempfile.TemporaryDirectory(prefix="check_layers-") as root:
        for path, content in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(content)
        got = check(root, layer_map, rules)
    if sorted(got) != sorted(expected):
        print("check_layers self-test failed; expected:", *expected, "got:", *got, sep="\n  ")
        return 1
    print(f"check_layers self-test: {len(expected)} problems found as expected")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(__file__), "..")
    problems = check(os.path.abspath(root))
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} problem(s) with the layering (docs/layout.md)")
        return 1
    print("check_layers: every include points to its own layer or below")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
