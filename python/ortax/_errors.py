"""Result codes and the one exception every failing call raises."""

from __future__ import annotations

from typing import Optional

OK = 0
ERR_EXCEPTION = 4003
ERR_CONNECT = 4005
ERR_NOT_CONNECTED = 4006
ERR_READ = 4007
ERR_WRITE = 4008
ERR_ABORTED = 4009
ERR_BAD_HANDLE = 4901
ERR_TRUNCATED = 4902
ERR_ARGUMENT = 4903
ERR_BUSY = 4904
ERR_PARAMS = 4905
ERR_PROGRAM = 4906


class OrtaxError(Exception):
    """A call of the controller API failed.

    Attributes:
        code: the result code (the controller's error number 1..32, a link
            error 4001..4099, a model's error 4100.., or the library's own
            4901..).
        text: the English text of the code.
        detail: the API's own description of the failure (the error line, the
            parameter tool's or the program's message), or "" when there is none.
    """

    def __init__(self, code: int, text: str = "", detail: str = "") -> None:
        self.code = int(code)
        self.text = text
        self.detail = detail
        super().__init__(code, text, detail)

    def __str__(self) -> str:
        message = f"error {self.code}"
        if self.text:
            message += f": {self.text}"
        if self.detail and self.detail != self.text:
            message += f" ({self.detail})"
        return message

    def __repr__(self) -> str:
        return f"OrtaxError(code={self.code!r}, text={self.text!r}, detail={self.detail!r})"


def result_text(code: int) -> str:
    """The library's English text of a result code ("" when it cannot be had)."""
    from . import _lib
    import ctypes

    try:
        lib = _lib.load()
    except ImportError:
        return ""
    size = 256
    while size <= 1 << 20:
        buf = ctypes.create_string_buffer(size)
        rc = lib.ortax_result_text(code, buf, size)
        if rc != ERR_TRUNCATED:
            return buf.value.decode("utf-8", "replace")
        size *= 4
    return ""


def make_error(code: int, detail: Optional[str] = "") -> OrtaxError:
    return OrtaxError(code, result_text(code), detail or "")
