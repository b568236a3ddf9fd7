"""Ctrl+C while a quick call waits inside the library.

Python runs its SIGINT handler only between bytecodes of the main thread, so
a query that waits for a silent controller (its answer time-out, a retry)
would hold Ctrl+C back until it gives up. The interpreter's own signal
handler writes the signal's number to the "wakeup" descriptor; a watcher
thread reads it and aborts the command every live controller waits for, so
the call returns at once and KeyboardInterrupt is raised where it stood.

The wakeup descriptor is the process's: it is taken only when nobody else
(an asyncio loop, say) has set one, and only from the main thread.
"""

from __future__ import annotations

import os
import signal
import threading
import weakref
from typing import Any

_live: "weakref.WeakSet[Any]" = weakref.WeakSet()
_lock = threading.Lock()
_installed = False


def watch(controller: Any) -> None:
    """Lets Ctrl+C abort what ``controller`` waits for (its ``_abort_quietly``)."""
    with _lock:
        _live.add(controller)
        _install()


def _install() -> None:
    global _installed
    if _installed or threading.current_thread() is not threading.main_thread():
        return
    read_fd, write_fd = os.pipe()
    os.set_blocking(write_fd, False)
    try:
        previous = signal.set_wakeup_fd(write_fd, warn_on_full_buffer=False)
    except (ValueError, OSError):
        previous = None
    if previous != -1:
        # Not allowed here, or somebody else's: give it back, do without.
        if previous is not None:
            signal.set_wakeup_fd(previous)
        os.close(read_fd)
        os.close(write_fd)
        return
    _installed = True
    threading.Thread(target=_watch, args=(read_fd,), name="ortax-ctrl-c", daemon=True).start()


def _watch(read_fd: int) -> None:
    while True:
        try:
            data = os.read(read_fd, 64)
        except OSError:
            return
        if not data:
            return
        if signal.SIGINT in data:
            with _lock:
                controllers = list(_live)
            for c in controllers:
                c._abort_quietly()
