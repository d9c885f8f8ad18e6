"""ProjectionHelper instances pickle by their constructor's arguments: the
copy is constructed again from them, with a transformation object of its own."""

import copy
import os
import pickle
import subprocess
import sys
import textwrap

import cloudpickle
import pytest
from osgeo import osr

from models.orbisk import ProjectionHelper

GK99 = ProjectionHelper.definition(centralMeridian=99)
GEOMETRY = {
    "type": "GeometryCollection",
    "geometries": [
        {"type": "Point", "coordinates": [100.0, 36.0]},
        {"type": "LineString", "coordinates": [[98.919, 44.4074], [98.923, 44.4075]]},
    ],
}
OUT_OF_RANGE = {"type": "Point", "coordinates": [0.0, 95.0]}

CONSTRUCTIONS = [
    ((), {}),
    ((None, GK99), {}),
    ((4326, 3857), {}),
    ((GK99, 4326, 2000), {}),
    ((), {"targetProjection": GK99, "targetScale": 500}),
]


def state(h):
    """What a caller can see of an instance, and what it computes."""
    attributes = {k: v for k, v in vars(h).items() if k != "_ProjectionHelper__transformer"}
    transformer = h._ProjectionHelper__transformer
    return attributes, transformer is None, h.project(GEOMETRY)


def failures(h, n):
    """The messages of n failed transformations of one instance."""
    messages = []
    for _ in range(n):
        with pytest.raises(Exception) as e:
            h.project(OUT_OF_RANGE)
        messages.append(str(e.value))
    return messages


CHILD = textwrap.dedent(
    """
    import pickle, sys
    sys.path.insert(0, sys.argv[1])
    from test_helper_pickle import state
    instances = pickle.loads(sys.stdin.buffer.read())
    sys.stdout.buffer.write(pickle.dumps([state(h) for h in instances]))
    """
)


@pytest.mark.parametrize("dumps", [pickle.dumps, cloudpickle.dumps], ids=["pickle", "cloudpickle"])
def test_round_trip_in_a_fresh_process(dumps):
    instances = [ProjectionHelper(*args, **kwargs) for args, kwargs in CONSTRUCTIONS]
    out = subprocess.run(
        [sys.executable, "-c", CHILD, os.path.dirname(__file__)],
        input=dumps(instances),
        capture_output=True,
        check=True,
    )
    assert pickle.loads(out.stdout) == [state(h) for h in instances]


@pytest.mark.parametrize("args, kwargs", CONSTRUCTIONS)
def test_copies_are_constructed_again(args, kwargs):
    h = ProjectionHelper(*args, **kwargs)
    for c in (pickle.loads(pickle.dumps(h)), cloudpickle.loads(cloudpickle.dumps(h)), copy.copy(h), copy.deepcopy(h)):
        assert type(c) is ProjectionHelper and c is not h
        assert state(c) == state(h)
        ours, theirs = h._ProjectionHelper__transformer, c._ProjectionHelper__transformer
        assert (ours is None) == (theirs is None)
        if ours is not None:
            assert isinstance(theirs, osr.CoordinateTransformation) and theirs is not ours


def test_a_bound_project_ships_with_its_instance():
    h = ProjectionHelper(targetProjection=GK99)
    project = cloudpickle.loads(cloudpickle.dumps(h.project))
    assert project.__self__ is not h and project(GEOMETRY) == h.project(GEOMETRY)


def test_the_copy_counts_gdal_failures_from_nothing():
    # GDAL words a transformation object's errors by how many it has had;
    # the copy's object is new, so its first failure reads as a first one.
    h = ProjectionHelper(targetProjection=3857)
    fresh = failures(ProjectionHelper(targetProjection=3857), 1)
    worn = failures(h, 25)
    assert worn[-1] != worn[0]
    assert failures(pickle.loads(pickle.dumps(h)), 1) == fresh == worn[:1]


def test_pickled_by_the_last_successful_construction():
    h = ProjectionHelper(targetProjection=3857)
    h.__init__(targetProjection=GK99)
    assert state(pickle.loads(pickle.dumps(h))) == state(ProjectionHelper(targetProjection=GK99))


@pytest.mark.parametrize(
    "make",
    [
        lambda: ProjectionHelper.__new__(ProjectionHelper),
        lambda: ProjectionHelper(targetProjection=3857),
    ],
    ids=["never-constructed", "construction-failed"],
)
def test_an_incomplete_instance_is_refused(make):
    h = make()
    with pytest.raises(Exception):
        h.__init__(targetProjection="no such system")
    for dumps in (pickle.dumps, cloudpickle.dumps, copy.copy):
        with pytest.raises(TypeError, match=r"^cannot pickle 'ProjectionHelper' object: its construction did not"):
            dumps(h)


def test_help_text_says_what_the_copy_starts_with():
    lines = ProjectionHelper.__doc__.split("\n")
    assert lines[-3] == ""
    assert lines[-2].startswith("    注：实例可序列化（pickle、cloudpickle），序列化的是其构造参数")
    assert "GDAL对变换失败的计数从零开始" in lines[-2]
