"""Connection options the examples share: --port DEVICE, --tcp HOST[:PORT] or --demo."""

from __future__ import annotations

import argparse

import ortax


def add_connection_arguments(parser: argparse.ArgumentParser) -> None:
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--port", metavar="DEVICE", help="serial device of the controller, e.g. /dev/ttyUSB0")
    group.add_argument("--tcp", metavar="HOST[:PORT]", help="Ethernet controller (port 9001 unless given)")
    group.add_argument("--demo", action="store_true", help="the built-in demonstration controller")
    parser.add_argument("--baud", type=int, default=115200, help="baud rate of --port (default 115200)")


def connect(args: argparse.Namespace) -> ortax.Controller:
    if args.port:
        return ortax.Controller.connect_serial(args.port, baud=args.baud)
    if args.tcp:
        host, _, port = args.tcp.rpartition(":") if ":" in args.tcp else (args.tcp, "", "9001")
        return ortax.Controller.connect_tcp(host, int(port))
    return ortax.Controller.demo()
