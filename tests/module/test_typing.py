"""Type checkers on programs that use orbisk with shapely, as users do:
mypy --strict and pyright in strict mode find nothing in a program that uses
every class the way the README does (the program runs, too), and each typical
mistake of stub_samples/mistakes.py exactly where it is marked."""
import json
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import models.orbisk as orbisk

SAMPLES = pathlib.Path(__file__).resolve().parent / "stub_samples"
SOURCE_STUB = pathlib.Path(__file__).resolve().parents[2] / "src" / "models" / "orbisk.pyi"


def marked(path):
    """{line: mypy error code} of the lines marked `# error: code`."""
    found = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        m = re.search(r"# error: ([\w-]+)$", line)
        if m:
            found[number] = m.group(1)
    return found


@pytest.fixture(scope="module")
def workdir(tmp_path_factory):
    """The samples in a directory of their own, so that the checkers see
    the module as installed, stub and all, and nothing of the source tree."""
    installed = pathlib.Path(orbisk.__file__).with_name("orbisk.pyi")
    assert installed.read_bytes() == SOURCE_STUB.read_bytes(), "installed stub is stale: rebuild (scripts/setup.sh)"
    work = tmp_path_factory.mktemp("typing")
    for sample in SAMPLES.glob("*.py"):
        shutil.copy(sample, work)
    return work


def test_the_readme_program_runs(workdir):
    subprocess.run([sys.executable, "usage.py"], cwd=workdir, check=True, capture_output=True, timeout=120)


def mypy(workdir, name):
    out = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--show-error-codes",
                          "--cache-dir", str(workdir / ".mypy_cache"), name],
                         cwd=workdir, capture_output=True, text=True, timeout=300)
    errors = re.findall(rf"^{re.escape(name)}:(\d+): error: .*\[([\w-]+)\]$", out.stdout, re.M)
    return out, {(int(line), code) for line, code in errors}


def test_mypy_strict_finds_nothing_in_the_readme_program(workdir):
    out, errors = mypy(workdir, "usage.py")
    assert out.returncode == 0 and not errors, out.stdout + out.stderr


def test_mypy_strict_reports_each_mistake_where_it_is(workdir):
    out, errors = mypy(workdir, "mistakes.py")
    expected = marked(workdir / "mistakes.py")
    assert len(expected) >= 10
    assert errors == set(expected.items()), out.stdout + out.stderr


@pytest.fixture(scope="module")
def pyright(workdir):
    """Runs pyright in strict mode on one sample; skips when pyright cannot
    run here (its package fetches the checker itself where it has none)."""
    pytest.importorskip("pyright")
    config = workdir / "pyrightconfig.json"
    config.write_text(json.dumps({"typeCheckingMode": "strict", "pythonVersion": "3.13"}))
    try:
        probe = subprocess.run([sys.executable, "-m", "pyright", "--version"], capture_output=True, text=True,
                               timeout=120, cwd=workdir)
    except subprocess.TimeoutExpired:
        pytest.skip("pyright does not start here")
    if probe.returncode != 0:
        pytest.skip(f"pyright does not run here: {probe.stderr.strip()[-200:]}")

    def run(name):
        out = subprocess.run([sys.executable, "-m", "pyright", "--outputjson", "--pythonpath", sys.executable,
                              "-p", str(config), name], capture_output=True, text=True, timeout=300, cwd=workdir)
        report = json.loads(out.stdout)
        return out, [d for d in report["generalDiagnostics"] if d["severity"] == "error"]

    return run


def test_pyright_strict_finds_nothing_in_the_readme_program(pyright):
    out, errors = pyright("usage.py")
    assert errors == [], out.stdout


def test_pyright_strict_reports_each_mistake_where_it_is(pyright, workdir):
    out, errors = pyright("mistakes.py")
    assert {d["range"]["start"]["line"] + 1 for d in errors} == set(marked(workdir / "mistakes.py")), out.stdout
