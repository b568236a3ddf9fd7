"""Finding and loading libortax, and the prototypes of its functions.

The library is looked for in this order:

1. ``ORTAX_LIBRARY``: a library file, or a folder that holds ``libortax.so.1``.
   When it is set, it is the only place looked at, so that a wrong setting
   is reported instead of quietly loading another library.
2. Beside the package (``ortax/libortax.so.1``, copied there at install).
3. The build tree when the package is used from the source checkout
   (``<checkout>/build/*/lib/libortax.so.1``: ``build/run``, ``build/dev``,
   then the others newest first; builds with a sanitizer are left out).
4. The system loader (``libortax.so.1``).
"""

from __future__ import annotations

import ctypes
import os
import threading
from pathlib import Path
from typing import List, Optional, Tuple

LIBRARY_NAME = "libortax.so.1"
ABI_VERSION = 1

_PACKAGE_DIR = Path(__file__).resolve().parent


class LibraryNotFoundError(ImportError):
    """libortax could not be found or loaded; the message names every place looked at."""


def _checkout_root() -> Optional[Path]:
    """The source checkout this package lies in, or None when it is installed."""
    root = _PACKAGE_DIR.parent.parent
    if (root / "src" / "capi" / "ortax.h").is_file() and (root / "python" / "ortax").is_dir():
        return root
    return None


# A library built with a sanitizer needs its runtime loaded before the
# interpreter starts: a plain interpreter refuses it, or is ended by it.
_SANITIZER_RUNTIMES = (b"libasan.so", b"libtsan.so", b"libubsan.so")


def sanitized(lib: Path) -> bool:
    """True when the library was built with a sanitizer (it names its runtime)."""
    try:
        data = lib.read_bytes()
    except OSError:
        return False
    return any(runtime in data for runtime in _SANITIZER_RUNTIMES)


def build_tree_libraries(root: Path) -> List[Path]:
    """The usable libraries of the checkout's build folders.

    build/run (what scripts/run.sh builds) first, then build/dev, then the
    others newest first; builds with a sanitizer are left out.
    """
    preferred = {"run": 0, "dev": 1}
    found = []
    for lib in root.glob("build/*/lib/" + LIBRARY_NAME):
        try:
            mtime = lib.stat().st_mtime
        except OSError:
            continue
        if sanitized(lib):
            continue
        found.append((preferred.get(lib.parent.parent.name, 2), -mtime, str(lib), lib))
    found.sort()
    return [entry[3] for entry in found]


def explicit_library() -> Optional[Path]:
    """The library ORTAX_LIBRARY names (a file, or a folder holding libortax.so.1)."""
    setting = os.environ.get("ORTAX_LIBRARY", "")
    if not setting:
        return None
    path = Path(setting)
    if path.is_dir():
        path = path / LIBRARY_NAME
    return path


def candidates() -> List[Tuple[str, str]]:
    """(what, path or loader name) in the order they are tried."""
    explicit = explicit_library()
    if explicit is not None:
        return [("ORTAX_LIBRARY", str(explicit))]
    places = [("beside the package", str(_PACKAGE_DIR / LIBRARY_NAME))]
    root = _checkout_root()
    if root is not None:
        libs = build_tree_libraries(root)
        if libs:
            places += [("build tree", str(lib)) for lib in libs]
        else:
            places.append(("build tree", str(root / "build" / "*" / "lib" / LIBRARY_NAME)))
    places.append(("system loader", LIBRARY_NAME))
    return places


_lock = threading.Lock()
_lib: Optional[ctypes.CDLL] = None
_path: Optional[str] = None


def _declare(lib: ctypes.CDLL) -> None:
    i32 = ctypes.c_int32
    h = ctypes.c_void_p
    s = ctypes.c_char_p
    buf = ctypes.c_char_p
    size = ctypes.c_size_t
    dvec = ctypes.POINTER(ctypes.c_double)
    pi32 = ctypes.POINTER(ctypes.c_int32)
    pd = ctypes.POINTER(ctypes.c_double)
    protos = {
        "ortax_library_version": (s, []),
        "ortax_abi_version": (i32, []),
        "ortax_result_text": (i32, [i32, buf, size]),
        "ortax_create": (i32, [ctypes.POINTER(ctypes.c_void_p)]),
        "ortax_free": (i32, [h]),
        "ortax_load_settings": (i32, [h, s]),
        "ortax_connect": (i32, [h]),
        "ortax_connect_serial": (i32, [h, s, i32, i32]),
        "ortax_connect_tcp": (i32, [h, s, i32]),
        "ortax_connect_card": (i32, [h, s]),
        "ortax_connect_demo": (i32, [h]),
        "ortax_disconnect": (i32, [h]),
        "ortax_is_connected": (i32, [h, pi32]),
        "ortax_abort": (i32, [h]),
        "ortax_set_timeouts": (i32, [h, i32, i32, i32]),
        "ortax_version": (i32, [h, buf, size]),
        "ortax_axis_count": (i32, [h, pi32]),
        "ortax_controller_type": (i32, [h, pi32]),
        "ortax_get_pos": (i32, [h, dvec]),
        "ortax_get_pos_axis": (i32, [h, i32, pd]),
        "ortax_set_pos": (i32, [h, dvec]),
        "ortax_move_abs": (i32, [h, dvec, i32, i32]),
        "ortax_move_rel": (i32, [h, dvec, i32, i32]),
        "ortax_move_abs_axis": (i32, [h, i32, ctypes.c_double, i32]),
        "ortax_move_rel_axis": (i32, [h, i32, ctypes.c_double, i32]),
        "ortax_wait_for_stop": (i32, [h, i32, i32, pi32]),
        "ortax_stop": (i32, [h]),
        "ortax_calibrate": (i32, [h]),
        "ortax_rmeasure": (i32, [h]),
        "ortax_status": (i32, [h, buf, size]),
        "ortax_status_axis": (i32, [h, buf, size]),
        "ortax_status_limit": (i32, [h, buf, size]),
        "ortax_error_number": (i32, [h, pi32]),
        "ortax_get_vel": (i32, [h, dvec]),
        "ortax_set_vel": (i32, [h, dvec]),
        "ortax_set_vel_axis": (i32, [h, i32, ctypes.c_double]),
        "ortax_get_accel": (i32, [h, dvec]),
        "ortax_set_accel": (i32, [h, dvec]),
        "ortax_set_accel_axis": (i32, [h, i32, ctypes.c_double]),
        "ortax_get_limit": (i32, [h, i32, pd, pd]),
        "ortax_set_limit": (i32, [h, i32, ctypes.c_double, ctypes.c_double]),
        "ortax_get_digital_inputs": (i32, [h, pi32]),
        "ortax_get_digital_inputs_ext": (i32, [h, pi32]),
        "ortax_set_digital_output": (i32, [h, i32, i32]),
        "ortax_set_digital_outputs": (i32, [h, i32]),
        "ortax_set_digital_outputs_ext": (i32, [h, i32]),
        "ortax_get_analog_input": (i32, [h, i32, pi32]),
        "ortax_set_analog_output": (i32, [h, i32, i32]),
        "ortax_send": (i32, [h, s, i32, i32, buf, size]),
        "ortax_log_file": (i32, [h, s]),
        "ortax_log_read": (i32, [h, buf, size, ctypes.POINTER(ctypes.c_size_t)]),
        "ortax_last_error": (i32, [h, buf, size]),
        "ortax_params_read": (i32, [h, s]),
        "ortax_params_write": (i32, [h, s, i32]),
        "ortax_params_diff": (i32, [h, s, pi32, buf, size]),
        "ortax_params_export": (i32, [h, s]),
        "ortax_params_get": (i32, [h, s, buf, size]),
        "ortax_params_set": (i32, [h, s, s]),
        "ortax_program_run_file": (i32, [h, s, PROGRAM_PROC, ctypes.c_void_p]),
        "ortax_program_run_text": (i32, [h, s, PROGRAM_PROC, ctypes.c_void_p]),
        "ortax_program_stop": (i32, [h]),
    }
    for name, (restype, argtypes) in protos.items():
        fn = getattr(lib, name)  # AttributeError: the library lacks a function
        fn.restype = restype
        fn.argtypes = argtypes


# int32_t (*)(void* user, int32_t kind, const char* text)
PROGRAM_PROC = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p)


def _try_load(path: str) -> ctypes.CDLL:
    lib = ctypes.CDLL(path)
    abi = lib.ortax_abi_version
    abi.restype = ctypes.c_int32
    abi.argtypes = []
    found = abi()
    if found != ABI_VERSION:
        raise OSError(f"ABI version {found}, this package needs {ABI_VERSION}")
    _declare(lib)
    return lib


def load() -> ctypes.CDLL:
    """The loaded library; loads it at the first call.

    Raises LibraryNotFoundError naming every place looked at and why each failed.
    """
    global _lib, _path
    if _lib is not None:
        return _lib
    with _lock:
        if _lib is not None:
            return _lib
        tried = []
        for what, where in candidates():
            is_file = "/" in where
            if is_file and not os.path.exists(where):
                tried.append(f"  {what}: {where} (no such file)")
                continue
            try:
                lib = _try_load(where)
            except (OSError, AttributeError) as exc:
                tried.append(f"  {what}: {where} ({exc})")
                continue
            _path = where if is_file else LIBRARY_NAME
            _lib = lib
            return lib
        raise LibraryNotFoundError(
            "libortax could not be loaded; looked at:\n" + "\n".join(tried)
            + "\nSet ORTAX_LIBRARY to the library file or to the folder that holds "
            + LIBRARY_NAME + "."
        )


def loaded_path() -> Optional[str]:
    """Where the loaded library came from (None before it is loaded)."""
    return _path
