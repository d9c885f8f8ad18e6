"""scripts/common.sh's apt_install, the set-up's one way to Debian packages,
with apt-get, dpkg and id replaced by recorders: the package lists are
updated before the first install of a run, which a fresh image (or one whose
lists were removed) needs, and not when nothing is missing."""

import os
import pathlib
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]
INSTALL = "apt-get install -y -qq --no-install-recommends"


def apt_calls(tmp_path, script, installed=(), update_fails=False):
    """The apt-get commands `script` runs after sourcing common.sh as root,
    with `installed` the packages dpkg knows, and what it logged."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    calls = tmp_path / "calls"
    failing = 'case "$1" in update) exit 100;; esac\n' if update_fails else ""
    fakes = {
        "apt-get": f'#!/bin/sh\necho "apt-get $*" >> "{calls}"\n{failing}',
        "dpkg": f'#!/bin/sh\ncase " {" ".join(installed)} " in *" $2 "*) exit 0;; esac\nexit 1\n',
        "id": "#!/bin/sh\necho 0\n",
    }
    for name, text in fakes.items():
        (bin_dir / name).write_text(text)
        (bin_dir / name).chmod(0o755)
    env = {**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}"}
    env.pop("ORBISK_APT_UPDATED", None)
    run = subprocess.run(
        ["bash", "-c", f"set -euo pipefail; source scripts/common.sh; {script}"],
        cwd=ROOT,
        env=env,
        capture_output=True,
        text=True,
        check=True,
        timeout=60,
    )
    return (calls.read_text().splitlines() if calls.exists() else []), run.stderr


def test_the_lists_are_updated_once_before_the_first_install_of_a_run(tmp_path):
    calls, _ = apt_calls(tmp_path, "apt_install make g++; apt_install clang-19", installed=["g++"])
    assert calls == ["apt-get update -qq", f"{INSTALL} make", f"{INSTALL} clang-19"]


def test_nothing_is_updated_when_nothing_is_missing(tmp_path):
    calls, _ = apt_calls(tmp_path, "apt_install make g++", installed=["make", "g++"])
    assert calls == []


def test_a_failed_update_is_reported_and_the_install_tried(tmp_path):
    calls, log = apt_calls(tmp_path, "apt_install make", update_fails=True)
    assert calls == ["apt-get update -qq", f"{INSTALL} make"]
    assert "apt-get update failed" in log
