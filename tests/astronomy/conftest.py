"""The class the astronomy tests call, as the fixture `A`."""

import pytest

from models import orbisk


@pytest.fixture
def A():
    return orbisk.Astronomy
