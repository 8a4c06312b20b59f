#!/usr/bin/env python3
"""Checks the include lines of app/ against the declared area links.

app/ is split into areas (app/<area>/), one library each, and each area states the areas it may
use directly. An area reaches another only through that area's public headers and only along
the declared link list; otherwise a header quietly drags in an area its library never links,
arrows start running back down the layers and the areas grow into one tangle again. The
compiler cannot see any of this (every include is written from the repository root, so every
header is reachable), hence this check. It reports:

  - an include of another area that the including area does not link directly;
  - an include of another area's private header (app/<area>/private/...), linked or not;
  - a cycle in the links, or a link to an area that is not declared;
  - an include of plugins/ (the app reaches plug-ins only through channels);
  - a file in an app/<area>/ folder whose area is not declared.

The areas file has one line per area, "<area>: <areas it links>"; blank lines and lines starting
with # are ignored. Only the sources in the tree are read: code generated into the build folder
(QML type registrations, build_config.h) is never scanned, and including it is fine.

Usage: check_layout.py --root <repository root> --areas <areas file>
"""

import argparse
import collections
import pathlib
import posixpath
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = {".h", ".cpp"}

Finding = collections.namedtuple("Finding", "path line message")
Include = collections.namedtuple("Include", "line target")
AreaLine = collections.namedtuple("AreaLine", "line links")


def read_areas(path, shown):
    """Area name -> AreaLine, plus findings for lines that declare nothing sound."""
    areas, findings = {}, []
    for number, text in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        text = text.strip()
        if not text or text.startswith("#"):
            continue
        name, colon, links = text.partition(":")
        name = name.strip()
        if not colon or not name or " " in name:
            findings.append(Finding(shown, number, 'expected "<area>: <linked areas>"'))
        elif name in areas:
            findings.append(Finding(shown, number, f"area {name} is declared twice"))
        else:
            areas[name] = AreaLine(number, links.split())
    return areas, findings


def area_of(relative):
    """The area of a root-relative path such as app/vpn/x.h, or None outside any area folder."""
    parts = relative.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "app" else None


def read_includes(root, source):
    """Each include of the file as a root-relative path where it names one.

    A quoted include is looked up beside the file first, as the compiler does, so that
    "../vpn/x.h" cannot slip past the check as something other than app/vpn/x.h."""
    includes = []
    lines = source.read_text(encoding="utf-8", errors="replace").splitlines()
    for number, text in enumerate(lines, start=1):
        match = INCLUDE.match(text)
        if not match:
            continue
        quote, target = match.groups()
        beside = (source.parent / target).resolve()
        if quote == '"' and beside.is_file() and beside.is_relative_to(root):
            target = beside.relative_to(root).as_posix()
        includes.append(Include(number, posixpath.normpath(target)))
    return includes


def check_links_exist(areas, shown):
    return [
        Finding(shown, entry.line, f"area {name} lists {link}, which is not a declared area")
        for name, entry in areas.items()
        for link in entry.links
        if link not in areas
    ]


def shortest_cycle_through(areas, start):
    """The shortest path of links from start back to start, or None."""
    came_from = {}
    queue = collections.deque([start])
    while queue:
        area = queue.popleft()
        for link in areas[area].links:
            if link == start:
                path = [area]
                while path[-1] != start:
                    path.append(came_from[path[-1]])
                return path[::-1] + [start]
            if link in areas and link not in came_from:
                came_from[link] = area
                queue.append(link)
    return None


def check_cycles(areas, shown):
    """The shortest cycle through each area that lies on one, unless an earlier one showed it."""
    findings, reported = [], set()
    for name in areas:
        if name in reported:
            continue
        cycle = shortest_cycle_through(areas, name)
        if cycle:
            reported.update(cycle)
            message = "cycle in the area links: " + " -> ".join(cycle)
            findings.append(Finding(shown, areas[name].line, message))
    return findings


def check_declared_folder(relative, area, areas):
    if area in areas:
        return []
    message = f"app/{area}/ is the folder of {area}, which is not a declared area"
    return [Finding(relative, 1, message)]


def check_linked(relative, area, includes, areas):
    if area not in areas:
        return []  # the undeclared folder is reported once, not once per include
    findings = []
    for include in includes:
        used = area_of(include.target)
        if used and used != area and used not in areas[area].links:
            message = (f"{area} includes {include.target}, but {used} "
                       f"is not linked directly by {area}")
            findings.append(Finding(relative, include.line, message))
    return findings


def check_private(relative, area, includes):
    findings = []
    for include in includes:
        owner = area_of(include.target)
        if owner and owner != area and include.target.split("/")[2] == "private":
            message = (f"{area} includes {include.target}, a private header of {owner}; "
                       f"only {owner} may include it")
            findings.append(Finding(relative, include.line, message))
    return findings


def check_plugins(relative, includes):
    return [
        Finding(relative, include.line,
                f"includes {include.target}; the app reaches plug-ins only through channels")
        for include in includes
        if include.target.startswith("plugins/")
    ]


def area_sources(root):
    """Root-relative path and area of every .h/.cpp file inside an app/<area>/ folder."""
    for source in sorted((root / "app").rglob("*")):
        relative = source.relative_to(root).as_posix()
        area = area_of(relative)
        if area and source.suffix in SOURCE_SUFFIXES and source.is_file():
            yield source, relative, area


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, type=pathlib.Path)
    parser.add_argument("--areas", required=True, type=pathlib.Path)
    arguments = parser.parse_args()
    root = arguments.root.resolve()
    areas_path = arguments.areas.resolve()
    if not (root / "app").is_dir() or not areas_path.is_file():
        parser.error(f"no {root / 'app'} or no {areas_path}")
    shown = (areas_path.relative_to(root).as_posix()
             if areas_path.is_relative_to(root) else str(areas_path))

    areas, findings = read_areas(areas_path, shown)
    findings += check_links_exist(areas, shown) + check_cycles(areas, shown)
    files = 0
    for source, relative, area in area_sources(root):
        files += 1
        includes = read_includes(root, source)
        findings += check_declared_folder(relative, area, areas)
        findings += check_linked(relative, area, includes, areas)
        findings += check_private(relative, area, includes)
        findings += check_plugins(relative, includes)

    for finding in findings:
        print(f"{finding.path}:{finding.line}: {finding.message}")
    if findings:
        return 1
    print(f"app layout ok: {len(areas)} areas, {files} files checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
