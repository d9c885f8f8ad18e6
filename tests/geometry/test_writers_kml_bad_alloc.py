"""A C++ allocation failure (std::bad_alloc) in fromKml's walk of a
MultiGeometry's members ends the call with MemoryError and leaves the
thread's recursion budget as the call found it: each level of nesting the
walk entered is left on the way out.  The failure comes from the failing
operator new (tests/module/failing_new.cpp), preloaded into a child process,
which fails each C++ allocation of the call in turn."""

import json

import pytest

from models.orbisk import Geometry

from ..module.failing_new import CXX, build, run_sweep


def C(text):
    return f"<coordinates>{text}</coordinates>"


POINT = f"<Point>{C('1,2')}</Point>"
LINE = f"<LineString>{C('0,0 1,1')}</LineString>"
POLYGON = f"<Polygon><outerBoundaryIs><LinearRing>{C('0,0 1,0 1,1 0,0')}</LinearRing></outerBoundaryIs></Polygon>"

# Members one, two and three levels down, each group growing at each level.
NESTED = [
    f"<MultiGeometry><MultiGeometry>{POINT * 5}</MultiGeometry></MultiGeometry>",
    f"<MultiGeometry>{POINT}<MultiGeometry>{LINE * 2}<MultiGeometry>{POINT * 3}{POLYGON * 2}</MultiGeometry>"
    f"{LINE}</MultiGeometry>{POLYGON}</MultiGeometry>",
]


@pytest.fixture(scope="module")
def failing_new(tmp_path_factory):
    if CXX is None:
        pytest.skip("no C++ compiler to build the failing operator new")
    return build(tmp_path_factory.mktemp("failing_new"))


@pytest.mark.parametrize("text", NESTED)
def test_a_failed_cxx_allocation_leaves_every_level_the_walk_entered(failing_new, text):
    pytest.importorskip("_testinternalcapi")
    script = f"from models.orbisk import Geometry\nsweep(lambda: Geometry.fromKml({text!r}))\n"
    swept = [json.loads(line) for line in run_sweep(failing_new, script).splitlines()]
    if not swept:
        pytest.skip("the C++ runtime's operator new stands in front of the failing one (a sanitizer's)")
    read = repr(Geometry.fromKml(text))
    assert {got for got, _ in swept} <= {"MemoryError", read}
    assert "MemoryError" in [got for got, _ in swept]
    assert [taken for _, taken in swept] == [0] * len(swept)
