"""The Controller class: one connection to a Vantik controller through libortax."""

from __future__ import annotations

import ctypes
import enum
import os
import threading
from typing import Any, Callable, List, Optional, Sequence, Tuple, Union

from . import _interrupt, _lib
from ._errors import (
    ERR_BAD_HANDLE,
    ERR_NOT_CONNECTED,
    ERR_TRUNCATED,
    OrtaxError,
    make_error,
)

Axis = Union[str, int]
"""An axis: "x", "y", "z", "a" (any case) or its number 1..4."""
Axes = Union[str, int]
"""Several axes: their letters ("xz") or a mask (bit 0 X .. bit 3 A)."""
PathArg = Union[str, "os.PathLike[str]"]

_AXIS_LETTERS = "xyza"
# How often a thread that waits for a blocking call looks for Ctrl+C.
_SLICE_S = 0.05
# How long a cancelled call may take to end before the exception goes on.
_CANCEL_JOIN_S = 10.0
# The largest text buffer the wrappers grow to.
_MAX_TEXT = 64 << 20
_INT32_MAX = 2**31 - 1
_TOKEN = object()


class TextKind(enum.IntEnum):
    """What a text a running program hands to ``on_text`` is."""

    STATUS = 1
    """A status text of the program."""
    MESSAGE = 2
    """A message box's text."""
    CHOICE = 3
    """A yes/no question: the callback's truthiness answers it (None: yes)."""
    ERROR = 4
    """An error box's text."""


OnText = Callable[[Union[TextKind, int], str], Optional[bool]]


def axis_number(axis: Axis) -> int:
    """1..4 for an axis letter or number; ValueError for anything else."""
    if isinstance(axis, str):
        index = _AXIS_LETTERS.find(axis.lower()) if len(axis) == 1 else -1
        if index >= 0:
            return index + 1
    elif isinstance(axis, int) and not isinstance(axis, bool) and 1 <= axis <= 4:
        return axis
    raise ValueError(f"not an axis: {axis!r} (use 'x', 'y', 'z', 'a' or 1..4)")


def axis_mask(axes: Axes) -> int:
    """The mask of axis letters ("xz") or of a mask given as a number."""
    if isinstance(axes, str):
        mask = 0
        for letter in axes:
            mask |= 1 << (axis_number(letter) - 1)
        if mask:
            return mask
    elif isinstance(axes, int) and not isinstance(axes, bool) and 1 <= axes <= 15:
        return axes
    raise ValueError(f"not a set of axes: {axes!r} (use letters like 'xz' or a mask 1..15)")


def _fs(path: PathArg) -> bytes:
    data = os.fsencode(path)
    if b"\0" in data:
        raise ValueError("a path must not hold a NUL character")
    return data


def _text_arg(text: str) -> bytes:
    data = text.encode("utf-8")
    if b"\0" in data:
        raise ValueError("a text must not hold a NUL character")
    return data


def _ms(seconds: Optional[float]) -> int:
    """Seconds as a positive millisecond count for the library (None: 0, its default)."""
    if seconds is None:
        return 0
    if seconds < 0:
        raise ValueError("a time-out must not be negative")
    return min(_INT32_MAX, max(1, int(round(seconds * 1000))))


class Controller:
    """One connection to a controller, with the same API object the Ortax program uses.

    Made connected by one of the class methods ``connect_serial``,
    ``connect_tcp``, ``connect_card``, ``demo`` or ``from_settings``. Use it
    in a ``with`` block::

        with ortax.Controller.connect_serial("/dev/ttyUSB0") as c:
            c.move_abs(10, 5)
            print(c.pos)

    Leaving the block disconnects and frees the connection. When the block
    ends by an exception (Ctrl+C too), the axes are stopped first.

    Calls that wait for the controller (moves with ``wait=True``,
    ``wait_for_stop``, ``calibrate``, ``rmeasure``, ``run_program`` and the
    parameter operations) run in a helper thread; Ctrl+C or any other
    exception in the calling thread stops the axes, ends the call and is
    raised at once.

    Axes are given as "x", "y", "z", "a" or as numbers 1..4; positions,
    velocities and accelerations come as tuples with one float per axis of
    the controller. Every failure raises :class:`OrtaxError`; after
    :meth:`close` every controller operation raises it with code 4006
    (not connected).
    """

    def __init__(self, _token: object = None) -> None:
        self._handle: Optional[int] = None
        if _token is not _TOKEN:
            raise TypeError(
                "a Controller is made connected by Controller.connect_serial(), connect_tcp(), "
                "connect_card(), demo() or from_settings()"
            )
        self._lib = _lib.load()
        self._axes = 0
        self._program_proc: Any = None

    # ---- making a connection ------------------------------------------------

    @classmethod
    def _open(cls, how: Callable[["Controller", int], int]) -> "Controller":
        self = cls(_TOKEN)
        handle = ctypes.c_void_p()
        rc = self._lib.ortax_create(ctypes.byref(handle))
        if rc != 0:
            raise make_error(rc)
        self._handle = handle.value
        lib = self._lib
        h = self._handle

        def cancel() -> None:
            lib.ortax_abort(h)
            lib.ortax_disconnect(h)

        _interrupt.watch(self)
        try:
            self._check(self._blocking(how, self, h, cancel=cancel))
            count = ctypes.c_int32()
            self._check(lib.ortax_axis_count(h, ctypes.byref(count)))
            self._axes = max(0, min(4, count.value))
        except BaseException:
            self._free()
            raise
        return self

    @classmethod
    def connect_serial(cls, path: PathArg, baud: int = 115200, handshake: bool = False) -> "Controller":
        """A controller on a serial device ("/dev/ttyUSB0", a pseudo-terminal, "COM1").

        ``handshake`` switches RTS/CTS on.
        """
        device = _fs(path)
        return cls._open(lambda c, h: c._lib.ortax_connect_serial(h, device, int(baud), 1 if handshake else 0))

    @classmethod
    def connect_tcp(cls, host: str, port: int = 9001) -> "Controller":
        """An Ethernet controller at ``host`` (its port is 9001 unless told)."""
        name = _text_arg(host)
        return cls._open(lambda c, h: c._lib.ortax_connect_tcp(h, name, int(port)))

    @classmethod
    def connect_card(cls, path: PathArg) -> "Controller":
        """A plug-in card controller on its serial device."""
        device = _fs(path)
        return cls._open(lambda c, h: c._lib.ortax_connect_card(h, device))

    @classmethod
    def demo(cls) -> "Controller":
        """The built-in demonstration controller (no hardware)."""
        return cls._open(lambda c, h: c._lib.ortax_connect_demo(h))

    @classmethod
    def from_settings(cls, file: PathArg) -> "Controller":
        """Loads an API settings file and connects with its connection."""
        name = _fs(file)

        def how(c: "Controller", h: int) -> int:
            rc = c._lib.ortax_load_settings(h, name)
            return rc if rc != 0 else c._lib.ortax_connect(h)

        return cls._open(how)

    # ---- ending it ------------------------------------------------------------

    def close(self) -> None:
        """Disconnects and frees the connection; the axes are not stopped.

        Closing twice does nothing; afterwards operations raise OrtaxError 4006.
        """
        self._free()

    def _free(self) -> None:
        handle, self._handle = self._handle, None
        if handle is not None:
            self._lib.ortax_free(handle)

    def __enter__(self) -> "Controller":
        return self

    def __exit__(self, exc_type: Any, exc: Any, tb: Any) -> None:
        try:
            if exc_type is not None:
                self._stop_quietly()
        finally:
            self.close()

    def __del__(self) -> None:
        try:
            self._free()
        except Exception:
            pass

    def __repr__(self) -> str:
        state = "connected" if self._handle is not None else "closed"
        return f"<ortax.Controller {state}, {self._axes} axes>"

    # ---- helpers ----------------------------------------------------------------

    @property
    def _h(self) -> int:
        handle = self._handle
        if handle is None:
            raise make_error(ERR_NOT_CONNECTED, "the controller has been closed")
        return handle

    def _detail(self) -> str:
        handle = self._handle
        if handle is None:
            return ""
        buf = ctypes.create_string_buffer(4096)
        if self._lib.ortax_last_error(handle, buf, 4096) not in (0, ERR_TRUNCATED):
            return ""
        return buf.value.decode("utf-8", "replace")

    def _check(self, rc: int) -> None:
        if rc != 0:
            # The library says which argument it refused; a handle it does not
            # know has no text.
            detail = "" if rc == ERR_BAD_HANDLE else self._detail()
            raise make_error(rc, detail)

    def _abort_quietly(self) -> None:
        """Ends the command this connection waits for (Ctrl+C, from the watcher)."""
        handle = self._handle
        if handle is not None:
            self._lib.ortax_abort(handle)

    def _stop_quietly(self) -> None:
        handle = self._handle
        if handle is not None:
            self._lib.ortax_abort(handle)
            self._lib.ortax_stop(handle)

    def _blocking(self, call: Callable[..., Any], *args: Any, cancel: Optional[Callable[[], None]] = None) -> Any:
        """Runs ``call(*args)`` in a helper thread and waits for it in short slices.

        Any exception in this thread while it waits (KeyboardInterrupt too)
        runs ``cancel`` (default: abort the wait and stop the axes), lets the
        call end and is raised again.
        """
        outcome: List[Any] = [None, None]
        done = threading.Lock()
        done.acquire()

        def work() -> None:
            try:
                outcome[0] = call(*args)
            except BaseException as exc:  # handed to the waiting thread
                outcome[1] = exc
            finally:
                done.release()

        worker = threading.Thread(target=work, name="ortax-call", daemon=True)
        worker.start()
        try:
            while not done.acquire(timeout=_SLICE_S):
                pass
        except BaseException:
            try:
                (cancel or self._stop_quietly)()
            finally:
                worker.join(_CANCEL_JOIN_S)
            raise
        if outcome[1] is not None:
            raise outcome[1]
        return outcome[0]

    def _text(self, fn: Callable[..., int], *args: Any, size: int = 256) -> str:
        """A text output, asked again with a bigger buffer while it does not fit."""
        handle = self._h
        while True:
            buf = ctypes.create_string_buffer(size)
            rc = fn(handle, *args, buf, size)
            if rc == ERR_TRUNCATED and size < _MAX_TEXT:
                size *= 4
                continue
            self._check(rc)
            return buf.value.decode("utf-8", "replace")

    def _int(self, fn: Callable[..., int], *args: Any) -> int:
        value = ctypes.c_int32()
        self._check(fn(self._h, *args, ctypes.byref(value)))
        return value.value

    def _vector(self, fn: Callable[..., int]) -> Tuple[float, ...]:
        values = (ctypes.c_double * 4)()
        self._check(fn(self._h, values))
        return tuple(values[: self._axes])

    @staticmethod
    def _target(values: Sequence[Optional[float]]) -> Tuple[Any, int]:
        target = (ctypes.c_double * 4)()
        mask = 0
        for i, value in enumerate(values):
            if value is not None:
                target[i] = float(value)
                mask |= 1 << i
        return target, mask

    def _mask_or_all(self, axes: Optional[Axes]) -> int:
        return axis_mask(axes) if axes is not None else (1 << self._axes) - 1

    # ---- controller information --------------------------------------------

    @property
    def connected(self) -> bool:
        """True from connecting until :meth:`close` or a disconnect.

        A line that has died is not seen here: the next call that talks to
        the controller raises OrtaxError (4007 or 4008) instead.
        """
        handle = self._handle
        if handle is None:
            return False
        value = ctypes.c_int32()
        return self._lib.ortax_is_connected(handle, ctypes.byref(value)) == 0 and value.value != 0

    @property
    def axis_count(self) -> int:
        """The controller's number of axes (1..4)."""
        self._h
        return self._axes

    @property
    def version(self) -> str:
        """The controller's version text."""
        return self._text(self._lib.ortax_version)

    @property
    def controller_type(self) -> int:
        """The controller type the connection detected (8, 9, 10: current generation)."""
        return self._int(self._lib.ortax_controller_type)

    def set_timeouts(self, answer_ms: int, move_ms: int, calib_ms: int) -> None:
        """Time-outs in ms for an answer, the end of a move and of a calibration."""
        self._check(self._lib.ortax_set_timeouts(self._h, int(answer_ms), int(move_ms), int(calib_ms)))

    # ---- positions and motion ------------------------------------------------

    @property
    def pos(self) -> Tuple[float, ...]:
        """The positions, one float per axis of the controller, in user units."""
        values = (ctypes.c_double * 4)()
        rc = self._lib.ortax_get_pos(self._h, values)
        if rc != 0:
            self._check(rc)
        return tuple(values[: self._axes])

    def axis_pos(self, axis: Axis) -> float:
        """The position of one axis."""
        value = ctypes.c_double()
        self._check(self._lib.ortax_get_pos_axis(self._h, axis_number(axis), ctypes.byref(value)))
        return value.value

    def set_pos(
        self, x: Optional[float] = None, y: Optional[float] = None, z: Optional[float] = None, a: Optional[float] = None
    ) -> None:
        """Sets the position counters of the given axes (nothing moves; None keeps a counter)."""
        current = (ctypes.c_double * 4)()
        self._check(self._lib.ortax_get_pos(self._h, current))
        for i, value in enumerate((x, y, z, a)):
            if value is not None:
                current[i] = float(value)
        self._check(self._lib.ortax_set_pos(self._h, current))

    def _move(self, fn: Callable[..., int], values: Sequence[Optional[float]], wait: bool) -> None:
        target, mask = self._target(values)
        if mask == 0:
            return
        handle = self._h
        if wait:
            self._check(self._blocking(fn, handle, target, mask, 1))
        else:
            self._check(fn(handle, target, mask, 0))

    def move_abs(
        self,
        x: Optional[float],
        y: Optional[float] = None,
        z: Optional[float] = None,
        a: Optional[float] = None,
        wait: bool = True,
    ) -> None:
        """Moves the given axes to their targets; an axis given as None keeps still.

        With ``wait`` the call returns when the motion has ended.
        """
        self._move(self._lib.ortax_move_abs, (x, y, z, a), wait)

    def move_rel(
        self,
        x: Optional[float],
        y: Optional[float] = None,
        z: Optional[float] = None,
        a: Optional[float] = None,
        wait: bool = True,
    ) -> None:
        """Moves the given axes by their distances; an axis given as None keeps still."""
        self._move(self._lib.ortax_move_rel, (x, y, z, a), wait)

    def _move_axis(self, fn: Callable[..., int], axis: Axis, value: float, wait: bool) -> None:
        number = axis_number(axis)
        handle = self._h
        if wait:
            self._check(self._blocking(fn, handle, number, float(value), 1))
        else:
            self._check(fn(handle, number, float(value), 0))

    def move_axis_abs(self, axis: Axis, value: float, wait: bool = True) -> None:
        """Moves one axis to a position."""
        self._move_axis(self._lib.ortax_move_abs_axis, axis, value, wait)

    def move_axis_rel(self, axis: Axis, value: float, wait: bool = True) -> None:
        """Moves one axis by a distance."""
        self._move_axis(self._lib.ortax_move_rel_axis, axis, value, wait)

    def wait_for_stop(self, axes: Optional[Axes] = None, timeout: Optional[float] = None) -> bool:
        """Waits until the axes stand; True when they do, False after ``timeout`` seconds.

        ``axes``: letters ("xz") or a mask; None means every axis of the
        controller. ``timeout`` None uses the move time-out (set_timeouts).
        """
        mask = self._mask_or_all(axes)
        stopped = ctypes.c_int32()
        handle = self._h
        rc = self._blocking(self._lib.ortax_wait_for_stop, handle, mask, _ms(timeout), ctypes.byref(stopped))
        self._check(rc)
        return stopped.value != 0

    def stop(self) -> None:
        """Stops every axis at once (also while another thread waits for a motion)."""
        self._check(self._lib.ortax_stop(self._h))

    def abort(self) -> None:
        """Ends the command that waits now (in another thread) with error 4009."""
        self._check(self._lib.ortax_abort(self._h))

    def calibrate(self) -> None:
        """Calibrates against the limit switches and waits for the end."""
        self._check(self._blocking(self._lib.ortax_calibrate, self._h))

    def rmeasure(self) -> None:
        """Measures the travel range and waits for the end."""
        self._check(self._blocking(self._lib.ortax_rmeasure, self._h))

    # ---- status -------------------------------------------------------------------

    @property
    def status(self) -> str:
        """The controller's status text ("OK..." or its error)."""
        return self._text(self._lib.ortax_status)

    @property
    def axis_status(self) -> str:
        """One status letter per axis ("@" standing, "M" moving, "F" failed, "-" none...)."""
        return self._text(self._lib.ortax_status_axis)

    @property
    def limit_status(self) -> str:
        """The limit switch state per axis as the controller reports it."""
        return self._text(self._lib.ortax_status_limit)

    @property
    def error_number(self) -> int:
        """The controller's current error number (0: none)."""
        return self._int(self._lib.ortax_error_number)

    # ---- velocities, accelerations, limits ---------------------------------------

    @property
    def vel(self) -> Tuple[float, ...]:
        """The velocities, one per axis of the controller."""
        return self._vector(self._lib.ortax_get_vel)

    @property
    def accel(self) -> Tuple[float, ...]:
        """The accelerations, one per axis of the controller."""
        return self._vector(self._lib.ortax_get_accel)

    def _set_each(self, fn: Callable[..., int], values: Sequence[Optional[float]]) -> None:
        handle = self._h
        for i, value in enumerate(values):
            if value is not None:
                self._check(fn(handle, i + 1, float(value)))

    def set_vel(
        self, x: Optional[float] = None, y: Optional[float] = None, z: Optional[float] = None, a: Optional[float] = None
    ) -> None:
        """Sets the velocities of the given axes (None keeps an axis's velocity)."""
        self._set_each(self._lib.ortax_set_vel_axis, (x, y, z, a))

    def set_accel(
        self, x: Optional[float] = None, y: Optional[float] = None, z: Optional[float] = None, a: Optional[float] = None
    ) -> None:
        """Sets the accelerations of the given axes (None keeps an axis's acceleration)."""
        self._set_each(self._lib.ortax_set_accel_axis, (x, y, z, a))

    def limits(self, axis: Axis) -> Tuple[float, float]:
        """The software limits (low, high) of an axis."""
        low, high = ctypes.c_double(), ctypes.c_double()
        self._check(self._lib.ortax_get_limit(self._h, axis_number(axis), ctypes.byref(low), ctypes.byref(high)))
        return low.value, high.value

    def set_limits(self, axis: Axis, low: float, high: float) -> None:
        """Sets the software limits of an axis."""
        self._check(self._lib.ortax_set_limit(self._h, axis_number(axis), float(low), float(high)))

    # ---- inputs and outputs ---------------------------------------------------------

    # Inputs and outputs are numbered from 0 as the controller numbers them:
    # 0..15 on the controller, 16..31 on its extension; bit k of a mask is
    # input or output k.

    @property
    def inputs(self) -> int:
        """The digital inputs 0..15 as bits: bit k is input k."""
        return self._int(self._lib.ortax_get_digital_inputs)

    @property
    def extension_inputs(self) -> int:
        """The extension's 16 digital inputs as bits: bit k is input 16 + k."""
        return self._int(self._lib.ortax_get_digital_inputs_ext)

    def input(self, n: int) -> bool:
        """Whether digital input ``n`` (0..15, 16..31 on the extension) is high."""
        if isinstance(n, bool) or not isinstance(n, int) or not 0 <= n <= 31:
            raise ValueError(f"no digital input {n!r} (0..31)")
        if n < 16:
            return bool(self.inputs >> n & 1)
        return bool(self.extension_inputs >> (n - 16) & 1)

    def set_output(self, n: int, on: bool) -> None:
        """Switches digital output ``n`` (0..15, 16..31 on the extension) on or off."""
        self._check(self._lib.ortax_set_digital_output(self._h, int(n), 1 if on else 0))

    def set_outputs(self, bits: int) -> None:
        """Sets the digital outputs 0..15 at once: bit k is output k."""
        self._check(self._lib.ortax_set_digital_outputs(self._h, int(bits)))

    def set_extension_outputs(self, bits: int) -> None:
        """Sets the extension's outputs at once: bit k is output 16 + k."""
        self._check(self._lib.ortax_set_digital_outputs_ext(self._h, int(bits)))

    def analog_input(self, channel: int) -> int:
        """The raw value of analogue input ``channel``."""
        return self._int(self._lib.ortax_get_analog_input, int(channel))

    def set_analog_output(self, channel: int, value: int) -> None:
        """Sets analogue output ``channel``."""
        self._check(self._lib.ortax_set_analog_output(self._h, int(channel), int(value)))

    # ---- command texts and the log --------------------------------------------------

    def send(self, line: str, reply: bool = False, timeout: Optional[float] = None) -> Optional[str]:
        """Sends a command line as it stands (a CR is added).

        With ``reply`` one reply line is read within ``timeout`` seconds (None:
        the answer time-out) and returned without its line end; otherwise None.
        A reply longer than 64 KiB raises OrtaxError 4902 (the line is not sent
        twice to fetch it whole).
        """
        data = _text_arg(line)
        handle = self._h
        if not reply:
            self._check(self._lib.ortax_send(handle, data, 0, 0, None, 0))
            return None
        size = 64 << 10
        buf = ctypes.create_string_buffer(size)
        self._check(self._lib.ortax_send(handle, data, 1, _ms(timeout), buf, size))
        return buf.value.decode("utf-8", "replace").rstrip("\r\n")

    def log_file(self, path: Optional[PathArg]) -> None:
        """Writes the communication log to ``path`` (UTF-16); None ends it."""
        self._check(self._lib.ortax_log_file(self._h, _fs(path) if path is not None else None))

    def read_log(self) -> List[str]:
        """The protocol lines gathered since the last call (every command and reply)."""
        handle = self._h
        lines: List[str] = []
        pending = ctypes.c_size_t()
        size = 64 << 10
        while True:
            buf = ctypes.create_string_buffer(size)
            rc = self._lib.ortax_log_read(handle, buf, size, ctypes.byref(pending))
            self._check(rc)
            text = buf.value.decode("utf-8", "replace")
            lines += text.splitlines()
            if pending.value == 0:
                return lines
            if not text:
                if size >= _MAX_TEXT:
                    raise make_error(ERR_TRUNCATED, "a log line does not fit")
                size *= 4

    # ---- parameters ------------------------------------------------------------------

    def read_params(self, file: PathArg) -> None:
        """Reads every parameter from the controller and saves them as a path list."""
        self._check(self._blocking(self._lib.ortax_params_read, self._h, _fs(file)))

    def write_params(self, file: PathArg, changed_only: bool = False) -> None:
        """Writes a path list to the controller (only what differs with ``changed_only``)."""
        self._check(self._blocking(self._lib.ortax_params_write, self._h, _fs(file), 1 if changed_only else 0))

    def diff_params(self, file: PathArg) -> List[str]:
        """The paths whose values differ between the controller and a path list."""
        name = _fs(file)
        differ = ctypes.c_int32()
        text = self._blocking(
            lambda: self._text(self._lib.ortax_params_diff, name, ctypes.byref(differ), size=64 << 10)
        )
        return text.splitlines() if differ.value else []

    def export_params(self, file: PathArg) -> None:
        """Saves the configuration as a command file (".VKControl")."""
        self._check(self._blocking(self._lib.ortax_params_export, self._h, _fs(file)))

    def get_param(self, path: str) -> str:
        """The value of a parameter entry (for a node: its path list lines).

        The controller's parameters are read for it, which takes a while:
        it waits as the transfers do, so Ctrl+C ends it.
        """
        name = _text_arg(path)
        return self._blocking(lambda: self._text(self._lib.ortax_params_get, name, size=4096))

    def set_param(self, path: str, value: Union[str, float, int]) -> None:
        """Sets one parameter entry and writes it to the controller."""
        self._check(self._blocking(self._lib.ortax_params_set, self._h, _text_arg(path), _text_arg(str(value))))

    # ---- programs ----------------------------------------------------------------------

    def run_program(
        self, file: Optional[PathArg] = None, text: Optional[str] = None, on_text: Optional[OnText] = None
    ) -> None:
        """Runs a program of Ortax's program language, from a file or a text, to its end.

        ``on_text(kind, text)`` is called (on the program's thread) with each
        status, message, question and error text; for a
        :attr:`TextKind.CHOICE` its truthiness answers the question (None:
        yes). An exception in ``on_text`` stops the program and is raised
        here. A failed or stopped program raises OrtaxError (4906 with the
        messages in ``detail``, 4009 after stop_program).
        """
        if (file is None) == (text is None):
            raise ValueError("give either a program file or a program text")
        handle = self._h
        lib = self._lib
        failures: List[BaseException] = []
        proc = _lib.PROGRAM_PROC()  # NULL: texts dropped, questions answered yes
        if on_text is not None:
            callback = on_text

            def deliver(user: Any, kind: int, raw: Optional[bytes]) -> int:
                try:
                    known = kind in TextKind._value2member_map_
                    answer = callback(TextKind(kind) if known else kind, (raw or b"").decode("utf-8", "replace"))
                    return 1 if answer is None or answer else 0
                except BaseException as exc:
                    failures.append(exc)
                    lib.ortax_program_stop(handle)
                    return 0

            proc = _lib.PROGRAM_PROC(deliver)
        if file is not None:
            fn, arg = lib.ortax_program_run_file, _fs(file)
        else:
            fn, arg = lib.ortax_program_run_text, _text_arg(text or "")

        def cancel() -> None:
            lib.ortax_program_stop(handle)
            lib.ortax_abort(handle)
            lib.ortax_stop(handle)

        # The procedure stays referenced while the library may still call it:
        # after Ctrl+C the call can outlive this frame for a moment.
        self._program_proc = proc
        rc = self._blocking(fn, handle, arg, proc, None, cancel=cancel)
        self._program_proc = None
        if failures:
            raise failures[0]
        self._check(rc)

    def stop_program(self) -> None:
        """Stops the running program and the axes (from another thread or ``on_text``)."""
        self._check(self._lib.ortax_program_stop(self._h))
