"""Writes the type stub of models.orbisk (src/models/orbisk.pyi) from the
built module itself.

Every operation is an object made from its class-table row and carries the
row's signature (`__text_signature__`), annotations and defaults; the stub is
built from those, so it says exactly what the running module says.  The few
annotation texts of the tables that name something other than a type (the
module `shapely.geometry`) are translated into the type they stand for, and a
parameter whose default the annotation does not admit (`color: 'str' = None`)
is widened to admit it, so that a type checker accepts the calls the module
accepts.

Usage, with the built module importable:
    python scripts/gen_stub.py            # rewrites src/models/orbisk.pyi
    python scripts/gen_stub.py --check    # exit status 1 when the stub is stale
"""
import argparse
import dataclasses
import inspect
import pathlib
import sys

STUB = pathlib.Path(__file__).resolve().parent.parent / "src" / "models" / "orbisk.pyi"

# Annotation texts of the tables that are not types, and the type each means.
TYPE_OF_TEXT = {
    "shapely.geometry": "BaseGeometry",
    "shapely.geometry.point": "Point",
}

# Where the names the stub's annotations use come from.
IMPORTS = [
    "from collections.abc import Iterator",
    "from dataclasses import dataclass",
    "from datetime import datetime",
    "",
    "import shapely",
    "from lxml import etree",
    "from osgeo import ogr, osr",
    "from shapely.geometry import Point",
    "from shapely.geometry.base import BaseGeometry",
]

# Module prefix under which the stub names a class of these modules.
MODULE_ALIAS = {"osgeo.osr": "osr", "osgeo.ogr": "ogr", "lxml.etree": "etree"}

# Instances whose attributes the stub declares: the constructors' calls that
# between them give every attribute each type it takes.
SAMPLE_CALLS = {
    "ProjectionHelper": [((), {}), ((4326, 3857), {})],
}

# Names every class body has that are no part of the interface.
CLASS_MACHINERY = {"__module__", "__qualname__", "__doc__", "__dict__", "__weakref__", "__annotations__",
                   "__firstlineno__", "__static_attributes__"}

KINDS = {classmethod: "classmethod", staticmethod: "staticmethod"}


def split_union(text):
    """The members of a top-level `a | b` annotation text."""
    members, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch in "[(":
            depth += 1
        elif ch in "])":
            depth -= 1
        elif ch == "|" and depth == 0:
            members.append(text[start:i].strip())
            start = i + 1
    members.append(text[start:].strip())
    return members


def stub_annotation(text, default=inspect.Parameter.empty, namespace=None):
    """The stub's annotation for a table's annotation text; with a default,
    widened by the default's type where the annotation does not admit it."""
    members = [TYPE_OF_TEXT.get(m, m) for m in split_union(text)]
    if default is not inspect.Parameter.empty:
        ns = namespace if namespace is not None else stub_namespace()
        allowed = eval(" | ".join(members), ns)
        # An int default fits a float annotation, as type checkers read it.
        admitted = isinstance(default, allowed) or (type(default) is int and isinstance(float(default), allowed))
        if not admitted:
            members.append("None" if default is None else type(default).__name__)
    return " | ".join(members)


def stub_namespace():
    """The names the stub's imports bind."""
    ns = {}
    exec("\n".join(line for line in IMPORTS if line), ns)
    return ns


def type_text(value):
    """The annotation of a class-level or instance value, from its type."""
    if value is None:
        return "None"
    t = type(value)
    if t is list:
        items = sorted({type_text(v) for v in value})
        return f"list[{' | '.join(items)}]" if items else "list"
    if t.__module__ == "builtins":
        return t.__qualname__
    return f"{MODULE_ALIAS.get(t.__module__, t.__module__)}.{t.__qualname__}"


def declared_name(cls_name, stored):
    """The name as written in the class body: "_Class__x" is "__x"."""
    prefix = f"_{cls_name.lstrip('_')}__"
    return stored[len(prefix) - 2:] if stored.startswith(prefix) else stored


def operation_of(value):
    """(kind, operation) of a class-dict entry that is an operation, else None."""
    for wrapper, kind in KINDS.items():
        if isinstance(value, wrapper):
            return kind, value.__func__
    if hasattr(value, "__text_signature__") and callable(value) and not isinstance(value, type):
        return "instance", value
    return None


def operation_line(name, kind, op, ns):
    sig = inspect.signature(op)
    annotations = op.__annotations__
    params = []
    for p in sig.parameters.values():
        text = p.name
        if p.name in annotations:
            text += ": " + stub_annotation(annotations[p.name], p.default, ns)
            if p.default is not inspect.Parameter.empty:
                text += " = " + repr(p.default)
        elif p.default is not inspect.Parameter.empty:
            text += "=" + repr(p.default)
        params.append(text)
    result = f" -> {stub_annotation(annotations['return'])}" if "return" in annotations else ""
    lines = [f"@{kind}"] if kind != "instance" else []
    lines.append(f"def {name}({', '.join(params)}){result}: ...")
    return lines


def dataclass_lines(cls):
    lines = ["@dataclass", f"class {cls.__name__}:"]
    for f in dataclasses.fields(cls):
        lines.append(f"    {f.name}: {f.type}")
    return lines


def instance_attributes(cls):
    """name -> annotation of the attributes the constructor sets, from the
    sample instances."""
    types = {}
    for args, kwargs in SAMPLE_CALLS.get(cls.__name__, []):
        for stored, value in vars(cls(*args, **kwargs)).items():
            types.setdefault(declared_name(cls.__name__, stored), set()).add(type_text(value))
    return {name: " | ".join(sorted(t, key=lambda s: (s == "None", s))) for name, t in types.items()}


def class_lines(cls, ns):
    bases = [b.__name__ for b in cls.__bases__ if b is not object]
    head = f"class {cls.__name__}({', '.join(bases)}):" if bases else f"class {cls.__name__}:"
    body = []
    own_annotations = cls.__dict__.get("__annotations__", {})
    for stored, value in cls.__dict__.items():
        if stored in CLASS_MACHINERY:
            continue
        name = declared_name(cls.__name__, stored)
        found = operation_of(value)
        if found:
            body += operation_line(name, *found, ns)
        elif isinstance(value, type) and dataclasses.is_dataclass(value):
            body += dataclass_lines(value)
        elif stored in own_annotations:
            body.append(f"{name}: {own_annotations[stored]}")
        else:
            body.append(f"{name}: {type_text(value)}")
    for name, text in instance_attributes(cls).items():
        body.append(f"{name}: {text}")
    return [head] + ["    " + line if line else "" for line in body]


def stub_text(module):
    ns = stub_namespace()
    out = [
        f'"""Type stub of {module.__name__}, written by scripts/gen_stub.py from the built module."""',
        *IMPORTS,
        "",
        "__version__: str",
        "__author__: str",
        "__copyright__: str",
        "__all__: list[str]",
    ]
    for name in module.__all__:
        out += ["", ""] + class_lines(getattr(module, name), ns)
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only report whether the stub is current")
    args = parser.parse_args()
    import models.orbisk

    text = stub_text(models.orbisk)
    if args.check:
        current = STUB.read_text(encoding="utf-8") if STUB.exists() else ""
        if current != text:
            print(f"{STUB} is stale: run scripts/gen_stub.py", file=sys.stderr)
            return 1
        return 0
    STUB.write_text(text, encoding="utf-8")
    print(f"wrote {STUB}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
