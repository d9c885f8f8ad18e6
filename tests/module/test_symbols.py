"""The shipped module's dynamic symbol table: the interpreter's entry point
and nothing of ours besides (helpers for tests live in test programs of
their own, never in the module)."""

import re
import subprocess

import models.orbisk as orbisk


def test_the_module_exports_only_its_init_function():
    listing = subprocess.run(
        ["nm", "-D", "--defined-only", orbisk.__file__], capture_output=True, text=True, check=True
    ).stdout
    names = [line.split()[-1] for line in listing.splitlines() if line.strip()]
    assert "PyInit_orbisk" in names
    # Left over beside it: the linker's markers, names reserved to the
    # toolchain and its sanitizers (a leading double underscore), and the
    # standard library's template instantiations, which no namespace of ours
    # is part of.
    ours = [
        n
        for n in names
        if n != "PyInit_orbisk"
        and not n.startswith("__")
        and n not in ("_edata", "_end", "_init", "_fini")
        and not (n.startswith("_Z") and not re.search(r"\d+orbisk", n))
    ]
    assert ours == []
