"""The shipped type stub (src/models/orbisk.pyi) against the running module:
the same classes, operations, kinds, parameters, defaults and annotations, and
every annotation resolves to a type that admits its parameter's default."""
import ast
import dataclasses
import importlib.util
import inspect
import pathlib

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
STUB_CLASSES = {node.name: node for node in TREE.body if isinstance(node, ast.ClassDef)}


def stub_namespace():
    """What the stub's own imports bind, plus the nested record its
    annotations name."""
    ns = {}
    imports = [node for node in TREE.body if isinstance(node, (ast.Import, ast.ImportFrom))]
    exec(compile(ast.Module(body=imports, type_ignores=[]), str(STUB), "exec"), ns)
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
    """(functions by name, annotated names, nested classes by name) of a class body."""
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
    assert STUB.read_text(encoding="utf-8") == gen.stub_text(orbisk), "stale stub: run scripts/gen_stub.py"


def test_typed_marker_ships_beside_the_stub():
    assert (STUB.parent / "py.typed").is_file()


def test_module_level_names():
    assert list(STUB_CLASSES) == orbisk.__all__
    top = {node.target.id: ast.unparse(node.annotation) for node in TREE.body if isinstance(node, ast.AnnAssign)}
    assert top == {"__version__": "str", "__author__": "str", "__copyright__": "str", "__all__": "list[str]"}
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
    node = stub_members(cls_name)[0][gen.declared_name(cls_name, stored)]
    assert [ast.unparse(d) for d in node.decorator_list] == ([] if kind == "instance" else [kind])
    args = node.args
    assert not (args.posonlyargs or args.vararg or args.kwonlyargs or args.kwarg)
    sig = inspect.signature(op)
    assert [a.arg for a in args.args] == list(sig.parameters)
    defaults = tuple(ast.literal_eval(d) for d in args.defaults)
    assert same(defaults, op.__defaults__ or ())
    assert same(defaults, tuple(p.default for p in sig.parameters.values() if p.default is not p.empty))
    annotations = op.__annotations__
    for a in args.args:
        default = sig.parameters[a.arg].default
        if a.arg in annotations:
            assert ast.unparse(a.annotation) == gen.stub_annotation(annotations[a.arg], default)
        else:
            assert a.annotation is None
    if "return" in annotations:
        assert ast.unparse(node.returns) == gen.stub_annotation(annotations["return"])
    else:
        assert node.returns is None


def test_every_annotation_resolves_and_admits_its_default():
    ns = stub_namespace()
    seen = 0
    for node in ast.walk(TREE):
        if isinstance(node, ast.AnnAssign):
            eval(ast.unparse(node.annotation), ns)
            seen += 1
        elif isinstance(node, ast.FunctionDef):
            args = node.args.args
            defaults = dict(zip([a.arg for a in args[len(args) - len(node.args.defaults):]], node.args.defaults))
            for a in args:
                if a.annotation is None:
                    continue
                allowed = eval(ast.unparse(a.annotation), ns)
                seen += 1
                if a.arg in defaults:
                    default = ast.literal_eval(defaults[a.arg])
                    assert isinstance(default, allowed) or (type(default) is int and isinstance(1.0, allowed)), (
                        node.name, a.arg)
            if node.returns is not None:
                eval(ast.unparse(node.returns), ns)
    assert seen


@pytest.mark.parametrize("text, default, expected", [
    ("shapely.geometry", inspect.Parameter.empty, "BaseGeometry"),
    ("shapely.geometry", None, "BaseGeometry | None"),
    ("shapely.geometry.point", inspect.Parameter.empty, "Point"),
    ("str", None, "str | None"),
    ("int | None", -1, "int | None"),
    ("float", 0, "float"),
    ("shapely.BufferCapStyle", "round", "shapely.BufferCapStyle | str"),
    ("dict[int | str, CRS]", inspect.Parameter.empty, "dict[int | str, CRS]"),
])
def test_annotation_translation(text, default, expected):
    assert gen.stub_annotation(text, default) == expected
