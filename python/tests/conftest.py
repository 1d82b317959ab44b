import os
import secrets

import pytest

import velt


@pytest.fixture
def chip():
    """A simulated chip of the test's own, brought up with the 720p preset."""
    with velt.Chip.simulated() as c:
        c.up(preset="720p_VP3")
        yield c


@pytest.fixture
def kept_name():
    """A name for a kept chip, removed after the test."""
    name = f"pytest-{os.getpid()}-{secrets.token_hex(4)}"
    yield name
    velt.Chip.remove(name)
