#!/usr/bin/env python3
"""Draws the home page's world map: a dot map generated from a coarse land mask drawn by hand
for this project (6-degree cells, equirectangular, latitudes 78 N to 54 S). Writes
assets/map.svg (dark dots, for the light theme) and assets/map_dark.svg (light dots)."""

import pathlib
import sys

CELL_DEG = 6
DOTS_PER_CELL = 2
DOT_PITCH = 10  # pixels between dot centres
FIRST_LON = -180

# Land cells per row, north to south, as inclusive column ranges; column c covers longitudes
# -180 + 6c to -174 + 6c, row r covers latitudes 78 - 6r to 72 - 6r.
LAND = [
    [(10, 17), (19, 26), (33, 33), (39, 39), (45, 52)],
    [(2, 19), (20, 26), (32, 59)],
    [(2, 13), (17, 19), (21, 23), (26, 27), (30, 59)],
    [(3, 13), (17, 20), (29, 29), (31, 53), (55, 56)],
    [(8, 20), (28, 30), (30, 53)],
    [(9, 19), (29, 52), (53, 53)],
    [(9, 17), (28, 30), (32, 50), (51, 51), (53, 53)],
    [(10, 16), (28, 50), (51, 51)],
    [(11, 13), (16, 16), (27, 39), (40, 50)],
    [(12, 15), (16, 16), (27, 39), (41, 44), (45, 48)],
    [(14, 15), (27, 38), (42, 43), (46, 48), (50, 50)],
    [(16, 20), (27, 38), (42, 43), (46, 46), (50, 50)],
    [(16, 21), (28, 37), (46, 49)],
    [(16, 24), (31, 36), (47, 50), (52, 55)],
    [(16, 24), (32, 36), (47, 49), (53, 54)],
    [(17, 23), (32, 36), (37, 38), (50, 54)],
    [(18, 23), (32, 35), (37, 37), (49, 55)],
    [(18, 21), (32, 35), (49, 55)],
    [(18, 21), (33, 34), (49, 49), (53, 55)],
    [(17, 20), (53, 54), (59, 59)],
    [(17, 19), (54, 54), (58, 58)],
    [(17, 18)],
]

COLUMNS = 360 // CELL_DEG


def dots():
    for row, ranges in enumerate(LAND):
        for first, last in ranges:
            for column in range(first, last + 1):
                for dy in range(DOTS_PER_CELL):
                    for dx in range(DOTS_PER_CELL):
                        x = (column * DOTS_PER_CELL + dx) * DOT_PITCH + DOT_PITCH / 2
                        y = (row * DOTS_PER_CELL + dy) * DOT_PITCH + DOT_PITCH / 2
                        yield x, y


def svg(colour):
    width = COLUMNS * DOTS_PER_CELL * DOT_PITCH
    height = len(LAND) * DOTS_PER_CELL * DOT_PITCH
    unique = sorted(set(dots()), key=lambda p: (p[1], p[0]))
    circles = "\n".join(f'<circle cx="{x:g}" cy="{y:g}" r="3"/>' for x, y in unique)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<g fill="{colour}">\n{circles}\n</g>\n</svg>\n')


def main():
    assets = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "assets")
    (assets / "map.svg").write_text(svg("#000000"))
    (assets / "map_dark.svg").write_text(svg("#FFFFFF"))


if __name__ == "__main__":
    main()
