"""Every operation of every class stands in each place that lists the
module's operations one by one (docs/architecture.md, "Adding an
operation"): an operation added without one of them fails here with the
place named.  The operations are read from the classes themselves."""

import ast
import pathlib
import re

import pytest

import models.orbisk as orbisk

from ..topology.test_engine_help import ENGINE_OPERATIONS
from .interface_table import OPERATIONS
from .test_stub_types import SAMPLES

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = (ROOT / "README.md").read_text(encoding="utf-8")
STUB = ast.parse((ROOT / "src" / "models" / "orbisk.pyi").read_text(encoding="utf-8"))

# Topology's operations that do not hand their geometries to the engine.
MEASURED_HERE = {"area", "length", "build", "check"}


def operations():
    """(class name, stored name, declared name) of every operation."""
    for cls_name in orbisk.__all__:
        for stored, value in vars(getattr(orbisk, cls_name)).items():
            if isinstance(value, (classmethod, staticmethod)) or type(value).__name__ == "operation":
                declared = stored.removeprefix(f"_{cls_name}") if stored.startswith(f"_{cls_name}__") else stored
                yield cls_name, stored, declared


def stub_operations():
    return {
        (cls.name, node.name)
        for cls in STUB.body
        if isinstance(cls, ast.ClassDef)
        for node in cls.body
        if isinstance(node, ast.FunctionDef)
    }


def readme_bullets():
    """The README's bullet of each class ("- `Geometry`: ..." with its
    continuation lines), as one text."""
    found = re.findall(r"^- `(\w+)`: (.*?)(?=^\S|^- |\Z)", README, re.M | re.S)
    return {name: " ".join(text.split()) for name, text in found}


def public(declared):
    return not declared.startswith("_")


# place -> (which operations belong there, whether one is there)
PLACES = {
    "OPERATIONS of tests/module/interface_table.py": (
        lambda c, s, d: True,
        lambda c, s, d: d in {op[0] for op in OPERATIONS.get(c, [])},
    ),
    "SAMPLES of tests/module/test_stub_types.py": (
        lambda c, s, d: True,
        lambda c, s, d: f"{c}.{s}" in SAMPLES,
    ),
    "the stub src/models/orbisk.pyi (python scripts/gen_stub.py)": (
        lambda c, s, d: True,
        lambda c, s, d: (c, d) in stub_operations(),
    ),
    "the class's bullet at the top of README.md": (
        lambda c, s, d: public(d) and d != "__init__",
        lambda c, s, d: f"`{d}`" in readme_bullets().get(c, ""),
    ),
    "ENGINE_OPERATIONS of tests/topology/test_engine_help.py (or MEASURED_HERE of this file)": (
        lambda c, s, d: c == "Topology",
        lambda c, s, d: (d in ENGINE_OPERATIONS) != (d in MEASURED_HERE),
    ),
}


@pytest.mark.parametrize("place", list(PLACES))
def test_every_operation_stands_in(place):
    belongs, stands = PLACES[place]
    missing = [f"{c}.{d}" for c, s, d in operations() if belongs(c, s, d) and not stands(c, s, d)]
    assert not missing, f"missing from {place}: {', '.join(missing)}"


def test_the_places_see_a_missing_operation():
    # An operation no place lists is reported by each of them.
    for place, (belongs, stands) in PLACES.items():
        assert belongs("Topology", "newOperation", "newOperation"), place
        assert not stands("Topology", "newOperation", "newOperation"), place


def test_every_class_has_its_readme_bullet():
    assert set(readme_bullets()) >= set(orbisk.__all__)
