"""Build step that puts libortax beside the package when one is at hand.

The library is taken from ORTAX_LIBRARY (a file, or a folder holding
libortax.so.1), else from a build of the source checkout this folder lies in
(build/run, build/dev, then the newest; never one built with a sanitizer). Without one the package still installs and looks for the library at
run time (see ortax/_lib.py).
"""

import os
import shutil
import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from ortax._lib import build_tree_libraries  # noqa: E402  (no library is loaded)

LIBRARY_NAME = "libortax.so.1"


def bundled_library():
    setting = os.environ.get("ORTAX_LIBRARY", "")
    if setting:
        path = Path(setting)
        if path.is_dir():
            path = path / LIBRARY_NAME
        if not path.is_file():
            raise SystemExit(f"ORTAX_LIBRARY names {path}, which is no file")
        return path
    # The same choice the package makes at run time from a checkout.
    builds = build_tree_libraries(HERE.parent)
    return builds[0] if builds else None


LIBRARY = bundled_library()


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        if LIBRARY is not None:
            target = Path(self.build_lib) / "ortax" / LIBRARY_NAME
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(LIBRARY, target)  # follows the symbolic link
            os.chmod(target, 0o755)
            print(f"ortax: bundled {LIBRARY}")
        else:
            print("ortax: no libortax at hand; the package will look for it at run time")


class MaybeBinaryDistribution(Distribution):
    """A platform wheel when it carries the library, a pure one otherwise."""

    def has_ext_modules(self):
        return LIBRARY is not None


setup(cmdclass={"build_py": BuildWithLibrary}, distclass=MaybeBinaryDistribution)
