#!/usr/bin/env python3
"""A raster scan: moves X and Y over rows and columns of points, measures at each
and writes the results as CSV (row, column, x, y, value).

    raster_scan.py --port /dev/ttyUSB0 --rows 5 --cols 8 --step 0.5 --out scan.csv

Rows run in alternating directions (a meander), so the stage never travels
back across the whole row. Replace measure() with your instrument's reading.
"""

from __future__ import annotations

import argparse
import csv
import os
import sys
import tempfile
from typing import List, Tuple

import ortax
from connection import add_connection_arguments, connect

Point = Tuple[int, int, float, float]


def measure(c: ortax.Controller, point: Point) -> float:
    """The measurement at one point: here the raw value of analogue input 0."""
    return float(c.analog_input(0))


def raster(rows: int, cols: int, x0: float, y0: float, step_x: float, step_y: float) -> List[Point]:
    points = []
    for row in range(rows):
        columns = range(cols) if row % 2 == 0 else reversed(range(cols))
        for col in columns:
            points.append((row, col, x0 + col * step_x, y0 + row * step_y))
    return points


def write_csv(path: str, results: List[Tuple[int, int, float, float, float]]) -> None:
    """Writes the results next to the target and renames it over, so no half file is left."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".scan-", suffix=".csv", dir=folder)
    try:
        with os.fdopen(fd, "w", newline="") as f:
            writer = csv.writer(f)
            writer.writerow(["row", "column", "x", "y", "value"])
            writer.writerows(results)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_connection_arguments(parser)
    parser.add_argument("--rows", type=int, default=3)
    parser.add_argument("--cols", type=int, default=4)
    parser.add_argument("--origin", type=float, nargs=2, default=(0.0, 0.0), metavar=("X", "Y"))
    parser.add_argument("--step", type=float, nargs="+", default=[1.0], metavar="D",
                        help="distance between points (one value for both axes, or X and Y)")
    parser.add_argument("--out", default="scan.csv", help="CSV file to write (default scan.csv)")
    args = parser.parse_args()
    if args.rows < 1 or args.cols < 1 or len(args.step) > 2:
        parser.error("rows and columns must be at least 1, --step takes one or two values")
    step_x, step_y = (args.step[0], args.step[-1])

    results = []
    try:
        with connect(args) as c:
            for point in raster(args.rows, args.cols, args.origin[0], args.origin[1], step_x, step_y):
                row, col, x, y = point
                c.move_abs(x, y)  # waits until the point is reached; Z and A keep still
                results.append((row, col, x, y, measure(c, point)))
    except ortax.OrtaxError as exc:
        print(f"raster scan failed after {len(results)} points: {exc}", file=sys.stderr)
        return 1
    write_csv(args.out, results)
    print(f"{len(results)} points written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
