"""ProjectionHelper.project holds its own reference to everything it uses
while Python code can run: code run by an attribute look-up may drop every
other owner of the object in hand."""

import subprocess
import sys

DROP_TWIN = r"""
import gc, weakref
from models.orbisk import ProjectionHelper

helper = ProjectionHelper(targetProjection=ProjectionHelper.definition(centralMeridian=99))
transformer = helper._ProjectionHelper__transformer
line = {"type": "LineString", "coordinates": [[99 + k * 1e-4, 30.0] for k in range(100)]}
expected = helper.project(line)
twin = weakref.ref(transformer.__dict__["_orbisk_batch_twin"])


class Dropper(str):
    # Compared with the name of every attribute looked up on the
    # transformation (the same hash): the first comparison drops both owners
    # of the batch's twin, its attribute and the module's table entry.
    armed = True

    def __eq__(self, other):
        if Dropper.armed:
            Dropper.armed = False
            twin = transformer.__dict__.pop("_orbisk_batch_twin")
            for owner in gc.get_referrers(twin):
                if isinstance(owner, dict):
                    for key in [key for key, value in owner.items() if value is twin]:
                        del owner[key]
            del twin
            gc.collect()
        return False

    __hash__ = str.__hash__


transformer.__dict__[Dropper("TransformPoint")] = None
assert helper.project(line) == expected
assert not Dropper.armed and twin() is None  # the call outlived every other owner of the twin
assert helper.project(line) == expected
"""


def test_project_keeps_the_twin_while_a_lookup_drops_its_owners():
    done = subprocess.run([sys.executable, "-c", DROP_TWIN], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-4000:]
