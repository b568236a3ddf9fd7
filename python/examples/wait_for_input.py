#!/usr/bin/env python3
"""A handshake with another machine over digital lines: raise an output ("ready"),
wait until an input goes high ("go") within a time-out, move, then acknowledge
by dropping the output.

    wait_for_input.py --port /dev/ttyUSB0 --output 0 --input 3 --move 5 --timeout 30
"""

from __future__ import annotations

import argparse
import sys
import time

import ortax
from connection import add_connection_arguments, connect


def wait_for_input(c: ortax.Controller, n: int, timeout: float, poll: float = 0.02) -> bool:
    """True when input n is high within timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        if c.input(n):
            return True
        if time.monotonic() >= end:
            return False
        time.sleep(poll)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_connection_arguments(parser)
    parser.add_argument("--output", type=int, default=0, help="output raised while ready (0..31)")
    parser.add_argument("--input", type=int, default=0, help="input that says go (0..31)")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds to wait for the input")
    parser.add_argument("--move", type=float, default=1.0, help="X distance moved after go")
    args = parser.parse_args()

    try:
        with connect(args) as c:
            c.set_output(args.output, True)
            try:
                if not wait_for_input(c, args.input, args.timeout):
                    print(f"input {args.input} did not go high within {args.timeout} s", file=sys.stderr)
                    return 2
                c.move_rel(args.move)
            finally:
                c.set_output(args.output, False)  # acknowledged (or given up)
            print(f"moved X by {args.move}; now at {c.pos}")
    except ortax.OrtaxError as exc:
        print(f"handshake failed: {exc}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
