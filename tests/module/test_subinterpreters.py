"""The module is made for the main interpreter only.

Its caches and kept objects are process-wide and hold the main interpreter's
objects, so an import in a subinterpreter is refused with ImportError: in an
isolated one (the interpreter refuses it) and in a legacy one (own GIL and the
extension check off, as mod_wsgi and other embedders make them; the module
refuses it itself).  Whatever a subinterpreter tried, before the main
interpreter imported the module or after, the main interpreter's module works
as before, once the subinterpreter is gone too."""

import pathlib
import subprocess
import sys
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

CHILD = textwrap.dedent(
    """
    import sys
    import _interpreters

    ATTEMPT = '''
    import os
    try:
        import models.orbisk
    except ImportError as e:
        os.write(1, f"refused {type(e).__name__}: {e}\\\\n".encode())
    else:
        os.write(1, b"imported\\\\n")
    '''

    def use():
        from models.orbisk import Astronomy, ProjectionHelper, Topology
        sun = Astronomy.sun(116.39, 39.9)  # now, through the clock and the local zone
        fixed = Astronomy.sun(116.39, 39.9, 50, 2024, 6, 21, 4, 0, 0)
        area = Topology.area("POLYGON ((116 39, 117 39, 117 40, 116 40, 116 39))")
        helper = ProjectionHelper(targetProjection=ProjectionHelper.definition(centralMeridian=117))
        point = helper.project({"type": "Point", "coordinates": [116.39, 39.9]})
        print("used", sun["Body"], fixed["TimeStamp"]["UTC"], round(area["area"]), point["type"], flush=True)

    def attempt(kind):
        interp = _interpreters.create(kind)
        try:
            failed = _interpreters.exec(interp, ATTEMPT)
        finally:
            _interpreters.destroy(interp)
        if failed is not None:
            print("failed", failed.formatted, flush=True)

    main_first = sys.argv[1] == "main-first"
    if main_first:
        use()
    for kind in sys.argv[2].split(","):
        attempt(kind)
    use()
    use()
    """
)

REFUSED = "refused ImportError: module models.orbisk does not support loading in subinterpreters"


@pytest.mark.parametrize("order", ["main-first", "subinterpreters-first"])
@pytest.mark.parametrize("kinds", ["legacy,legacy", "isolated", "legacy,isolated,legacy"])
def test_a_subinterpreter_is_refused_and_the_main_interpreter_keeps_working(order, kinds):
    out = subprocess.run(
        [sys.executable, "-c", CHILD, order, kinds], cwd=ROOT, capture_output=True, text=True, timeout=300
    )
    assert out.returncode == 0, out.stderr[-3000:]
    lines = out.stdout.splitlines()
    used = [line for line in lines if line.startswith("used ")]
    assert len(used) == (3 if order == "main-first" else 2), out.stdout
    assert len(set(used)) == 1 and used[0].startswith("used Sun 2024-06-21 04:00:00+00:00 "), used
    assert [line for line in lines if not line.startswith("used ")] == [REFUSED] * len(kinds.split(","))


REIMPORT = textwrap.dedent(
    """
    import importlib, sys
    import models.orbisk as first
    del sys.modules["models.orbisk"]
    import models.orbisk as again
    print(again is not first, vars(again).keys() == vars(first).keys())
    print(all(getattr(again, n) is getattr(first, n) for n in first.__all__))
    print(importlib.reload(again) is again and again.Astronomy is first.Astronomy)
    print(again.Topology.area("POLYGON ((116 39, 117 39, 117 40, 116 40, 116 39))")["type"])
    """
)


def test_an_import_after_the_module_was_removed_gives_the_same_classes():
    # The operations' caches and globals belong to the classes made first;
    # a second set beside them would answer from the first set's.
    out = subprocess.run([sys.executable, "-c", REIMPORT], cwd=ROOT, capture_output=True, text=True, timeout=300)
    assert out.returncode == 0, out.stderr[-3000:]
    assert out.stdout.split() == ["True", "True", "True", "True", "Polygon"]
