#!/usr/bin/env python3
"""Runs scripts/check_layout.py on the fixture trees beside this file.

fixtures/violations holds exactly one forbidden include or link of each kind, fixtures/
relative_include reaches a header by "../", and fixtures/clean holds only what is allowed
(own private headers, a nested folder, Qt, engine/ and generated headers, files outside any
area folder)."""

import pathlib
import subprocess
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
CHECKER = HERE.parents[1] / "scripts" / "check_layout.py"
FIXTURES = HERE / "fixtures"

# kind, fixture, the line the checker must print for it
VIOLATIONS = [
    ("area not linked", "violations",
     "app/ui/theme.cpp:2: ui includes app/backend/http.h, but backend is not linked directly "
     "by ui"),
    ("private header of a linked area", "violations",
     "app/storage/store.cpp:2: storage includes app/backend/private/wire.h, a private header of "
     "backend; only backend may include it"),
    ("cycle", "violations",
     "areas.txt:6: cycle in the area links: servers -> vpn -> servers"),
    ("link to an undeclared area", "violations",
     "areas.txt:8: area settings lists widgets, which is not a declared area"),
    ("plug-in header", "violations",
     "app/servers/catalogue.cpp:2: includes plugins/tray/tray_names.h; the app reaches plug-ins "
     "only through channels"),
    ("folder of an undeclared area", "violations",
     "app/telemetry/probe.h:1: app/telemetry/ is the folder of telemetry, which is not a declared "
     "area"),
    ("area declared twice", "violations",
     "areas.txt:9: area storage is declared twice"),
    ("line that declares nothing", "violations",
     'areas.txt:10: expected "<area>: <linked areas>"'),
    ("area not linked, reached by ../", "relative_include",
     "app/ui/theme.cpp:1: ui includes app/core/log.h, but core is not linked directly by ui"),
]


def check(fixture, areas=None):
    root = FIXTURES / fixture
    areas = areas or root / "areas.txt"
    return subprocess.run(
        [sys.executable, str(CHECKER), "--root", str(root), "--areas", str(areas)],
        capture_output=True, text=True, timeout=30)


class CheckLayoutTest(unittest.TestCase):
    def test_each_violation_is_reported_at_its_file_and_line(self):
        runs = {}
        for kind, fixture, expected in VIOLATIONS:
            with self.subTest(kind):
                run = runs.setdefault(fixture, check(fixture))
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertIn(expected, run.stdout.splitlines())

    def test_nothing_beyond_the_planted_violations_is_reported(self):
        for fixture in sorted({fixture for _, fixture, _ in VIOLATIONS}):
            with self.subTest(fixture):
                expected = [line for _, name, line in VIOLATIONS if name == fixture]
                self.assertCountEqual(check(fixture).stdout.splitlines(), expected)

    def test_clean_tree_passes_and_counts_only_area_sources(self):
        run = check("clean")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        # seven .h/.cpp files in area folders; app/*.h*, the .qml file are not area sources
        self.assertEqual(run.stdout, "app layout ok: 4 areas, 7 files checked\n")

    def test_missing_areas_file_is_a_usage_error(self):
        run = check("clean", areas=FIXTURES / "clean" / "no_such_areas.txt")
        self.assertEqual(run.returncode, 2)
        self.assertIn("no_such_areas.txt", run.stderr)


if __name__ == "__main__":
    unittest.main()
