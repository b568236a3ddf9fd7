#!/usr/bin/env python3
"""Reads every parameter of the controller into a path list file.

    read_parameters.py --port /dev/ttyUSB0 --out params.txt

The file can be compared with the controller later (Controller.diff_params)
or written back (Controller.write_params).
"""

from __future__ import annotations

import argparse
import sys

import ortax
from connection import add_connection_arguments, connect


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_connection_arguments(parser)
    parser.add_argument("--out", default="params.txt", help="path list file to write (default params.txt)")
    args = parser.parse_args()
    try:
        with connect(args) as c:
            c.read_params(args.out)
            print(f"parameters of {c.version} written to {args.out}")
    except ortax.OrtaxError as exc:
        print(f"reading the parameters failed: {exc}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
