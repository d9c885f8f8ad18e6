"""The digests by which the module knows the engine's functions
(geometry/engine_own.hpp) are those of the shapely installed, worked out the
way scripts/engine_digests.py works them out: the module's C++ paths stand
in for these very functions."""

import importlib.util
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]


def script():
    spec = importlib.util.spec_from_file_location("engine_digests", ROOT / "scripts" / "engine_digests.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def rows_in_source():
    text = (ROOT / "src" / "models" / "orbisk" / "geometry" / "engine_own.hpp").read_text(encoding="utf-8")
    return [
        (name, path, int(value, 16))
        for name, path, value in re.findall(r'X\((\w+), "([^"]+)", 0x([0-9A-F]+)ull\)', text)
    ]


def test_the_digests_are_the_installed_engines():
    assert rows_in_source() == script().rows()


def test_a_digest_follows_the_code_and_defaults_not_the_help_text():
    digests = script()

    def one(a, b=1):
        """Help."""
        return a + b

    def other_help(a, b=1):
        """Other help."""
        return a + b

    def other_default(a, b=2):
        """Help."""
        return a + b

    def other_code(a, b=1):
        """Help."""
        return a - b

    d = digests.digest
    assert d(one) == d(other_help)
    assert d(one) != d(other_default) and d(one) != d(other_code)
