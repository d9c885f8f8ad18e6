"""The shipped type stub (src/models/orbisk.pyi) against the running module:
the same classes, operations, kinds, parameters and defaults, the types the
generator gives them, and every annotation resolves to a type that admits its
parameter's default.  What the types say is held against the module's real
arguments and results in test_stub_types.py."""

import ast
import dataclasses
import importlib.util
import inspect
import pathlib
import typing

import pytest

import models.orbisk as orbisk

ROOT = pathlib.Path(__file__).resolve().parents[2]
STUB = ROOT / "src" / "models" / "orbisk.pyi"


def _load_generator():
    spec = importlib.util.spec_from_file_location("gen_stub", ROOT / "scripts" / "gen_stub.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


gen = _load_generator()
TREE = ast.parse(STUB.read_text(encoding="utf-8"))
STUB_CLASSES = {node.name: node for node in TREE.body if isinstance(node, ast.ClassDef) and node.name in orbisk.__all__}


def stub_namespace():
    """What the stub's own imports and definitions bind, plus the nested
    record its annotations name."""
    ns = {}
    exec(compile(TREE, str(STUB), "exec"), ns)
    ns["CRS"] = orbisk.Projection.CRS
    return ns


def same(a, b):
    """Equal and of the same types all the way down (1 is not 1.0 here)."""
    if type(a) is not type(b):
        return False
    if isinstance(a, tuple):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def runtime_operations():
    for cls_name in orbisk.__all__:
        for stored, value in vars(getattr(orbisk, cls_name)).items():
            if stored not in gen.CLASS_MACHINERY and gen.operation_of(value):
                yield cls_name, stored


def stub_members(cls_name):
    """(functions by name, annotated names, nested classes by name) of a
    class body; an overloaded function is its last, general signature."""
    funcs, annotated, nested = {}, {}, {}
    for node in STUB_CLASSES[cls_name].body:
        if isinstance(node, ast.FunctionDef):
            funcs[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            annotated[node.target.id] = ast.unparse(node.annotation)
        elif isinstance(node, ast.ClassDef):
            nested[node.name] = node
    return funcs, annotated, nested


def test_stub_is_what_the_generator_writes_for_this_build():
    assert STUB.read_text(encoding="utf-8") == gen.stub_text(orbisk), (
        "stale stub: run .venv/bin/python scripts/gen_stub.py"
    )


def test_typed_marker_ships_beside_the_stub():
    assert (STUB.parent / "py.typed").is_file()


def test_module_level_names():
    assert list(STUB_CLASSES) == orbisk.__all__
    top = {
        node.target.id: ast.unparse(node.annotation)
        for node in TREE.body
        if isinstance(node, ast.AnnAssign) and ast.unparse(node.annotation) != "TypeAlias"
    }
    assert top == {"__version__": "str", "__author__": "str", "__copyright__": "str", "__all__": "list[str]"}
    # The stub's own names (aliases and result dictionaries) are not the
    # module's: they come before its classes and none shadows a name of it.
    own = [
        n.target.id if isinstance(n, ast.AnnAssign) else n.name if isinstance(n, ast.ClassDef) else n.targets[0].id
        for n in TREE.body
        if isinstance(n, (ast.AnnAssign, ast.ClassDef, ast.Assign))
    ]
    definitions = [name for name in own if name not in top and name not in orbisk.__all__]
    assert own[len(top) + len(definitions) :] == orbisk.__all__
    assert not set(definitions) & set(vars(orbisk))
    ns = stub_namespace()
    assert all(
        typing.is_typeddict(ns[name])
        or ast.unparse(next(n.annotation for n in TREE.body if isinstance(n, ast.AnnAssign) and n.target.id == name))
        == "TypeAlias"
        for name in definitions
    )
    assert all(type(getattr(orbisk, name)) is str for name in ("__version__", "__author__", "__copyright__"))
    assert type(orbisk.__all__) is list


@pytest.mark.parametrize("cls_name", orbisk.__all__)
def test_class_bases_and_members(cls_name):
    cls = getattr(orbisk, cls_name)
    node = STUB_CLASSES[cls_name]
    assert [ast.unparse(b) for b in node.bases] == [b.__name__ for b in cls.__bases__ if b is not object]
    funcs, annotated, nested = stub_members(cls_name)
    ops = {gen.declared_name(cls_name, stored) for c, stored in runtime_operations() if c == cls_name}
    assert set(funcs) == ops
    own = cls.__dict__.get("__annotations__", {})
    data = {}
    for stored, value in vars(cls).items():
        if stored in gen.CLASS_MACHINERY or gen.operation_of(value) or isinstance(value, type):
            continue
        data[gen.declared_name(cls_name, stored)] = own.get(stored) or gen.type_text(value)
    for args, kwargs in gen.SAMPLE_CALLS.get(cls_name, []):
        for stored, value in vars(cls(*args, **kwargs)).items():
            name = gen.declared_name(cls_name, stored)
            assert name in annotated
            data.setdefault(name, annotated[name])
            assert gen.type_text(value) in gen.split_union(annotated[name])
    assert annotated == data
    assert set(nested) == {k for k, v in vars(cls).items() if isinstance(v, type)}


def test_record_is_a_dataclass_with_the_runtime_fields():
    node = stub_members("Projection")[2]["CRS"]
    assert [ast.unparse(d) for d in node.decorator_list] == ["dataclass"]
    fields = [(n.target.id, ast.unparse(n.annotation)) for n in node.body]
    assert fields == [(f.name, f.type) for f in dataclasses.fields(orbisk.Projection.CRS)]


@pytest.mark.parametrize("cls_name, stored", list(runtime_operations()))
def test_operation_matches_the_runtime_signature(cls_name, stored):
    kind, op = gen.operation_of(vars(getattr(orbisk, cls_name))[stored])
    name = gen.declared_name(cls_name, stored)
    members = stub_members(cls_name)[0]
    assert name in members, f"{cls_name}.{name} is not in the stub: run .venv/bin/python scripts/gen_stub.py"
    node = members[name]
    overloads = [n for n in STUB_CLASSES[cls_name].body if isinstance(n, ast.FunctionDef) and n.name == name]
    decorators = [] if kind == "instance" else [kind]
    sig = inspect.signature(op)
    for case in overloads:
        assert [ast.unparse(d) for d in case.decorator_list] == (["overload"] * (len(overloads) > 1)) + decorators
        assert [a.arg for a in case.args.args + case.args.kwonlyargs] == list(sig.parameters)
    args = node.args
    assert not (args.posonlyargs or args.vararg or args.kwonlyargs or args.kwarg)
    assert [a.arg for a in args.args] == list(sig.parameters)
    defaults = tuple(ast.literal_eval(d) for d in args.defaults)
    assert same(defaults, op.__defaults__ or ())
    assert same(defaults, tuple(p.default for p in sig.parameters.values() if p.default is not p.empty))
    types = gen.stub_types(f"{cls_name}.{stored}", op)
    for a in args.args:
        if a.arg in types:
            assert ast.unparse(a.annotation) == types[a.arg]
        else:
            assert a.annotation is None and a.arg not in op.__annotations__
    if "return" in types:
        assert ast.unparse(node.returns) == types["return"]
    else:
        assert node.returns is None and "return" not in op.__annotations__


def test_every_annotation_resolves_and_admits_its_default():
    ns = stub_namespace()
    seen = 0
    for node in ast.walk(TREE):
        if isinstance(node, ast.AnnAssign):
            eval(ast.unparse(node.annotation), ns)
            seen += 1
        elif isinstance(node, ast.FunctionDef):
            args = node.args.args
            defaults = dict(zip([a.arg for a in args[len(args) - len(node.args.defaults) :]], node.args.defaults))
            defaults.update({a.arg: d for a, d in zip(node.args.kwonlyargs, node.args.kw_defaults) if d is not None})
            for a in args + node.args.kwonlyargs:
                if a.annotation is None:
                    continue
                allowed = eval(ast.unparse(a.annotation), ns)
                seen += 1
                if a.arg in defaults:
                    assert gen.admits(allowed, ast.literal_eval(defaults[a.arg])), (node.name, a.arg)
            if node.returns is not None:
                eval(ast.unparse(node.returns), ns)
    assert seen


@pytest.mark.parametrize(
    "annotation, value, expected",
    [
        ("int | None", None, True),
        ("int", None, False),
        ("float", 0, True),
        ("float", "0", False),
        ("str | tuple[float, ...] | Point", (0, 0, 0), True),
        ("Literal[False]", False, True),
        ("Literal[False]", 0, False),
        ("GeometryInput", {}, True),
        ("AreaResult", {}, True),
        ("numpy.bool", True, False),
    ],
)
def test_default_admission(annotation, value, expected):
    assert gen.admits(eval(annotation, stub_namespace()), value) is expected


def test_generator_tables_name_operations_of_the_module():
    gen.check_tables(orbisk)
    for qualname, table in gen.SIGNATURES.items():
        ns = stub_namespace()
        for text in table.values():
            eval(text, ns)


@pytest.mark.parametrize(
    "text, default, expected",
    [
        ("shapely.geometry", inspect.Parameter.empty, "BaseGeometry"),
        ("shapely.geometry", None, "BaseGeometry | None"),
        ("shapely.geometry.point", inspect.Parameter.empty, "Point"),
        ("str", None, "str | None"),
        ("int | None", -1, "int | None"),
        ("float", 0, "float"),
        ("shapely.BufferCapStyle", "round", "shapely.BufferCapStyle | str"),
        ("dict[int | str, CRS]", inspect.Parameter.empty, "dict[int | str, CRS]"),
        ("dict | list | str", inspect.Parameter.empty, "GeometryInput"),
        ("str | list | dict", inspect.Parameter.empty, "GeometryInput"),
        ("dict", inspect.Parameter.empty, "GeoJSON"),
        ("list", inspect.Parameter.empty, "list[Any]"),
        ("str | tuple", (0, 0, 0), "str | tuple[float, ...] | Point"),
        ("ogr.Geometry | None", inspect.Parameter.empty, "ogr.Geometry | None"),
    ],
)
def test_annotation_translation(text, default, expected):
    assert gen.stub_annotation(text, default) == expected
