"""The digests by which the module knows the engine's functions
(geometry/engine_own.hpp) are those of the shapely installed, worked out the
way scripts/engine_digests.py works them out: the module's C++ paths stand
in for these very functions."""

import importlib.util
import pathlib
import re
import subprocess
import sys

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


# A replacement whose defaults nest a tuple as deep as memory allows is not
# the engine's function: it is used, and working its digest out takes no
# stack deeper than a function's constants nest.
DEEP_DEFAULT = """
import shapely, threading
from models.orbisk import Geometry

deep = ()
for _ in range(100_000):
    deep = (deep,)
used = []

def is_empty(geometry, _unused=deep, **kwargs):
    used.append(1)
    return False

shapely.is_empty = is_empty
out = []
threading.stack_size(256 * 1024)
t = threading.Thread(target=lambda: out.append(Geometry.toShapely({"type": "Point", "coordinates": [1, 2]}).wkt))
t.start()
t.join()
print(out, bool(used))
"""


def test_a_replacement_with_a_deep_default_is_used_without_running_the_stack_out():
    run = subprocess.run([sys.executable, "-c", DEEP_DEFAULT], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.strip() == "['POINT (1 2)'] True"
