"""Every operation of every class stands in each place that lists the
module's operations one by one, or that an operation of its kind needs
(docs/architecture.md, "Adding an operation"): an operation added without
one of them fails here with the place named.  The operations are read from
the classes themselves; what each one calls or reads on a class, from its
sample calls (call_graph.py)."""

import ast
import functools
import importlib.util
import json
import pathlib
import re
import subprocess
import sys

import pytest

import models.orbisk as orbisk

from ..astronomy.test_help import CALLS as WORKED_EXAMPLES
from ..mapgrid.test_mapgrid_help import HELP as MAPGRID_HELP
from ..topology.test_engine_help import ENGINE_OPERATIONS
from .interface_table import OPERATIONS
from .test_stub_types import SAMPLES

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = (ROOT / "README.md").read_text(encoding="utf-8")
STUB = ast.parse((ROOT / "src" / "models" / "orbisk.pyi").read_text(encoding="utf-8"))
FUZZ = ROOT / "fuzz"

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


def help_text(c, s):
    op = getattr(getattr(orbisk, c), s, None)
    return (op.__doc__ or "") if op is not None else ""


def load(path):
    spec = importlib.util.spec_from_file_location(f"places_{path.stem}", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# fuzz/choices.py: which operations each harness of a whole class chooses
# among (the fuzzing runtime is not needed to read it).
FUZZ_CHOICES = load(FUZZ / "choices.py")


def harness_calls(harness):
    """The stored names of the CALLS table of fuzz/fuzz_NAME.py, or None for
    a harness that calls every operation it chooses the same way."""
    tree = ast.parse((FUZZ / f"fuzz_{harness}.py").read_text(encoding="utf-8"))
    for node in tree.body:
        if isinstance(node, ast.Assign) and [getattr(t, "id", None) for t in node.targets] == ["CALLS"]:
            return {key.value for key in node.value.keys}
    return None


# --- Operations that call one another or read class data -------------------
#
# What an operation looks up on a class while it runs is seen by running it
# (call_graph.py); a test of the two paths through it (docs/architecture.md)
# is a test file that redefines, in a subclass or on the class, one of the
# operations or data it reads, and calls it.  The test files are read as
# written, with the redefinitions of the helpers they import.


@functools.cache
def call_graph():
    """{"Class.stored": ["Owner.stored" it calls or reads, ...]}."""
    done = subprocess.run(
        [sys.executable, "-m", "tests.module.call_graph"],
        cwd=ROOT,
        capture_output=True,
        text=True,
        check=True,
        timeout=600,
    )
    return json.loads(done.stdout)


def spellings(qualname):
    """The names a test may write for "Class.stored": the stored name, the
    declared one and the declared one without its underscores."""
    cls_name, stored = qualname.split(".", 1)
    declared = stored.removeprefix(f"_{cls_name}") if stored.startswith(f"_{cls_name}__") else stored
    return {stored, declared, declared.lstrip("_")}


def texts(node):
    return {n.value for n in ast.walk(node) if isinstance(n, ast.Constant) and isinstance(n.value, str)}


def redefined(tree):
    """The names a file redefines: in the body of a class with a base, by an
    assignment to an attribute (or to an item of one), by setattr or delattr
    (of a literal name, or of any text of the function that computes it), by
    setitem on an attribute, and the keys of its dictionaries when it makes
    classes with type()."""
    names = set()
    makes_classes = any(
        isinstance(n, ast.Call) and getattr(n.func, "id", None) == "type" and len(n.args) == 3 for n in ast.walk(tree)
    )
    for node in ast.walk(tree):
        if isinstance(node, ast.ClassDef) and node.bases:
            for item in node.body:
                if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)):
                    names.add(item.name)
                elif isinstance(item, (ast.Assign, ast.AnnAssign)):
                    targets = item.targets if isinstance(item, ast.Assign) else [item.target]
                    names.update(t.id for t in targets if isinstance(t, ast.Name))
        elif isinstance(node, ast.Attribute) and isinstance(node.ctx, (ast.Store, ast.Del)):
            names.add(node.attr)
        elif isinstance(node, ast.Subscript) and isinstance(node.ctx, (ast.Store, ast.Del)):
            if isinstance(node.value, ast.Attribute):
                names.add(node.value.attr)
        elif isinstance(node, ast.Dict) and makes_classes:
            names.update(k.value for k in node.keys if isinstance(k, ast.Constant) and isinstance(k.value, str))
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.Module)):
            for call in ast.walk(node):
                if not isinstance(call, ast.Call):
                    continue
                name = getattr(call.func, "id", None) or getattr(call.func, "attr", None)
                if name in ("setattr", "delattr") and len(call.args) >= 2:
                    target = call.args[1]
                    if isinstance(target, ast.Constant) and isinstance(target.value, str):
                        names.add(target.value)
                    elif not isinstance(node, ast.Module):
                        names.update(texts(node))
                elif name in ("setitem", "delitem") and call.args and isinstance(call.args[0], ast.Attribute):
                    names.add(call.args[0].attr)
    return names


def called(tree):
    """The names a file reads as attributes or writes as texts (getattr)."""
    attributes = {n.attr for n in ast.walk(tree) if isinstance(n, ast.Attribute) and isinstance(n.ctx, ast.Load)}
    return attributes | texts(tree)


def imported(tree, path):
    """The files of the test tree that a file imports from."""
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom) and node.module:
            if node.level:
                base = path.parents[node.level - 1]
            elif node.module.startswith("tests."):
                base = ROOT
            else:
                continue
            module = base.joinpath(*node.module.split(".")).with_suffix(".py")
            if module.is_file():
                yield module


@functools.cache
def subclass_tests():
    """{test file: (names it calls, names it or its helpers redefine)}."""
    trees = {path: ast.parse(path.read_text(encoding="utf-8")) for path in sorted((ROOT / "tests").rglob("*.py"))}
    own = {path: redefined(tree) for path, tree in trees.items()}
    return {
        path.relative_to(ROOT): (
            called(tree),
            own[path].union(*(own.get(m, set()) for m in imported(tree, path))),
        )
        for path, tree in trees.items()
        if path.name.startswith("test_") and path.name != pathlib.Path(__file__).name
    }


def exercised_by_a_test(caller, reads):
    """Whether a test file calls `caller` and redefines one of `reads`."""
    return any(
        spellings(caller) & calls and any(spellings(r) & redefinitions for r in reads)
        for calls, redefinitions in subclass_tests().values()
    )


def callers(qualname):
    return [caller for caller, reads in call_graph().items() if qualname in reads]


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
    "the stub src/models/orbisk.pyi (.venv/bin/python scripts/gen_stub.py)": (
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
    "HELP of tests/mapgrid/test_mapgrid_help.py (its :param lines)": (
        lambda c, s, d: c == "MapGrid",
        lambda c, s, d: s in MAPGRID_HELP,
    ),
    "CALLS of tests/astronomy/test_help.py (the worked example its help text gives)": (
        lambda c, s, d: c == "Astronomy" and "        # 示例：" in help_text(c, s),
        lambda c, s, d: d in WORKED_EXAMPLES,
    ),
    **{
        f"CALLS of fuzz/fuzz_{harness}.py (its call in the harness)": (
            lambda c, s, d, cls_name=cls_name, chooses=chooses: c == cls_name and chooses(s),
            lambda c, s, d, calls=calls: s in calls,
        )
        for harness, (cls_name, chooses) in FUZZ_CHOICES.HARNESSES.items()
        if (calls := harness_calls(harness)) is not None
    },
    "a test calling it where what it calls or reads is redefined (as tests/astronomy/test_subclass.py)": (
        lambda c, s, d: bool(call_graph().get(f"{c}.{s}")),
        lambda c, s, d: exercised_by_a_test(f"{c}.{s}", call_graph().get(f"{c}.{s}", [])),
    ),
    "a test redefining it and calling an operation that calls it (as tests/projection/test_zones.py)": (
        lambda c, s, d: bool(callers(f"{c}.{s}")),
        lambda c, s, d: any(exercised_by_a_test(caller, [f"{c}.{s}"]) for caller in callers(f"{c}.{s}")),
    ),
}


@pytest.mark.parametrize("place", list(PLACES))
def test_every_operation_stands_in(place):
    belongs, stands = PLACES[place]
    missing = [f"{c}.{d}" for c, s, d in operations() if belongs(c, s, d) and not stands(c, s, d)]
    assert not missing, f"missing from {place}: {', '.join(missing)}"


def test_the_places_see_a_missing_operation():
    # Each place holds operations of some class, and reports one it has
    # never heard of.
    for place, (belongs, stands) in PLACES.items():
        classes = {c for c, s, d in operations() if belongs(c, s, d)}
        assert classes, place
        for c in classes:
            assert not stands(c, "newOperation", "newOperation"), place


def test_the_call_graph_sees_calls_and_reads():
    graph = call_graph()
    assert "MapGrid._MapGrid__corner1000000" in graph["MapGrid.parse"]
    assert "Projection.datum" in graph["Topology.area"]  # another class's datum, through the module's class
    assert "Astronomy._rad" in graph["Astronomy.geostationarySatellite"]
    assert "Geometry.loads" in graph["Topology.build"]  # inherited
    assert not graph.get("Projection.angle")


def test_every_class_has_its_readme_bullet():
    assert set(readme_bullets()) >= set(orbisk.__all__)
