"""The examples run against the emulator (the raster scan over both front
ends, the others over its pseudo-terminal) and the demonstration controller.
"""

from __future__ import annotations

import csv
import os
import subprocess
import sys
import time

import pytest

from conftest import PYTHON_DIR, Emulator

EXAMPLES = PYTHON_DIR / "examples"


def example(name: str, *args: str, cwd=None) -> subprocess.Popen:
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR), PYTHONDONTWRITEBYTECODE="1")
    return subprocess.Popen([sys.executable, str(EXAMPLES / name), *args], cwd=cwd, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def finish(proc: subprocess.Popen) -> str:
    out, err = proc.communicate(timeout=120)
    assert proc.returncode == 0, err
    return out


def test_raster_scan_writes_every_point(emu: Emulator, tmp_path) -> None:
    emu.ok("anain 0 1234")  # what measure() reads at every point
    out = tmp_path / "scan.csv"
    finish(example("raster_scan.py", *emu.connect_args(), "--rows", "3", "--cols", "4",
                   "--step", "0.5", "2", "--out", str(out)))
    with open(out, newline="") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == 12 and {r["value"] for r in rows} == {"1234.0"}
    assert {(int(r["row"]), int(r["column"])) for r in rows} == {(i, j) for i in range(3) for j in range(4)}
    # A meander: the middle row runs backwards.
    order = [(r["row"], r["column"], float(r["x"]), float(r["y"])) for r in rows]
    assert order[3:5] == [("0", "3", 1.5, 0.0), ("1", "3", 1.5, 2.0)]
    assert order[-1] == ("2", "3", 1.5, 4.0)
    assert sorted(os.listdir(tmp_path)) == ["scan.csv"]


def test_read_parameters_example(pty_emu: Emulator, tmp_path) -> None:
    emu = pty_emu
    out = tmp_path / "params.txt"
    finish(example("read_parameters.py", *emu.connect_args(), "--out", str(out)))
    assert out.stat().st_size > 0


def outputs_bits(emu: Emulator) -> str:
    answer = emu.control("outputs").split()
    return answer[answer.index("digout") + 1]


def test_wait_for_input_handshake(pty_emu: Emulator) -> None:
    emu = pty_emu
    proc = example("wait_for_input.py", *emu.connect_args(), "--output", "2", "--input", "3",
                   "--move", "4", "--timeout", "60")
    # The example raises its output, then waits for the input.
    end = time.monotonic() + 30
    while outputs_bits(emu)[2] != "1":
        assert proc.poll() is None and time.monotonic() < end, proc.stderr.read() if proc.stderr else ""
        time.sleep(0.05)
    assert proc.poll() is None  # still waiting for the input
    emu.ok("digin 0001000000000000")
    assert "moved X by 4" in finish(proc)
    assert outputs_bits(emu)[2] == "0"
    with emu.connect() as c:
        assert c.pos[0] == pytest.approx(4.0)


def test_wait_for_input_gives_up_after_its_timeout(pty_emu: Emulator) -> None:
    emu = pty_emu
    proc = example("wait_for_input.py", *emu.connect_args(), "--input", "5", "--timeout", "0.2")
    proc.communicate(timeout=60)
    assert proc.returncode == 2
    assert outputs_bits(emu)[0] == "0"
    with emu.connect() as c:
        assert c.pos[0] == 0.0


def test_examples_run_on_the_demo_controller(tmp_path) -> None:
    finish(example("raster_scan.py", "--demo", "--rows", "2", "--cols", "2", "--out", str(tmp_path / "s.csv")))
    assert (tmp_path / "s.csv").read_text().count("\n") == 5
