"""A curve (a circular string, compound curve, curve polygon, multicurve or
multisurface), empty or not, of any dimension, at any depth of a collection,
in hexadecimal WKB of either flavour and byte order or in an engine geometry,
is refused by loads and fromShapely as the engine refuses a circular string
that holds vertices: the engine's GeoJSON writer writes the others as an
object of no type, which would stand as a member made up, beside members
whose NaN and infinities its JSON turned into None."""

import pytest
import shapely

from models.orbisk import Geometry

from .writers_helpers import run_python

pytestmark = pytest.mark.filterwarnings("ignore:invalid value encountered:RuntimeWarning")


def outcome(call):
    try:
        return repr(call())
    except Exception as e:  # noqa: BLE001 - the refusal itself is compared
        return f"{type(e).__module__}.{type(e).__name__}: {e}"


# The engine's own refusal of a curve that holds vertices.
REFUSED = outcome(lambda: shapely.to_geojson(shapely.from_wkt("GEOMETRYCOLLECTION (CIRCULARSTRING (0 0, 1 1, 2 0))")))


def curves(tag, extra):
    def p(x, y):
        return " ".join([str(x), str(y)] + ["7"] * extra)

    ring = f"({p(0, 0)}, {p(1, 0)}, {p(1, 1)}, {p(0, 0)})"
    return [
        f"CIRCULARSTRING{tag} EMPTY",
        f"CIRCULARSTRING{tag} ({p(0, 0)}, {p(1, 1)}, {p(2, 0)})",
        f"COMPOUNDCURVE{tag} EMPTY",
        f"COMPOUNDCURVE{tag} (({p(0, 0)}, {p(1, 1)}), CIRCULARSTRING{tag} ({p(1, 1)}, {p(2, 0)}, {p(3, 1)}))",
        f"CURVEPOLYGON{tag} EMPTY",
        f"CURVEPOLYGON{tag} ({ring})",
        f"MULTICURVE{tag} EMPTY",
        f"MULTICURVE{tag} (({p(0, 0)}, {p(1, 1)}))",
        f"MULTISURFACE{tag} EMPTY",
        f"MULTISURFACE{tag} (({ring}))",
    ]


CURVES = [c for tag, extra in [("", 0), (" Z", 1), (" M", 1), (" ZM", 2)] for c in curves(tag, extra)]
HOLDERS = [
    "GEOMETRYCOLLECTION ({})",
    "GEOMETRYCOLLECTION (POINT (1 2), {})",
    "GEOMETRYCOLLECTION (POINT (1 2), GEOMETRYCOLLECTION (LINESTRING (0 0, 1 1), {}), POINT (3 4))",
]


def engine_geometries():
    return [shapely.from_wkt(holder.format(curve)) for holder in HOLDERS for curve in CURVES]


def wkb_forms(g):
    """The geometry's hexadecimal WKB: ISO and extended, both byte orders,
    every dimension it holds, and with an SRID."""
    with_srid = shapely.set_srid(g, 4326)
    return [
        *(
            shapely.to_wkb(g, hex=True, flavor=f, byte_order=o, output_dimension=4)
            for f in ("iso", "extended")
            for o in (0, 1)
        ),
        shapely.to_wkb(with_srid, hex=True, include_srid=True, output_dimension=4),
    ]


def test_the_issues_collection_is_refused_and_its_point_alone_keeps_its_infinity():
    point_and_curve = "0107000000020000000101000000000000000000f07f0000000000000040010900000000000000"
    assert outcome(lambda: Geometry.loads(point_and_curve)) == REFUSED
    point = "0107000000010000000101000000000000000000f07f0000000000000040"
    assert Geometry.loads(point) == {
        "type": "GeometryCollection",
        "geometries": [{"type": "Point", "coordinates": [float("inf"), 2.0]}],
    }


def test_a_curve_anywhere_in_wkb_is_refused_as_the_engine_refuses_a_circular_string():
    for g in engine_geometries():
        for text in wkb_forms(g):
            assert outcome(lambda: Geometry.loads(text)) == REFUSED, (shapely.to_wkt(g), text)
            assert outcome(lambda: Geometry.loads(text.lower(), 2)) == REFUSED, text


def engine_outcomes():
    return [outcome(lambda: read(g)) for g in engine_geometries() for read in (Geometry.fromShapely, Geometry.loads)]


def test_a_curve_anywhere_in_an_engine_geometry_is_refused_as_the_engine_refuses_a_circular_string():
    assert engine_outcomes() == [REFUSED] * (2 * len(HOLDERS) * len(CURVES))


def test_without_the_bridge_to_the_engine_library_a_curve_is_refused_alike():
    off = run_python(
        "import shapely.lib, warnings\n"
        "del shapely.lib._C_API\n"
        "warnings.simplefilter('ignore', RuntimeWarning)\n"
        "from tests.geometry.test_loads_curves import engine_outcomes\n"
        "print(repr(engine_outcomes()))\n"
    )
    assert off.strip() == repr(engine_outcomes())


def test_a_curve_alone_in_wkb_is_refused_as_the_engine_refuses_it():
    for curve in CURVES:
        text = shapely.to_wkb(shapely.from_wkt(f"GEOMETRYCOLLECTION ({curve})"), hex=True, output_dimension=4)
        alone = text[18:]  # the member's own WKB, after the collection's header and count
        engine = outcome(lambda: shapely.from_wkb(alone))
        assert "Nonlinear geometry types" in engine, engine
        assert outcome(lambda: Geometry.loads(alone)) == engine, curve


# The engine's operations crash on some curves in a collection (relate) and
# answer for others as if they were lines: Topology refuses every one as
# loads does, behind an empty part or inside an empty collection too.
ENGINE_OPERATIONS = """
import shapely, sys, warnings
if sys.argv[1] == "off":
    import shapely.lib
    del shapely.lib._C_API
warnings.simplefilter("ignore", RuntimeWarning)
from models.orbisk import Topology
from tests.geometry.test_loads_curves import CURVES, outcome

holders = [
    "GEOMETRYCOLLECTION (POINT (1 1), {})",
    "GEOMETRYCOLLECTION (POINT EMPTY, {}, POINT (1 1))",
    "GEOMETRYCOLLECTION (POINT (1 1), GEOMETRYCOLLECTION (POINT EMPTY, {}))",
]
p = shapely.Point(1, 1)
calls = [
    lambda g: Topology.relate(g, p),
    lambda g: Topology.contains(g, p),
    lambda g: Topology.intersection(p, g),
    lambda g: Topology.buffer(g, 1.0),
    lambda g: Topology.simplify(g, 0.0),
    lambda g: Topology.equals(g, p),
    lambda g: Topology.equal(g, g),
    lambda g: Topology.distanceOnLine(g, [1.0, 1.0]),
]
print(sorted({outcome(lambda: call(shapely.from_wkt(h.format(c)))) for h in holders for c in CURVES for call in calls}))
"""


@pytest.mark.parametrize("bridge", ["on", "off"])
def test_the_engine_operations_refuse_a_curve_anywhere(bridge):
    assert run_python(ENGINE_OPERATIONS, bridge).strip() == repr([REFUSED])
