"""Fixtures shared by the projection tests."""

import os

import pytest


@pytest.fixture
def fifo(tmp_path):
    """A FIFO named like a grid file: a reader that opens it waits for a writer for ever."""
    path = tmp_path / "grid.gsb"
    os.mkfifo(path)
    return path
