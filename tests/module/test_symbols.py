"""The shipped module's symbol tables.

The dynamic symbol table holds the interpreter's entry point and nothing of
ours besides (helpers for tests live in test programs of their own, never in
the module).  The module's own personality routine, `__gxx_personality_v0`
(src/models/orbisk/module/exit_park.hpp), bears a name of the C++ runtime's:
exported, it would replace the runtime's routine for every library of the
process; imported, the module's frames would be given the runtime's and no
thread would be parked at exit.  So the module neither exports nor imports
it, and where a full symbol table is kept (the unstripped module of the
build tree; the installed one is stripped) it is defined there, local."""

import re
import subprocess
import sys
from pathlib import Path

import pytest

import models.orbisk as orbisk

ROUTINE = "__gxx_personality_v0"

# Defined names that are not ours: the linker's markers and the sanitizers'
# and the fuzzer's instrumentation in the sanitized build.
# The linker makes __start_X/__stop_X for the instrumentation's sections.
TOOLCHAIN = re.compile(
    r"_edata|_end|_init|_fini|__bss_start|__(asan|ubsan|sanitizer|sancov|odr_asan)\w*"
    r"|__(start|stop)_(asan_globals|__sancov_\w+)"
)


def symbols(path):
    """{table name: [(name, bind, ndx)]} for every symbol table of the file."""
    listing = subprocess.run(["readelf", "-W", "--syms", str(path)], capture_output=True, text=True, check=True).stdout
    tables, rows = {}, None
    for line in listing.splitlines():
        header = re.match(r"Symbol table '([^']+)'", line)
        if header:
            rows = tables.setdefault(header.group(1), [])
            continue
        fields = line.split()
        if rows is None or len(fields) < 8 or not fields[0].endswith(":") or not fields[0][:-1].isdigit():
            continue
        # Num: Value Size Type Bind Vis Ndx Name (a version after '@').
        rows.append((fields[7].split("@")[0], fields[4], fields[6]))
    return tables


def unstripped_modules():
    """The module as the build tree keeps it, with its full symbol table."""
    name = Path(orbisk.__file__).name
    return sorted(Path(sys.prefix, "cmake-build").glob("*/" + name), key=lambda p: p.stat().st_mtime)


def test_the_module_exports_only_its_init_function():
    dynamic = symbols(orbisk.__file__)[".dynsym"]
    defined = [name for name, _, ndx in dynamic if ndx != "UND" and name]
    assert "PyInit_orbisk" in defined
    # Left over beside it: the standard library's template instantiations,
    # which no namespace of ours is part of.
    ours = [
        n
        for n in defined
        if n != "PyInit_orbisk"
        and not TOOLCHAIN.fullmatch(n)
        and not (n.startswith("_Z") and not re.search(r"\d+orbisk", n))
    ]
    assert ours == []


def test_the_personality_routine_is_neither_exported_nor_imported():
    dynamic = symbols(orbisk.__file__)[".dynsym"]
    assert [row for row in dynamic if row[0] == ROUTINE] == []
    # The module still takes the rest of the C++ runtime from the shared
    # library, where its routine finds the runtime's own.
    assert any(name == "__cxa_throw" and ndx == "UND" for name, _, ndx in dynamic)
    needed = subprocess.run(["readelf", "-W", "-d", orbisk.__file__], capture_output=True, text=True, check=True).stdout
    assert re.search(r"\(NEEDED\).*\[libstdc\+\+\.so", needed)


def test_the_personality_routine_is_the_modules_own_and_local():
    paths = [Path(orbisk.__file__), *unstripped_modules()]
    full = [(path, symbols(path).get(".symtab")) for path in paths]
    full = [(path, rows) for path, rows in full if rows is not None]
    if not full:
        pytest.fail(
            f"no module with a full symbol table under {sys.prefix}/cmake-build: build it with scripts/setup.sh "
            "(or scripts/sanitize.sh)"
        )
    for path, rows in full:
        found = [(bind, ndx) for name, bind, ndx in rows if name == ROUTINE]
        assert found, path
        assert all(bind == "LOCAL" and ndx != "UND" for bind, ndx in found), (path, found)
