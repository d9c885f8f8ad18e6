"""Fixtures shared by the test folders."""

import pygml
import pytest
from osgeo import ogr


@pytest.fixture(params=[False, True], ids=["OGR errors as codes", "OGR errors as exceptions"])
def ogr_mode(request):
    """Each of OGR's error modes in turn, true for exceptions.  The mode is
    the process's (each pytest-xdist worker's): it is put back afterwards."""
    before = ogr.GetUseExceptions()
    (ogr.UseExceptions if request.param else ogr.DontUseExceptions)()
    yield request.param
    (ogr.UseExceptions if before else ogr.DontUseExceptions)()


@pytest.fixture
def package_reads(monkeypatch):
    """fromGml through the package's own reading: its parse, called through
    a function of another identity, for which the reader's own reading of
    the common elements stands aside."""
    parse = pygml.parse
    monkeypatch.setattr(pygml, "parse", lambda source: parse(source))
