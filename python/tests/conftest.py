"""The controller emulator for the package's tests, over a pseudo-terminal and TCP.

ORTAX_EMU names the emulator program (default: the checkout's
build/dev/bin/vantik-emu); ORTAX_LIBRARY the library the package loads.
"""

from __future__ import annotations

import os
import select
import subprocess
import sys
import time
from pathlib import Path
from typing import Iterator, List, Optional

import pytest

PYTHON_DIR = Path(__file__).resolve().parent.parent
CHECKOUT = PYTHON_DIR.parent
sys.path.insert(0, str(PYTHON_DIR))

import ortax  # noqa: E402


def emulator_program() -> str:
    path = os.environ.get("ORTAX_EMU") or str(CHECKOUT / "build" / "dev" / "bin" / "vantik-emu")
    if not os.access(path, os.X_OK):
        pytest.fail(f"the controller emulator {path} is missing; build vantik-emu or set ORTAX_EMU")
    return path


class Emulator:
    """A running vantik-emu: its front end, device or port, and its control lines."""

    def __init__(self, front_end: str, options: List[str]) -> None:
        self.front_end = front_end
        args = [emulator_program()]
        args += ["--pty"] if front_end == "pty" else ["--tcp", "0"]
        self.proc = subprocess.Popen(
            args + options, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL
        )
        self._buf = b""
        first = self._line(20.0)
        if first is None:
            self.close()
            pytest.fail(f"the emulator did not start ({args + options})")
        self.device = first if front_end == "pty" else ""
        self.port = int(first) if front_end == "tcp" else 0

    def _line(self, timeout: float) -> Optional[str]:
        assert self.proc.stdout is not None
        fd = self.proc.stdout.fileno()
        end = time.monotonic() + timeout
        while b"\n" not in self._buf:
            left = end - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return None
            chunk = os.read(fd, 4096)
            if not chunk:
                return None
            self._buf += chunk
        line, self._buf = self._buf.split(b"\n", 1)
        return line.decode().strip()

    def control(self, line: str) -> str:
        """Sends one control line; returns the emulator's answer ("ok ..." or "error ...")."""
        assert self.proc.stdin is not None
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()
        answer = self._line(10.0)
        assert answer is not None, f"the emulator did not answer {line!r}"
        return answer

    def ok(self, line: str) -> None:
        answer = self.control(line)
        assert answer.startswith("ok"), f"{line!r} answered {answer!r}"

    def connect(self) -> ortax.Controller:
        """A new connection to this emulator through the package."""
        if self.front_end == "pty":
            return ortax.Controller.connect_serial(self.device)
        return ortax.Controller.connect_tcp("127.0.0.1", self.port)

    def connect_args(self) -> List[str]:
        """The examples' command-line arguments for this emulator."""
        if self.front_end == "pty":
            return ["--port", self.device]
        return ["--tcp", f"127.0.0.1:{self.port}"]

    def close(self) -> None:
        if self.proc.poll() is None:
            try:
                assert self.proc.stdin is not None
                self.proc.stdin.write(b"quit\n")
                self.proc.stdin.flush()
                self.proc.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout):
            if stream is not None:
                stream.close()


def start_emulator(front_end: str, *options: str) -> Emulator:
    return Emulator(front_end, ["--axes", "3", *options])


@pytest.fixture(params=["pty", "tcp"])
def emu(request: pytest.FixtureRequest) -> Iterator[Emulator]:
    """The emulator with three axes, moves ending at once, over both front ends."""
    e = start_emulator(request.param, "--speed", "0")
    yield e
    e.close()


@pytest.fixture
def pty_emu() -> Iterator[Emulator]:
    """The emulator over a pseudo-terminal only, moves ending at once."""
    e = start_emulator("pty", "--speed", "0")
    yield e
    e.close()


@pytest.fixture(params=["pty", "tcp"])
def slow_emu(request: pytest.FixtureRequest) -> Iterator[Emulator]:
    """The emulator with three axes moving at 1 unit per second."""
    e = start_emulator(request.param, "--speed", "1")
    yield e
    e.close()


def wait_until_moving(c: ortax.Controller, axis: int = 0, start: float = 0.0) -> None:
    """Waits (at most 10 s) until the axis has left its start position."""
    end = time.monotonic() + 10
    while c.pos[axis] == start:
        assert time.monotonic() < end, "the axis did not start moving"
        time.sleep(0.02)


def assert_standing(c: ortax.Controller) -> tuple:
    """The position, after checking that it no longer changes."""
    first = c.pos
    time.sleep(0.3)
    assert c.pos == first, "an axis still moves"
    return first
