"""The interned names are each spelt once (docs/architecture.md, "The kernel
and the subsystems"): the kernel's table, module/interned.hpp, and the few
lists that stand apart from it beside their only user, read from the source.
A name that two of them spell, a row that names a member the table lacks,
and a name interned where it is used instead of in a list, fail here with
the place named."""

import collections
import re

import pytest

from .class_tables import SOURCE, array, group, literal, tokens

TABLE = "module/interned.hpp"


def argument(arg, where):
    """An argument of a row as one (kind, text): a single token, or a member
    of an array (`geometry_type[GT_POLYGON]`) as a word."""
    if len(arg) == 1:
        return arg[0]
    if len(arg) == 2 and arg[0][0] == "word" and arg[1][0] == "[":
        return "word", f"{arg[0][1]}[{' '.join(t for _, t in arg[1][1][0])}]"
    raise ValueError(f"{where}: an argument neither a token nor an array's member: {arg}")


def macro_rows(path, macro):
    """The rows of the X-macro list `macro` of `path`: (row macro, [(kind,
    text) of each argument]) in order."""
    text = (SOURCE / path).read_text(encoding="utf-8")
    m = re.search(rf"^#define {macro}\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)", text, re.M)
    if not m:
        raise LookupError(f"{path} defines no {macro}")
    toks = tokens(m.group(2).replace("\\\n", "\n"))
    rows, i = [], 0
    while i < len(toks):
        kind, name = toks[i]
        if kind != "word" or i + 1 >= len(toks) or toks[i + 1][1] != "(":
            raise ValueError(f"{path}, {macro}: not a row at {name!r}")
        args, i = group(toks, i + 1)
        rows.append((name, [argument(a, f"{path}, {macro}") for a in args]))
    return rows


def texts_of(path, macro, column=1):
    """The texts spelt in one column of a list, by the row's first column."""
    found = []
    for _, args in macro_rows(path, macro):
        kind, tok = args[column]
        if kind != "string":
            raise ValueError(f"{path}, {macro}: {args[0][1]} spells no text")
        found.append((args[0][1], literal(tok)))
    return found


def array_texts(path, name):
    """The texts of a C++ array of string literals, `NAME[] = {...}`."""
    return [(name, literal(t)) for ((_, t),) in array(path, name)]


def engine_keywords():
    """The texts of the engine's rows' `.keywords = "..."`."""
    text = (SOURCE / "topology/engine_ops.cpp").read_text(encoding="utf-8")
    return re.findall(r'\.keywords = "([^"]*)"', text)


def members():
    """The members of the interned table's names, and its array of the
    geometry type names (module/geometry_types.hpp)."""
    return {row for row, _ in texts_of(TABLE, "ORBISK_INTERNED_NAMES")} | {"geometry_type"}


# Each list of interned names: where it stands and the texts it spells.  The
# kernel's table first; then the lists kept beside their only user, each
# named in the architecture's statement.
SPELT = {
    f"{TABLE} ORBISK_INTERNED_NAMES": lambda: texts_of(TABLE, "ORBISK_INTERNED_NAMES"),
    "module/geometry_types.hpp ORBISK_GEOMETRY_TYPES (the table's geometry_type)": lambda: texts_of(
        "module/geometry_types.hpp", "ORBISK_GEOMETRY_TYPES"
    ),
    "topology/engine_ops.cpp ORBISK_ENGINE_FNS": lambda: [
        (args[0][1], literal(args[1][1]))
        for row, args in macro_rows("topology/engine_ops.cpp", "ORBISK_ENGINE_FNS")
        if row == "X"
    ],
    "topology/engine_ops.cpp ORBISK_ENGINE_ATTRS": lambda: texts_of("topology/engine_ops.cpp", "ORBISK_ENGINE_ATTRS"),
    "astronomy/pylayer.hpp ORBISK_ASTRONOMY_KEYS": lambda: texts_of("astronomy/pylayer.hpp", "ORBISK_ASTRONOMY_KEYS"),
    "astronomy/pylayer.hpp ORBISK_ASTRONOMY_CONSTANTS": lambda: texts_of(
        "astronomy/pylayer.hpp", "ORBISK_ASTRONOMY_CONSTANTS"
    ),
    "geometry/engine_empty.cpp HOOKS": lambda: array_texts("geometry/engine_empty.cpp", "HOOKS"),
    # Rows of the engine's operations may pass the same keyword: the list
    # spells each once.
    "topology/engine_ops.cpp rows' keywords": lambda: [
        ("keywords", word) for word in sorted(set(" ".join(engine_keywords()).split()))
    ],
}


def test_no_name_is_spelt_twice():
    where = collections.defaultdict(list)
    for place, read in SPELT.items():
        for row, text in read():
            where[text].append(f"{place} ({row})")
    twice = {text: places for text, places in where.items() if len(places) > 1}
    assert not twice, "names spelt in more than one row, where one is the interned table's member: " + "; ".join(
        f"{text!r} in {', '.join(places)}" for text, places in sorted(twice.items())
    )


# The lists that name the table's names by member instead of spelling them:
# (where, list, the column holding the member, which rows).
BY_MEMBER = [
    (TABLE, "ORBISK_INTERNED_KWNAMES", slice(1, None), None),
    ("module/op_refs.hpp", "ORBISK_OP_REFS", slice(2, 3), None),
    ("topology/engine_ops.cpp", "ORBISK_ENGINE_FNS", slice(1, 2), "SHARED"),
]


@pytest.mark.parametrize("path, macro, column, rows", BY_MEMBER, ids=[f"{p} {m}" for p, m, _, _ in BY_MEMBER])
def test_rows_name_the_tables_members(path, macro, column, rows):
    known = members()
    wrong = []
    for row, args in macro_rows(path, macro):
        if rows and row != rows:
            continue
        for kind, tok in args[column]:
            member = tok.split("[")[0]
            if kind != "word" or member not in known:
                wrong.append(f"{args[0][1]}: {tok}")
    assert not wrong, f"{path} {macro}: rows naming no member of {TABLE}'s names: {', '.join(wrong)}"


def test_astronomy_calls_the_table_of_operations_called():
    called = {args[0][1] for _, args in macro_rows("module/op_refs.hpp", "ORBISK_OP_REFS")}
    rows = [args[0][1] for _, args in macro_rows("astronomy/pylayer.hpp", "ORBISK_ASTRONOMY_CALLED")]
    assert rows and set(rows) <= called, set(rows) - called


# Where a text is interned from a literal at the spot rather than read from a
# list: the making of the module's operations alone (the module's name and
# the receiver's), which the architecture's statement names.
ON_THE_SPOT = re.compile(r"""(PyUnicode_InternFromString|interned_tuple)\(\s*(\{\s*)?"([^"]*)""")
MAKING = {"module/op.cpp"}


def test_no_name_is_interned_on_the_spot():
    found = []
    for path in sorted(SOURCE.rglob("*.[ch]pp")):
        rel = path.relative_to(SOURCE).as_posix()
        if rel in MAKING:
            continue
        for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            for m in ON_THE_SPOT.finditer(line):
                found.append(f"{rel}:{n} {m.group(3)!r}")
    assert not found, f"names interned where they are used; give each a row of {TABLE}: {'; '.join(found)}"
