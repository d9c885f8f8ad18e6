"""ProjectionHelper's screen of spatial-reference texts against the readers
that consume them, watched by the file-open recorder (fuzz/run.sh preloads
tests/projection/open_recorder.c into this process).

Each text goes to the constructor as a source, a target or both; every text
that the screen lets through (the constructor returns, or raises GDAL's own
error and not the screen's refusal) is then made into transformations to
and from projected systems (Web Mercator, EPSG:3857, and a Gauss-Kruger
definition), through the constructor and through plain GDAL as the caller
wrote it (SetFromUserInput, then transformations with EPSG:4326, 3857 and
the Gauss-Kruger system on either side), and one point goes through the
constructor's instance.  Readers read a definition a second time only when
a transformation is made, and only one that is not the identity does all
of it (GDAL looks the system's identifier up again, PROJ instantiates the
PROJ strings the definition carries), hence the projected systems on both
sides.  Besides the common policy, a finding is any opening outside the
allow-list of tests/projection/open_recorder.py (a file outside PROJ's and
GDAL's data folders, opened or only tried; any FIFO, device, socket or
directory), any connection to an internet address and any name look-up, by
the screen, by GDAL or by PROJ.  FIFOs, devices, connections and look-ups
are refused by the recorder after it logs them, so that one is a finding
and not a hang."""

import os
import sys
from pathlib import Path

from common import Finding, attempt, main, orbisk, split, text

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from osgeo import osr  # noqa: E402

from tests.projection.open_recorder import InProcess, database_grids, outside  # noqa: E402

H = orbisk.ProjectionHelper
GK = H.definition("GaussKruger", centralMeridian=117)
RECORDER = InProcess()
RECORDER.refuse_special(1)
CWD = os.getcwd()
REFUSAL = "Invalid ["
FORMS = ["source", "target", "source and target", "source, Gauss-Kruger target"]


def passed_screen(error):
    """The screen let the text through: the constructor returned, or GDAL raised."""
    return error is None or not (type(error) is Exception and str(error).startswith(REFUSAL))


def construct(*args):
    """(instance or None, exception or None)."""
    try:
        return H(*args), None
    except SystemError as e:
        raise Finding(f"SystemError from ProjectionHelper: {e!r}") from e
    except Exception as e:
        return None, e


def reference(value):
    srs = osr.SpatialReference()
    if isinstance(value, int):
        srs.ImportFromEPSG(value)
    else:
        srs.SetFromUserInput(value)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return srs


OTHERS = (4326, 3857, GK)


def plain_gdal(t):
    """The caller's text as GDAL reads it without the screen, made into
    transformations with each of the other systems, either way round."""
    srs = reference(t)
    for other in OTHERS:
        o = reference(other)
        attempt(osr.CoordinateTransformation, srs, o)
        attempt(osr.CoordinateTransformation, o, srs)


def test_one(data):
    opts, doc = split(data)
    t = text(doc)
    args = [(t,), (None, t), (t, t), (t, GK)][opts & 3]
    RECORDER.take()
    helper, error = construct(*args)
    if passed_screen(error):
        attempt(plain_gdal, t)
        if helper is not None:
            attempt(helper.project, {"type": "Point", "coordinates": [116.4, 39.9]})
        for other in OTHERS[1:]:
            construct(t, other)
            construct(other, t)
    bad = outside(RECORDER.take(), CWD)
    if bad:
        raise Finding(f"opened outside the allow-list, {t[:300]!r} as {FORMS[opts & 3]}: {bad[:8]}")


if __name__ == "__main__":
    database_grids()  # read before the first input, outside any input's record
    construct("IGNF:LAMB93", GK)  # likewise PROJ's database and list of authorities
    RECORDER.take()
    main(test_one)
