"""What the README tells a user, held against the running module: the
in-place changes it describes and the numbers it quotes; and the accuracy
tables of docs/accuracy.md, which are what bench/accuracy_measurement.py,
bench/accuracy_astronomy.py and bench/accuracy_mapgrid.py print, and which
hold at the corners of their domains."""

import pathlib
import re
import subprocess
import sys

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


def parallels(*view):
    return [line["coordinates"][0][1] for line in MapGrid.grid(*view) if line["remarks"] == "latitude"]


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
    # The parallel on the north edge is missing, and there once the view
    # is widened as the README says.
    assert parallels(40, 36, 114, 120, 9)[-1] == 39.66666666666669
    assert "`MapGrid.grid(40, 36, 114, 120, 9)` has no parallel at 40. Widen such a view by 1e-9°" in README
    assert parallels(40 + 1e-9, 36, 114, 120, 9)[-1] == 40.00000000000003
    for text in ("1.1102230246251565e-16", "-2.962040335230398e-16", "39.66666666666669"):
        assert text in ACCURACY
