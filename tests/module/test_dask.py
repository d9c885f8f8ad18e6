"""Operations shipped to worker processes as Dask ships them: dask.bag on the
processes scheduler and on a distributed LocalCluster of two worker
processes, each giving exactly the serial results."""

import logging
import random

import dask
import dask.bag as db
import pytest
from distributed import Client, LocalCluster

from models.orbisk import Geometry, Projection, ProjectionHelper, Topology

rng = random.Random(20)


def square(x, y, size):
    return f"POLYGON (({x} {y}, {x + size} {y}, {x + size} {y + size}, {x} {y + size}, {x} {y}))"


POLYGONS = [
    square(round(rng.uniform(73, 134), 4), round(rng.uniform(18, 53), 4), round(rng.uniform(0.01, 2), 3))
    for _ in range(3000)
]
ANGLES = [rng.uniform(-180, 180) for _ in range(1500)] + [f"{rng.uniform(0, 90):.4f}" for _ in range(1500)]
GEOMETRIES = [Geometry.loads(p) for p in POLYGONS[:300]]
HELPER = ProjectionHelper(targetProjection=ProjectionHelper.definition(centralMeridian=105))

# Operation, inputs: a class-level operation, one inherited through a
# subclass, a static one and an instance's bound one.
JOBS = [
    (Geometry.loads, POLYGONS),
    (Topology.area, POLYGONS),
    (Topology.loads, POLYGONS[:500]),
    (Projection.angle, ANGLES),
    (HELPER.project, GEOMETRIES),
]


def mapped(scheduler):
    bags = [db.from_sequence(inputs, npartitions=4).map(op) for op, inputs in JOBS]
    return list(dask.compute(*bags, scheduler=scheduler))


@pytest.fixture(scope="module", autouse=True)
def classes_as_they_were():
    # Dask's tokenizer caches copyreg's `__slotnames__` in every class it
    # meets; the other tests read the classes' namespaces.
    import models.orbisk as orbisk

    classes = [getattr(orbisk, name) for name in orbisk.__all__]
    before = {cls: "__slotnames__" in vars(cls) for cls in classes}
    yield
    for cls, had in before.items():
        if not had and "__slotnames__" in vars(cls):
            delattr(cls, "__slotnames__")


@pytest.fixture(scope="module")
def serial():
    return [[op(x) for x in inputs] for op, inputs in JOBS]


def test_bag_on_the_processes_scheduler(serial):
    with dask.config.set(num_workers=2):
        assert mapped("processes") == serial


def test_bag_on_a_local_cluster_of_two_worker_processes(serial):
    with (
        LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None, silence_logs=logging.ERROR
        ) as cluster,
        Client(cluster) as client,
    ):
        assert mapped(client) == serial
