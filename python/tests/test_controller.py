"""The Controller class against the controller emulator (pseudo-terminal and TCP)."""

from __future__ import annotations

import _thread
import os
import signal
import threading
import time

import pytest

import ortax
from conftest import Emulator, assert_standing, wait_until_moving


def test_connection_reports_the_controller(emu: Emulator) -> None:
    with emu.connect() as c:
        assert c.connected
        assert c.axis_count == 3
        assert c.version.startswith("Vers:") and "3-EMU" in c.version
        assert c.controller_type > 0
        assert c.pos == (0.0, 0.0, 0.0)
        assert c.status
        emu.ok("error 7")
        assert c.error_number == 7
    assert not c.connected


def test_moves_keep_axes_given_as_none_still(emu: Emulator) -> None:
    steps = [
        (lambda c: c.move_abs(5, None, 2), (5.0, 0.0, 2.0)),
        (lambda c: c.move_rel(None, 3), (5.0, 3.0, 2.0)),
        (lambda c: c.move_rel(-1, None, 0.5), (4.0, 3.0, 2.5)),
        (lambda c: c.move_axis_abs("z", -1), (4.0, 3.0, -1.0)),
        (lambda c: c.move_axis_rel(1, 2.5), (6.5, 3.0, -1.0)),
        (lambda c: c.move_axis_rel("Y", -3), (6.5, 0.0, -1.0)),
    ]
    with emu.connect() as c:
        for move, expected in steps:
            move(c)
            assert c.pos == pytest.approx(expected)


def test_move_without_wait_then_wait_for_stop(slow_emu: Emulator) -> None:
    with slow_emu.connect() as c:
        c.move_rel(0.5, 0, 0.3, wait=False)
        assert c.wait_for_stop("xz", timeout=30)
        assert c.pos == pytest.approx((0.5, 0.0, 0.3))
        # A long move is not over within a short time-out.
        c.move_rel(0, 1000, 0, wait=False)
        assert not c.wait_for_stop(timeout=0.3)
        c.stop()
        assert c.wait_for_stop(timeout=30)


def test_stop_ends_a_slow_move_before_its_target(slow_emu: Emulator) -> None:
    with slow_emu.connect() as c:
        c.move_rel(1000, 0, 0, wait=False)
        wait_until_moving(c)
        assert "M" in c.axis_status
        c.stop()
        assert c.wait_for_stop(timeout=30)
        x, _, _ = assert_standing(c)
        assert 0 < x < 1000
        assert "M" not in c.axis_status


def test_digital_inputs_follow_the_emulator(emu: Emulator) -> None:
    with emu.connect() as c:
        for pattern, extension in [("1010000000000001", "0000000000000000"), ("0110000010000000", "1000000000000010")]:
            emu.ok("digin " + pattern)
            emu.ok("diginext " + extension)
            expected = sum(1 << k for k, bit in enumerate(pattern) if bit == "1")
            assert c.inputs == expected, pattern
            assert [c.input(n) for n in range(32)] == [bit == "1" for bit in pattern + extension]


def test_single_outputs_reach_the_emulator(emu: Emulator) -> None:
    with emu.connect() as c:
        c.set_output(3, True)
        c.set_output(17, True)
        c.set_output(0, True)
        c.set_output(3, False)
        answer = emu.control("outputs").split()
    assert answer[answer.index("digout") + 1] == "1000000000000000"
    assert answer[answer.index("edigout") + 1] == "0100000000000000"


def test_all_outputs_at_once(emu: Emulator) -> None:
    with emu.connect() as c:
        c.set_outputs(0b1000000000000101)
        assert "digout 1010000000000001 " in emu.control("outputs")


def test_send_with_and_without_reply(emu: Emulator) -> None:
    with emu.connect() as c:
        assert c.send("?ver", reply=True) == c.version
        assert c.send("!vel 7 8 9") is None
        assert c.send("?vel", reply=True, timeout=5).split() == ["7", "8", "9"]
        with pytest.raises(ortax.OrtaxError) as info:
            c.send("?pos\r?ver")
        assert info.value.code == ortax.ERR_ARGUMENT


def test_errors_carry_code_and_text(emu: Emulator, tmp_path) -> None:
    c = emu.connect()
    c.close()
    c.close()  # twice does nothing
    for call in [lambda: c.pos, lambda: c.move_abs(1, 1), lambda: c.status, lambda: c.send("?pos", reply=True)]:
        with pytest.raises(ortax.OrtaxError) as info:
            call()
        assert info.value.code == ortax.ERR_NOT_CONNECTED
        assert info.value.text and str(ortax.ERR_NOT_CONNECTED) in str(info.value)

    with pytest.raises(ortax.OrtaxError) as info:
        ortax.Controller.connect_serial(str(tmp_path / "no-such-device"))
    assert info.value.code != 0
    assert str(info.value.code) in str(info.value) and info.value.text


def test_arguments_are_checked(emu: Emulator) -> None:
    with emu.connect() as c:
        for call in [lambda: c.move_axis_abs("w", 1), lambda: c.limits(0), lambda: c.wait_for_stop("q"),
                     lambda: c.input(32), lambda: c.send("a\0b")]:
            with pytest.raises(ValueError):
                call()
        with pytest.raises(ortax.OrtaxError) as info:
            c.set_output(40, True)
        assert info.value.code == ortax.ERR_ARGUMENT and "40" in info.value.detail
    with pytest.raises(TypeError):
        ortax.Controller()


def test_with_block_that_raises_stops_a_running_move(slow_emu: Emulator) -> None:
    with pytest.raises(RuntimeError, match="script failed"):
        with slow_emu.connect() as c:
            c.move_rel(1000, 0, 0, wait=False)
            wait_until_moving(c)
            raise RuntimeError("script failed")
    with slow_emu.connect() as second:
        x, _, _ = assert_standing(second)
        assert 0 < x < 1000


@pytest.mark.parametrize(
    "blocking_call",
    [
        pytest.param(lambda c: c.move_rel(1000, 0, 0), id="move_with_wait"),
        pytest.param(lambda c: (c.move_rel(1000, 0, 0, wait=False), c.wait_for_stop()), id="wait_for_stop"),
        pytest.param(lambda c: c.run_program(text="MoveRel 1000 0 0\n"), id="run_program"),
    ],
)
def test_ctrl_c_during_a_wait_returns_promptly_and_stops(slow_emu: Emulator, blocking_call) -> None:
    interrupter = threading.Timer(0.5, _thread.interrupt_main)
    with slow_emu.connect() as c:
        start = time.monotonic()
        interrupter.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                blocking_call(c)
        finally:
            interrupter.cancel()
        assert time.monotonic() - start < 5
        x, _, _ = assert_standing(c)
        assert 0 < x < 1000


def test_ctrl_c_during_a_query_to_a_silent_controller_returns_promptly(emu: Emulator) -> None:
    # Unanswered, the query would wait for its time-out and a retry (about 20 s).
    with emu.connect() as c:
        emu.ok("drop-every 1")
        interrupter = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
        start = time.monotonic()
        interrupter.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                c.pos
        finally:
            interrupter.cancel()
        assert time.monotonic() - start < 5
        emu.ok("clear")
        if emu.front_end == "pty":
            assert c.pos == pytest.approx((0.0, 0.0, 0.0))


PROGRAM = """Rem a small program
MessageBox "hello"
Choice "go on?" Skip
MoveRel 1 0 0
Skip:
SendString !vel 3 3 3
Halt
"""


@pytest.mark.parametrize("answer, expected_x", [(True, 1.0), (None, 1.0), (False, 0.0)])
def test_program_texts_and_choices(emu: Emulator, answer, expected_x) -> None:
    texts = []

    def on_text(kind, text):
        texts.append((kind, text))
        return answer

    with emu.connect() as c:
        c.run_program(text=PROGRAM, on_text=on_text)
        assert c.pos[0] == pytest.approx(expected_x)
    assert (ortax.TextKind.MESSAGE, "hello") in texts
    assert (ortax.TextKind.CHOICE, "go on?") in texts


def test_program_from_file_and_its_failures(emu: Emulator, tmp_path) -> None:
    program = tmp_path / "p.oxp"
    program.write_text("MoveRel 2 0 0\r\nHalt\r\n")
    with emu.connect() as c:
        c.run_program(file=program)
        assert c.pos[0] == pytest.approx(2.0)

        with pytest.raises(ortax.OrtaxError) as info:
            c.run_program(text="MoveRel 1 0 0\nFahre 10\n")
        assert info.value.code == ortax.ERR_PROGRAM and info.value.detail
        assert c.pos[0] == pytest.approx(2.0)  # nothing ran

        class Refused(Exception):
            pass

        def refuse(kind, text):
            raise Refused(text)

        with pytest.raises(Refused):
            c.run_program(text='MessageBox "stop here"\nMoveRel 5 0 0\n', on_text=refuse)
        assert c.pos[0] == pytest.approx(2.0)
        with pytest.raises(ValueError):
            c.run_program()


def test_parameters_read_get_and_diff(emu: Emulator, tmp_path) -> None:
    path_list = tmp_path / "params.txt"
    with emu.connect() as c:
        c.read_params(path_list)
        lines = path_list.read_text(encoding="utf-8-sig").splitlines()
        # The tree's entries follow its root line (an Ethernet controller's
        # list starts with its motor types, which are no entry of the tree).
        entries = [line.partition("=") for line in lines[lines.index("CONTROL=") + 1:]]
        leaves = [(path, value) for path, sep, value in entries if sep and value]
        assert len(leaves) > 10
        for path, value in leaves[:: len(leaves) // 5]:
            assert c.get_param(path) == value
        assert c.diff_params(path_list) == []
        with pytest.raises(ortax.OrtaxError) as info:
            c.read_params(tmp_path / "no" / "such" / "folder" / "p.txt")
        assert info.value.code == ortax.ERR_PARAMS and info.value.detail


def test_log_lines_show_the_exchange(emu: Emulator, tmp_path) -> None:
    with emu.connect() as c:
        c.read_log()
        c.send("?ver", reply=True)
        lines = c.read_log()
        assert any("?ver" in line for line in lines)
        assert c.read_log() == []


def test_settings_file_connects_then_calibration_and_range_measure(pty_emu: Emulator, tmp_path) -> None:
    settings = tmp_path / "vantik.ini"
    settings.write_bytes(f"[Vantik]\r\nInterfaceType=1\r\nBaudRate=115200\r\nComName={pty_emu.device}\r\n".encode())
    with ortax.Controller.from_settings(settings) as c:
        assert c.axis_count == 3
        c.move_abs(5, 5, 5)
        c.calibrate()
        assert c.pos == (0.0, 0.0, 0.0)
        c.move_abs(3, 3, 3)
        c.rmeasure()
        x, y, z = assert_standing(c)
        assert x > 5 and x == y == z  # the emulator's axes share one travel range
    with pytest.raises(ortax.OrtaxError):
        ortax.Controller.from_settings(tmp_path / "missing.ini")


def test_parameters_written_back_and_the_log_kept_in_a_file(emu: Emulator, tmp_path) -> None:
    read, edited, log = tmp_path / "read.txt", tmp_path / "edited.txt", tmp_path / "exchange.log"
    with emu.connect() as c:
        c.log_file(log)
        c.read_params(read)
        text = read.read_text(encoding="utf-8-sig")
        assert "CONTROL-TTrigger-signalLength=3\n" in text
        edited.write_text(text.replace("CONTROL-TTrigger-signalLength=3", "CONTROL-TTrigger-signalLength=5"),
                          encoding="utf-8-sig")
        assert c.diff_params(edited) == ['CONTROL-TTrigger-signalLength: controller "3", file "5"']
        c.write_params(edited, changed_only=True)
        assert c.get_param("CONTROL-TTrigger-signalLength") == "5"
        assert c.diff_params(edited) == []
        c.log_file(None)
    assert "?axis" in log.read_bytes().decode("utf-16")
