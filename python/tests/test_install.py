"""pip installs the package without a network and it works outside the source tree."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import venv

from conftest import PYTHON_DIR


def test_pip_install_into_a_fresh_venv(tmp_path) -> None:
    source = tmp_path / "src"
    shutil.copytree(PYTHON_DIR, source, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__",
                                                                      "libortax.so*"))
    env_dir = tmp_path / "venv"
    venv.EnvBuilder(system_site_packages=True, with_pip=False).create(env_dir)
    python = str(env_dir / "bin" / "python")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    env["PIP_NO_INDEX"] = "1"
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    # The venv has no pip of its own; the interpreter's (system) pip installs into it.
    subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-deps", "-q", str(source)],
                   env=env, cwd=tmp_path, check=True, capture_output=True, timeout=300)

    # Without ORTAX_LIBRARY the installed package uses the copy it carries.
    del_env = {k: v for k, v in env.items() if k != "ORTAX_LIBRARY"}
    probe = ("import ortax, os; "
             "c = ortax.Controller.demo(); print(c.pos, c.axis_count); c.close(); "
             "print(os.path.dirname(ortax.__file__) == os.path.dirname(ortax.library_path()))")
    result = subprocess.run([python, "-c", probe], env=del_env, cwd=tmp_path, capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    pos_line, beside = result.stdout.splitlines()
    assert pos_line.startswith("(") and beside == "True"
    assert str(env_dir) in subprocess.run([python, "-c", "import ortax; print(ortax.__file__)"], env=del_env,
                                          cwd=tmp_path, capture_output=True, text=True).stdout
