"""Topology.build picks the longest line by the built-in max, looked up in the
builtins at each call as the interpreter looks it up: a rebound max is
called, and what it hands back is indexed as the interpreter indexes it."""

import builtins

import pytest

from models.orbisk import Topology

LINES = {"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]], [[0, 0], [3, 3]]]}


@pytest.mark.parametrize(
    ("pair", "outcome"),
    [(list, {"x": 1.5, "y": 1.5}), (lambda p: 7, TypeError), (lambda p: p[:1], IndexError)],
)
def test_a_rebound_max_gives_what_indexing_its_result_gives(monkeypatch, pair, outcome):
    real = builtins.max

    def rebound(*args, **kwargs):
        found = real(*args, **kwargs)
        return pair(found) if isinstance(found, tuple) else found

    monkeypatch.setattr(builtins, "max", rebound)
    if isinstance(outcome, dict):
        assert Topology.build(LINES)["centroid"] == outcome
    else:
        with pytest.raises(outcome):
            Topology.build(LINES)
