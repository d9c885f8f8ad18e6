"""The runtime dependencies are one list, written in two places that cannot
read each other: pyproject.toml's, which `pip install .` brings with the module,
and requirements/runtime.txt, which the set-up installs for development and CI
(scripts/setup.sh installs requirements/dev.txt, which reads runtime.txt, and
builds the module without its dependencies).  The README's install section
names the same packages."""

import pathlib
import re
import tomllib

ROOT = pathlib.Path(__file__).resolve().parents[2]


def project_dependencies():
    return tomllib.loads((ROOT / "pyproject.toml").read_text(encoding="utf-8"))["project"]["dependencies"]


def test_runtime_requirements_are_the_projects_dependencies():
    lines = (ROOT / "requirements" / "runtime.txt").read_text(encoding="utf-8").splitlines()
    requirements = [line.strip() for line in lines if line.strip() and not line.lstrip().startswith("#")]
    assert requirements == project_dependencies()


def test_readme_names_the_projects_dependencies():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    named = re.search(r"brings the runtime dependencies \(([^)]*)\)", readme, re.S)
    assert named, "the README's install section no longer names the runtime dependencies"
    packages = [re.match(r"[A-Za-z0-9._-]+", d).group() for d in project_dependencies()]
    assert re.split(r",\s*", " ".join(named.group(1).split())) == packages
