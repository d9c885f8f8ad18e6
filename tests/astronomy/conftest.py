import pytest

from models import orbisk


@pytest.fixture
def A():
    return orbisk.Astronomy
