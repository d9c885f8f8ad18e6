"""Fixtures shared by the test folders."""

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
