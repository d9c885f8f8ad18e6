"""The module object: attributes, help text, namespace, imports and star-import."""

import datetime as _datetime
import heapq
import json
import os
import subprocess
import sys
import textwrap
import typing

import pytest

import models.orbisk as orbisk

CLASSES = ["Geometry", "Topology", "MapGrid", "Projection", "ProjectionHelper", "Astronomy"]

IMPORT_SYSTEM = {
    "__name__",
    "__doc__",
    "__file__",
    "__loader__",
    "__package__",
    "__spec__",
    "__builtins__",
    "__cached__",
}

NAMESPACE = [
    "__version__",
    "__author__",
    "__copyright__",
    "__all__",
    "collections",
    "json",
    "math",
    "re",
    "sys",
    "dataclass",
    "datetime",
    "heappop",
    "heappush",
    "Iterator",
    "Any",
    "pygml",
    "pytz",
    "shapely",
    "tz",
    "parser",
    "etree",
    "osr",
    "ogr",
    *CLASSES,
]


def test_attributes():
    assert orbisk.__version__ == "2025.2.6"
    assert type(orbisk.__all__) is list and orbisk.__all__ == CLASSES
    assert isinstance(orbisk.__author__, str) and orbisk.__author__
    assert isinstance(orbisk.__copyright__, str) and orbisk.__copyright__
    assert orbisk.__name__ == "models.orbisk"


def test_module_help_text():
    lines = [
        "参考椭球体基础软件包。主要包括：",
        "Geometry-几何要素类；",
        "Topology-几何要素拓扑类；",
        "MapGrid-国际标准比例尺图幅分幅网格与编号类；",
        "Projection-几何要素坐标投影变换类；",
        "ProjectionHelper-几何要素坐标投影助手类；",
        "Astronomy-天文寻星计算类",
    ]
    assert orbisk.__doc__ == "\n" + "".join(f"    {line}\n" for line in lines)


def test_namespace_holds_exactly_the_listed_names_in_order():
    own = [k for k in vars(orbisk) if k not in IMPORT_SYSTEM]
    assert own == NAMESPACE


def test_imported_names_are_the_real_objects():
    import collections
    import math
    import re
    import dataclasses
    import pygml
    import pytz
    import shapely
    from dateutil import parser, tz
    from lxml import etree
    from osgeo import ogr, osr

    expected = {
        "collections": collections,
        "json": json,
        "math": math,
        "re": re,
        "sys": sys,
        "dataclass": dataclasses.dataclass,
        "datetime": _datetime.datetime,
        "heappop": heapq.heappop,
        "heappush": heapq.heappush,
        "Iterator": typing.Iterator,
        "Any": typing.Any,
        "pygml": pygml,
        "pytz": pytz,
        "shapely": shapely,
        "tz": tz,
        "parser": parser,
        "etree": etree,
        "osr": osr,
        "ogr": ogr,
    }
    for name, obj in expected.items():
        assert getattr(orbisk, name) is obj, name
    assert isinstance(orbisk.datetime, type)  # the class, not the module


def test_star_import_binds_the_six_classes_only():
    ns = {}
    exec("from models.orbisk import *", ns)
    assert sorted(k for k in ns if k != "__builtins__") == sorted(CLASSES)


def test_no_module_level_function():
    for name in NAMESPACE:
        obj = getattr(orbisk, name)
        if callable(obj) and getattr(obj, "__module__", None) == "models.orbisk":
            assert isinstance(obj, type) and name in CLASSES, name


def test_classes_are_bound_in_order_with_their_bases():
    bases = {"Topology": (orbisk.Geometry,), "ProjectionHelper": (orbisk.Projection,)}
    for name in CLASSES:
        cls = getattr(orbisk, name)
        assert type(cls) is type
        assert cls.__module__ == "models.orbisk"
        assert cls.__name__ == cls.__qualname__ == name
        assert cls.__bases__ == bases.get(name, (object,))


HIDE = textwrap.dedent(
    """
    import sys, importlib.abc
    HIDDEN = set(sys.argv[1].split(","))
    class Hide(importlib.abc.MetaPathFinder):
        def find_spec(self, name, path=None, target=None):
            if name.split(".")[0] in HIDDEN:
                raise ModuleNotFoundError(f"No module named {name!r}", name=name)
    sys.meta_path.insert(0, Hide())
    try:
        import models.orbisk
    except ImportError as e:
        print(type(e).__name__, e.name)
    print("registered" if "models.orbisk" in sys.modules else "absent")
    print(",".join(m for m in ("pygml", "pytz", "shapely", "dateutil", "lxml") if m in sys.modules))
    """
)


@pytest.mark.parametrize(
    "hidden, first_missing, imported",
    [
        ("pygml,osgeo", "pygml", ""),
        ("osgeo", "osgeo", "pygml,pytz,shapely,dateutil,lxml"),
        ("pytz,osgeo", "pytz", None),
        ("dateutil", "dateutil", None),
    ],
)
def test_a_missing_package_fails_the_import_naming_the_first_in_order(hidden, first_missing, imported):
    out = subprocess.run(
        [sys.executable, "-c", HIDE, hidden], capture_output=True, text=True, cwd=os.path.dirname(__file__), check=True
    ).stdout.split("\n")
    assert out[0] == f"ModuleNotFoundError {first_missing}"
    assert out[1] == "absent"
    if imported is not None:
        assert out[2] == imported


EXPLAIN = textwrap.dedent(
    """
    import sys, importlib.abc
    HIDDEN = sys.argv[1]
    class Hide(importlib.abc.MetaPathFinder):
        def find_spec(self, name, path=None, target=None):
            if name == HIDDEN or name.startswith(HIDDEN + "."):
                raise ModuleNotFoundError(f"No module named {name!r}", name=name)
    sys.meta_path.insert(0, Hide())
    try:
        import models.orbisk
    except ImportError as e:
        print(type(e).__name__, e.name, type(e.__cause__).__name__)
        print(e)
    """
)


def test_missing_gdal_bindings_are_explained():
    # The bindings are the one dependency pip cannot bring along, so the
    # error says what is missing and where the README shows how to get it;
    # its type and name stay the interpreter's, for callers that catch them.
    out = subprocess.run(
        [sys.executable, "-c", EXPLAIN, "osgeo"], capture_output=True, text=True, cwd="/", check=True
    ).stdout.split("\n")
    assert out[0] == "ModuleNotFoundError osgeo ModuleNotFoundError"
    assert out[1] == (
        "models.orbisk needs GDAL's Python bindings (the package 'osgeo'), which are not installed: install the "
        "bindings of the system GDAL's own version as the README's section \"With pip, into an existing "
        'environment" shows (python -m pip install --no-build-isolation "gdal==$(gdal-config --version)")'
    )
    readme = open(os.path.join(os.path.dirname(__file__), "..", "..", "README.md"), encoding="utf-8").read()
    assert "\n### With pip, into an existing environment\n" in readme
    assert '--no-build-isolation "gdal==$(gdal-config --version)"' in readme


def test_other_missing_packages_keep_the_interpreters_message():
    out = subprocess.run(
        [sys.executable, "-c", EXPLAIN, "pytz"], capture_output=True, text=True, cwd="/", check=True
    ).stdout.split("\n")
    assert out[:2] == ["ModuleNotFoundError pytz NoneType", "No module named 'pytz'"]
