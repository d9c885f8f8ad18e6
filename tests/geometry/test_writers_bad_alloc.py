"""A C++ allocation failure (std::bad_alloc) inside the readers' and
writers' walks of nested members ends the call with MemoryError and leaves
the thread's recursion budget as the call found it: each level of nesting a
walk entered is left on the way out.  The failure comes from the failing
operator new (tests/module/failing_new.cpp), preloaded into a child process,
which fails each C++ allocation of the call in turn."""

import json

import pytest
from lxml import etree

from models.orbisk import Geometry

from ..module.failing_new import CXX, build, run_sweep


def C(text):
    return f"<coordinates>{text}</coordinates>"


POINT = f"<Point>{C('1,2')}</Point>"
LINE = f"<LineString>{C('0,0 1,1')}</LineString>"
POLYGON = f"<Polygon><outerBoundaryIs><LinearRing>{C('0,0 1,0 1,1 0,0')}</LinearRing></outerBoundaryIs></Polygon>"
GML = 'xmlns:gml="http://www.opengis.net/gml/3.2"'
SQUARE = "<gml:exterior><gml:LinearRing><gml:posList>0 0 1 0 1 1 0 0</gml:posList></gml:LinearRing></gml:exterior>"
# Empty polygons among a MultiSurface's members are read apart, in lists the
# reader grows as it goes.
SURFACES = "".join(
    f"<gml:surfaceMember><gml:Polygon>{ring}</gml:Polygon></gml:surfaceMember>" for ring in ("", SQUARE, "", "")
)
MEMBERS = [{"type": "Point", "coordinates": [1, 2]}, {"type": "GeometryCollection", "geometries": []}]

# Each call, as the child and this process evaluate it: members one to
# three levels down, each group growing at each level.
CALLS = {
    "fromKml, two levels": repr(f"<MultiGeometry><MultiGeometry>{POINT * 5}</MultiGeometry></MultiGeometry>"),
    "fromKml, three levels": repr(
        f"<MultiGeometry>{POINT}<MultiGeometry>{LINE * 2}<MultiGeometry>{POINT * 3}{POLYGON * 2}</MultiGeometry>"
        f"{LINE}</MultiGeometry>{POLYGON}</MultiGeometry>"
    ),
    "fromGml, surfaces in a member": repr(
        f"<gml:MultiGeometry {GML}><gml:geometryMember><gml:MultiSurface>{SURFACES}</gml:MultiSurface>"
        "</gml:geometryMember></gml:MultiGeometry>"
    ),
    "toGml, collections in a collection": repr(
        {
            "type": "GeometryCollection",
            "geometries": [{"type": "GeometryCollection", "geometries": MEMBERS}, *MEMBERS],
            "crs": {"type": "name", "properties": {"name": "EPSG:3857"}},
        }
    ),
}


def expression(name):
    operation = name.split(",")[0]
    call = f"Geometry.{operation}({CALLS[name]})"
    return f"etree.tostring({call})" if operation.startswith("to") else call


@pytest.fixture(scope="module")
def failing_new(tmp_path_factory):
    if CXX is None:
        pytest.skip("no C++ compiler to build the failing operator new")
    return build(tmp_path_factory.mktemp("failing_new"))


@pytest.mark.parametrize("name", CALLS)
def test_a_failed_cxx_allocation_leaves_every_level_the_walk_entered(failing_new, name):
    pytest.importorskip("_testinternalcapi")
    script = f"from lxml import etree\nfrom models.orbisk import Geometry\nsweep(lambda: {expression(name)})\n"
    swept = [json.loads(line) for line in run_sweep(failing_new, script).splitlines()]
    if not swept:
        pytest.skip("the C++ runtime's operator new stands in front of the failing one (a sanitizer's)")
    read = repr(eval(expression(name), {"Geometry": Geometry, "etree": etree}))
    assert {got for got, _ in swept} <= {"MemoryError", read}
    assert "MemoryError" in [got for got, _ in swept]
    assert [taken for _, taken in swept] == [0] * len(swept)
