"""What the README tells a user, held against the running module: the
in-place changes it describes and the numbers it quotes; and the accuracy
tables of docs/accuracy.md, which are what bench/accuracy_measurement.py,
bench/accuracy_astronomy.py and bench/accuracy_mapgrid.py print, and which
hold at the corners of their domains."""

import math
import pathlib
import re
import subprocess
import sys
import textwrap
from fractions import Fraction

import numpy
import pytest
from geographiclib.geodesic import Geodesic

from models.orbisk import Geometry, MapGrid, Projection, Topology

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = (ROOT / "README.md").read_text(encoding="utf-8")
ACCURACY = (ROOT / "docs" / "accuracy.md").read_text(encoding="utf-8")
OPEN_SQUARE = [[[116, 39], [117, 39], [117, 40], [116, 40]]]


@pytest.mark.parametrize("script", ["accuracy_measurement.py", "accuracy_astronomy.py", "accuracy_mapgrid.py"])
def test_accuracy_tables_are_what_the_scripts_print(script):
    out = subprocess.run(
        [sys.executable, str(ROOT / "bench" / script)],
        capture_output=True,
        text=True,
        check=True,
        timeout=120,
    ).stdout
    # every table and line the script prints stands in docs/accuracy.md as printed
    blocks = [block.strip() for block in out.split("\n\n")]
    assert blocks[0] and all(block in ACCURACY for block in blocks)


def stated(label, edges):
    """(area, perimeter) of a row of docs/accuracy.md's first table."""
    (row,) = [line for line in ACCURACY.splitlines() if line.startswith(f"| {label} | {edges} |")]
    return tuple(float(cell) for cell in row.split(" | ")[2:4])


def rectangle(west, south, east, north):
    return [[[west, south], [east, south], [east, north], [west, north], [west, south]]]


@pytest.mark.parametrize(
    "label, edges, ring",
    [
        # on the zone's west edge, on the equator: the plane's scale is at its largest there
        (
            "Gauss-Kruger plane of one zone, up to 3° from its meridian",
            "1° north-south, 0.001° to 6° east-west",
            rectangle(114.0, 0.0, 114.05, 1.0),
        ),
        (
            "Gauss-Kruger plane of one zone, up to 3° from its meridian",
            "1° north-south, 0.001° to 6° east-west",
            rectangle(119.999, -1.0, 119.9999999, 0.0),
        ),
        ("Gauss-Kruger plane of one zone, 2.8° from its meridian", "0.2°", rectangle(119.7, -0.1, 119.9, 0.1)),
        ("Gauss-Kruger plane of one zone, 2.8° from its meridian", "0.2°", rectangle(114.1, -80.0, 114.3, -79.8)),
        (
            "Gauss-Kruger plane of the mean meridian, across two zones",
            "up to 6° east-west, 0.001° to 1° north-south",
            rectangle(114.0, 0.0, 120.0, 0.001),
        ),
    ],
)
def test_accuracy_rows_hold_at_the_corners_of_their_domains(label, edges, ring):
    geodesic = Geodesic(Projection.datum[2000].a, Projection.datum[2000].f).Polygon()
    for lon, lat in ring[0][:-1]:
        geodesic.AddPoint(lat, lon)
    _, perimeter, area = geodesic.Compute(False, True)
    got = Topology.area(ring, crs=2000)
    errors = abs(got["area"] - abs(area)) / abs(area), abs(got["perimeter"] - perimeter) / perimeter
    assert all(error <= bound for error, bound in zip(errors, stated(label, edges))), errors


def test_build_measures_in_the_units_of_the_input_as_said():
    got = Topology.build([[[116, 39], [117, 39], [117, 40], [116, 40], [116, 39]]])
    assert (got["area"], got["perimeter"]) == (1.0, 4.0)
    assert "the\n  1° by 1° square has `area` 1.0 square degree and `perimeter` 4.0 degrees" in README
    assert "经纬度输入时面积为平方度、长度为度" in Topology.build.__doc__


def test_quoted_measurements():
    measured = Topology.area("POLYGON ((116 39, 117 39, 117 40, 116 40, 116 39))", crs=2000)
    assert list(measured) == ["area", "perimeter", "boundary", "type"]
    assert f"'area': {str(measured['area'])[:12]}..." in README
    assert f"'perimeter': {str(measured['perimeter'])[:9]}..." in README
    opened = Topology.length(OPEN_SQUARE)["length"]
    closed = Topology.length([OPEN_SQUARE[0] + [[116, 39]]])["length"]
    assert f"measures {round(opened):,} m, closed {round(closed):,} m" in README


def test_in_place_changes_as_described():
    square = [ring[:] for ring in OPEN_SQUARE]
    Topology.length(square)
    assert square == OPEN_SQUARE  # length closes nothing
    Topology.area(square)
    assert square[0][0] is square[0][-1] and len(square[0]) == 5  # area closes the ring
    line = [[1, 2], [1, 2], [3, 4]]
    Geometry.loads(line)
    assert line == [[1.0, 2.0], [3.0, 4.0]]  # loads drops the repeated vertex
    Geometry.swapXY(line)
    assert line == [[2.0, 1.0], [4.0, 3.0]]  # swapXY swaps a plain list too


@pytest.mark.parametrize(
    "call",
    [
        lambda x: Projection.gaussKruger(longitude=x, latitude=39.9),
        lambda x: Topology.similarity("POINT (1 1)", "POINT (1 2)", densify=x),
        lambda x: Topology.unions(["POINT (1 1)"], gridSize=x),
        lambda x: Geometry.toSvg("POINT (1 1)", opacity=x),
    ],
)
def test_numpy_scalars_where_a_float_is_taken_exactly(call):
    with pytest.raises(TypeError, match=r"expected float, got numpy\.float64"):
        call(numpy.float64(0.5))
    call(float(numpy.float64(0.5)))


def test_install_section_runs_without_sudo_and_from_the_project_root():
    section = README[README.index("### With pip, into an existing environment") :]
    commands = re.findall(r"```sh\n(.*?)```", section, re.S)
    assert commands and not any("sudo " in block for block in commands)
    assert "python3.13-dev" not in commands[0] and "pyproject.toml" in section
    # a fresh machine has no package lists: the first install comes after an update
    lines = [line for block in commands for line in block.splitlines()]
    first_install = next(i for i, line in enumerate(lines) if line.startswith("apt-get install"))
    assert "apt-get update" in lines[:first_install]
    assert "A fresh machine has no package lists either" in README_TEXT
    # nor has it make, which the set-up route starts with
    assert "(a fresh image has no `make`: install it first with `apt-get update && apt-get install make`)" in (
        README_TEXT
    )


def python_blocks():
    """The README's Python blocks as a user copies them (one in a list item
    without its indent)."""
    return [textwrap.dedent(body) for _, body in re.findall(r"^( *)```python\n(.*?)^\1```", README, re.M | re.S)]


@pytest.mark.parametrize("index", range(3))
def test_each_python_block_runs_in_an_interpreter_of_its_own(index, tmp_path):
    # a process of its own, so that nothing this one imported (shapely.ops)
    # stands in for an import the block lacks
    blocks = python_blocks()
    assert len(blocks) == 3
    run = subprocess.run(
        [sys.executable, "-c", blocks[index]], cwd=tmp_path, capture_output=True, text=True, timeout=120
    )
    assert run.returncode == 0, run.stderr


def test_the_label_block_gives_what_it_says():
    (block,) = [b for b in python_blocks() if "polylabel" in b]
    scope, shown = {}, 0
    for line in block.splitlines():
        if "  # -> " in line:
            expression, said = line.split("  # -> ")
            assert repr(eval(expression, scope)) == said
            shown += 1
        else:
            exec(line, scope)
    assert shown == 2


def test_quoted_sheet_arithmetic():
    # A position on the edge at -4 lies outside the printed bounds of the
    # sheet its code names, the first row of SB30 (from -4 1/3 to -4).
    sheet = MapGrid.map(-6.0, -4.0, 100000)
    assert sheet["new"] == "SB30D001001"
    assert sheet["boundary"]["north"] == -4.000000000000001 < -4.0
    assert "`MapGrid.map(-6.0, -4.0, 100000)` gives `north`\n  -4.000000000000001" in README
    assert MapGrid.parse(sheet["new"])["boundary"] == sheet["boundary"]
    assert MapGrid.map(117.5, -0.3, 200000)["boundary"]["north"] == 1.1102230246251565e-16
    assert MapGrid.map(-0.001, 36.001, 500)["boundary"]["east"] == -2.962040335230398e-16
    for text in ("1.1102230246251565e-16", "-2.962040335230398e-16"):
        assert text in ACCURACY


# The README and docs/accuracy.md with their lines joined, for phrases that
# a line break can split.
README_TEXT = " ".join(README.split())
ACCURACY_TEXT = " ".join(ACCURACY.split())
# Sheets along each side of a 1:1,000,000 sheet at each zoom of MapGrid.grid.
SHEETS_AT_ZOOM = {5: 1, 6: 2, 7: 4, 8: 6, 9: 12, 10: 24, 11: 48, 12: 96, 13: 192, 14: 576, 15: 1152, 16: 2304}
WIDER = 1e-9


def sheets_at(zoom):
    return SHEETS_AT_ZOOM[min(max(zoom, 5), 16)]


def grid_lines(view, zoom):
    """The longitudes of the meridians and the latitudes of the parallels
    that MapGrid.grid gives for a view."""
    lines = list(MapGrid.grid(*view, zoom))
    meridians = [line["coordinates"][0][0] for line in lines if line["remarks"] == "longitude"]
    parallels = [line["coordinates"][0][1] for line in lines if line["remarks"] == "latitude"]
    return meridians, parallels


def edges_without_lines(view, lines):
    """The edges of a view, of north, south, west and east, with none of
    the lines (meridians, parallels) within WIDER of them."""
    meridians, parallels = lines
    got = zip(("north", "south", "west", "east"), view, (parallels, parallels, meridians, meridians))
    return [side for side, edge, near in got if not any(abs(line - edge) <= WIDER for line in near)]


def widened(view, sides="north south west east"):
    """A view widened by WIDER on the named sides, within the range
    MapGrid.grid takes."""
    north, south, west, east = view
    return (
        min(north + WIDER, 90.0) if "north" in sides else north,
        max(south - WIDER, -90.0) if "south" in sides else south,
        max(west - WIDER, -180.0) if "west" in sides else west,
        min(east + WIDER, 180.0) if "east" in sides else east,
    )


def sheet_lines(low, high, numerator, n):
    """The numbers k of the sheet lines k * numerator / n from low to high,
    an edge within WIDER of a sheet line taken for it."""

    def nearest(edge, rounded):
        k = round(edge * n / numerator)
        return k if abs(edge - k * numerator / n) <= WIDER else rounded(Fraction(edge) * n / numerator)

    return list(range(nearest(low, math.ceil), nearest(high, math.floor) + 1))


def test_quoted_grid_drift():
    # the north edge's parallel falls short of it, and is there once the
    # view is widened on every side
    assert grid_lines((40, 36, 114, 120), 9)[1][-1] == 39.66666666666669
    quoted = "`MapGrid.grid(40, 36, 114, 120, 9)` has no parallel at 40. Widen such a view by 1e-9° on all four sides"
    assert quoted in README_TEXT
    assert edges_without_lines((40, 36, 114, 120), grid_lines(widened((40, 36, 114, 120)), 9)) == []
    # its lines then end on the widened edges
    first = next(MapGrid.grid(*widened((40, 36, 114, 120)), 9))
    assert first["coordinates"] == [[114.0, 36 - 1e-9], [114.0, 40 + 1e-9]]
    assert "its lines then end on the widened edges" in ACCURACY_TEXT
    assert "39.66666666666669" in ACCURACY


@pytest.mark.parametrize("zoom", range(3, 18))
def test_grid_lines_drift_from_zoom_8_and_14_on(zoom):
    # Parallels up to zoom 7 and meridians up to zoom 13 are exact sheet
    # lines, so no edge line of theirs can go missing; from zoom 8 and 14
    # on, the sums of the steps are not, as the README says.
    assert "north or south from zoom 8, west or east from zoom 14" in README_TEXT
    n = sheets_at(zoom)
    meridians, parallels = grid_lines((90, -90, -180, 180), zoom)
    assert all(Fraction(x) * n / 6 == round(x * n / 6) for x in meridians) == (zoom <= 13)
    assert all(Fraction(y) * n / 4 == round(y * n / 4) for y in parallels) == (zoom <= 7)


@pytest.mark.parametrize(
    "view, zoom, side",
    [
        ((40, 36, 114, 120), 9, "north"),
        ((428 / 6, 52, 114, 115), 8, "north"),
        ((38, 224 / 6, 114, 115), 8, "south"),
        # the bounds MapGrid.map prints for J50D011001, the README's sheet
        ((36.66666666666667, 36.333333333333336, 114.0, 114.5), 9, "south"),
        ((36 + 4 / 576, 36, 114 + 6 / 576, 114 + 12 / 576), 14, "west"),
        ((40, 36, 114, 120), 14, "east"),
    ],
)
def test_grid_edges_without_lines_and_the_widening_that_brings_them(view, zoom, side):
    # each edge can lack its line; widening north and east does not bring
    # back a south or west one, widening all four sides brings back every
    # one and no sheet line beyond the edges
    assert edges_without_lines(view, grid_lines(view, zoom)) == [side]
    if side in ("south", "west"):
        assert side in edges_without_lines(view, grid_lines(widened(view, "north east"), zoom))
    meridians, parallels = grid_lines(widened(view), zoom)
    assert edges_without_lines(view, (meridians, parallels)) == []
    n = sheets_at(zoom)
    north, south, west, east = view
    assert [round(x * n / 6) for x in meridians] == sheet_lines(west, east, 6, n)
    assert [round(y * n / 4) for y in parallels] == sheet_lines(south, north, 4, n)


def test_quoted_north_and_east_widening_of_a_sheet():
    sheet = MapGrid.map(114.2, 36.5, 100000)
    b = sheet["boundary"]
    assert sheet["new"] == "J50D011001" and (b["north"], b["south"]) == (36.66666666666667, 36.333333333333336)
    meridians, parallels = grid_lines((b["north"] + 1e-9, b["south"], b["west"], b["east"] + 1e-9), 9)
    assert (meridians, parallels) == ([114.0, 114.5], [36.666666666666664])
    quoted = (
        '`b = MapGrid.map(114.2, 36.5, 100000)["boundary"]`, `MapGrid.grid(b["north"] + 1e-9, b["south"],'
        ' b["west"], b["east"] + 1e-9, 9)` has only the parallel 36.666666666666664'
    )
    assert quoted in README_TEXT
    # the first grid parallel, a multiple of the step, lies below the south edge
    step = 0.3333333333333333
    assert math.floor(b["south"] / step) == 109 and 109 * step == 36.33333333333333 < b["south"]
    assert "109 × 0.3333333333333333 = 36.33333333333333" in ACCURACY


@pytest.mark.parametrize(
    "side, value",
    [("north", 90.000000001), ("south", -90.000000001), ("west", -180.000000001), ("east", 180.000000001)],
)
def test_grid_refuses_a_view_widened_beyond_the_world(side, value):
    view = dict(north=40.0, south=39.0, west=179.0, east=180.0) | {side: value}
    with pytest.raises(Exception, match=rf"^\[{value}\] should be between .* in \[{side}\] parameter\.$"):
        list(MapGrid.grid(**view, zoom=15))
    assert "A side on 180° or 90° cannot be widened" in README_TEXT
    assert '(`east` 180.000000001 raises "[180.000000001] should be between [-180 ～ +180] in [east] parameter.")' in (
        ACCURACY_TEXT
    )


def with_world_edge_lines(view, zoom):
    """The lines of a view on sheet lines as the README has a user get
    them: the view widened on every side the range allows, and the line at
    180° or 90° added from the view's bounds where none lies within WIDER of
    that edge of the view."""
    north, south, west, east = wide = widened(view)
    lines = list(MapGrid.grid(*wide, zoom))
    scale = next(MapGrid.grid(*wide, zoom, summary=True))["scale"]
    edge_lines = [
        ("longitude", east == 180.0, [[180.0, south], [180.0, north]]),
        ("latitude", north == 90.0 and zoom >= 6, [[west, 90.0], [east, 90.0]]),
    ]
    for remarks, on_edge, coordinates in edge_lines:
        axis = 0 if remarks == "longitude" else 1
        edge = coordinates[0][axis]
        near = any(line["remarks"] == remarks and abs(line["coordinates"][0][axis] - edge) <= WIDER for line in lines)
        if on_edge and not near:
            lines.append({"remarks": remarks, "type": "LineString", "coordinates": coordinates, "scale": scale})
    return lines


@pytest.mark.parametrize("zoom", range(4, 18))
def test_grid_lines_on_minus_180_and_minus_90_are_always_there(zoom):
    # the first grid line is the edge itself, whatever the view's other
    # sides; -90 is a sheet line from zoom 6 on
    for view in ((90, -90, -180, 180), (-89, -90, -180, -180), (-90, -90, -180, 180)):
        meridians, parallels = grid_lines(view, zoom)
        assert meridians[0] == -180.0 and (parallels[0] == -90.0 if zoom >= 6 else -90.0 not in parallels)
    assert "the lines at -180° and -90° are always there" in README_TEXT


@pytest.mark.parametrize("zoom", range(4, 18))
def test_grid_lines_on_180_and_90_added_from_the_views_bounds(zoom):
    if zoom == 15:
        assert grid_lines((40, 39, 179, 180), zoom)[0][-1] == 179.99479166666848
    if zoom == 8:
        assert grid_lines((90, 88, 0, 1), zoom)[1][-1] == 89.33333333333334
    # with the line at 180 or 90 added where none lies within 1e-9 of it,
    # every view has each sheet line once and none beyond its edges
    n = sheets_at(zoom)
    for view in ((40, 39, 179, 180), (90, 88, 0, 1), (90, 88, 179, 180), (90, -90, -180, 180)):
        lines = with_world_edge_lines(view, zoom)
        meridians = [line["coordinates"][0][0] for line in lines if line["remarks"] == "longitude"]
        parallels = [line["coordinates"][0][1] for line in lines if line["remarks"] == "latitude"]
        north, south, west, east = view
        assert sorted(round(x * n / 6) for x in meridians) == sheet_lines(west, east, 6, n)
        assert sorted(round(y * n / 4) for y in parallels) == sheet_lines(south, north, 4, n)
    # the added line is the one the view of zero width on that edge gives;
    # 90 is a sheet line from zoom 6 on
    scale = next(MapGrid.grid(40, 39, 180, 180, zoom, summary=True))["scale"]
    meridian = {"remarks": "longitude", "type": "LineString", "coordinates": [[180.0, 39.0], [180.0, 40.0]]}
    assert [line for line in MapGrid.grid(40, 39, 180, 180, zoom) if line["remarks"] == "longitude"] == [
        meridian | {"scale": scale}
    ]
    assert [line["coordinates"] for line in MapGrid.grid(90, 90, 0, 1, zoom) if line["remarks"] == "latitude"] == (
        [[[0.0, 90.0], [1.0, 90.0]]] if zoom >= 6 else []
    )
    quoted = "where no line lies within 1e-9° of that edge, add it at the edge from the view's bounds"
    assert quoted in README_TEXT and "(90° and -90° are sheet lines from zoom 6 on)" in README_TEXT
    assert "`MapGrid.grid(40, 39, 179, 180, 15)` has no meridian at 180" in README_TEXT
    for text in ("179.99479166666848", "89.33333333333334", "`MapGrid.grid(north, south, 180, 180, zoom)`"):
        assert text in ACCURACY_TEXT
