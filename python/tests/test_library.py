"""Finding the library, and the package's own argument rules."""

from __future__ import annotations

import os
import subprocess
import sys

import pytest

import ortax
from conftest import PYTHON_DIR


def python(code: str, **env: str) -> subprocess.CompletedProcess:
    full = dict(os.environ, PYTHONPATH=str(PYTHON_DIR), **env)
    return subprocess.run([sys.executable, "-c", code], env=full, capture_output=True, text=True, timeout=60)


def test_a_missing_library_names_where_it_was_looked_for(tmp_path) -> None:
    missing = tmp_path / "nowhere" / "libortax.so.1"
    result = python("import ortax; ortax.Controller.demo()", ORTAX_LIBRARY=str(missing))
    assert result.returncode != 0
    assert "LibraryNotFoundError" in result.stderr and str(missing) in result.stderr


def test_library_setting_may_name_its_folder(tmp_path) -> None:
    folder = tmp_path / "lib"
    folder.mkdir()
    os.symlink(os.path.realpath(ortax.library_path()), folder / "libortax.so.1")
    result = python("import ortax; print(ortax.library_path(), ortax.library_version())", ORTAX_LIBRARY=str(folder))
    assert result.returncode == 0, result.stderr
    path, version = result.stdout.split()
    assert path == str(folder / "libortax.so.1") and version == ortax.__version__


def test_build_tree_prefers_run_and_dev_and_leaves_out_sanitizer_builds(tmp_path) -> None:
    from ortax import _lib

    def build(name: str, body: bytes, mtime: int) -> None:
        lib = tmp_path / "build" / name / "lib" / _lib.LIBRARY_NAME
        lib.parent.mkdir(parents=True)
        lib.write_bytes(b"\x7fELF" + body)
        os.utime(lib, (mtime, mtime))

    build("test", b"NEEDED libasan.so.8", 400)
    build("tsan", b"NEEDED libtsan.so.2", 500)
    build("old", b"plain", 100)
    build("new", b"plain", 300)
    build("dev", b"plain", 200)
    build("run", b"plain", 50)
    found = [p.parent.parent.name for p in _lib.build_tree_libraries(tmp_path)]
    assert found == ["run", "dev", "new", "old"]


@pytest.mark.parametrize("given, number", [("x", 1), ("Y", 2), ("z", 3), ("a", 4), (1, 1), (4, 4)])
def test_axis_names(given, number) -> None:
    assert ortax.axis_number(given) == number


@pytest.mark.parametrize("given", ["w", "xy", "", 0, 5, True, 1.0])
def test_not_an_axis(given) -> None:
    with pytest.raises(ValueError):
        ortax.axis_number(given)


@pytest.mark.parametrize("given, mask", [("xz", 5), ("XYZA", 15), ("a", 8), (6, 6)])
def test_axis_masks(given, mask) -> None:
    assert ortax.axis_mask(given) == mask


def test_result_texts_and_error_string() -> None:
    error = ortax.OrtaxError(ortax.ERR_NOT_CONNECTED, ortax.result_text(ortax.ERR_NOT_CONNECTED), "closed")
    assert error.text and "4006" in str(error) and "closed" in str(error)
