"""Python access to Vantik controllers through libortax, the Ortax controller API.

Example::

    import ortax

    with ortax.Controller.connect_serial("/dev/ttyUSB0") as c:
        print(c.version, c.pos)
        c.move_abs(10, None, 2)        # X to 10, Y keeps still, Z to 2
        c.move_rel(x=1, y=1, wait=False)
        c.wait_for_stop(timeout=30)

The library is looked for in ORTAX_LIBRARY (a file or a folder), beside this
package, in the build tree of a source checkout, and by the system loader.
"""

from ._controller import Axes, Axis, Controller, OnText, TextKind, axis_mask, axis_number
from ._errors import (
    ERR_ABORTED,
    ERR_ARGUMENT,
    ERR_BAD_HANDLE,
    ERR_BUSY,
    ERR_CONNECT,
    ERR_EXCEPTION,
    ERR_NOT_CONNECTED,
    ERR_PARAMS,
    ERR_PROGRAM,
    ERR_READ,
    ERR_TRUNCATED,
    ERR_WRITE,
    OrtaxError,
    result_text,
)
from ._lib import LibraryNotFoundError

__version__ = "6.0.8.0"


def library_version() -> str:
    """The loaded library's version ("6.0.8.0"); loads it when needed."""
    from . import _lib

    return _lib.load().ortax_library_version().decode("utf-8", "replace")


def library_path() -> str:
    """The file (or loader name) the library was loaded from; loads it when needed."""
    from . import _lib

    _lib.load()
    return _lib.loaded_path() or ""


__all__ = [
    "Axes",
    "Axis",
    "Controller",
    "LibraryNotFoundError",
    "OnText",
    "OrtaxError",
    "TextKind",
    "axis_mask",
    "axis_number",
    "library_path",
    "library_version",
    "result_text",
    "ERR_ABORTED",
    "ERR_ARGUMENT",
    "ERR_BAD_HANDLE",
    "ERR_BUSY",
    "ERR_CONNECT",
    "ERR_EXCEPTION",
    "ERR_NOT_CONNECTED",
    "ERR_PARAMS",
    "ERR_PROGRAM",
    "ERR_READ",
    "ERR_TRUNCATED",
    "ERR_WRITE",
]
