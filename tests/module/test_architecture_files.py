"""docs/architecture.md names every source file of the module in its file
tables (the kernel's, the subsystems' binding layers and their plain C++
headers), and names none that is gone: a file added without its row, or
removed or renamed without its row, fails here with the file named."""

import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCE = ROOT / "src" / "models" / "orbisk"
ARCHITECTURE = ROOT / "docs" / "architecture.md"

# What every subsystem keeps beside its door, which the text names once for
# all of them ("Beside the door (`class_table.cpp`, `bindings.hpp`) ...").
DOOR = ("class_table.cpp", "bindings.hpp")


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def named_files():
    """The files the architecture's file tables name, by path under
    src/models/orbisk/: the kernel's table ("File", the folder module/) and
    the tables by folder ("Folder", then "File" or "Header")."""
    named = set()
    header, folder = None, None
    for line in ARCHITECTURE.read_text(encoding="utf-8").splitlines():
        if not line.startswith("|"):
            header = None
            continue
        row = cells(line)
        if header is None:
            header, folder = row, None
            continue
        if set(line) <= set("|- "):
            continue
        if header[:1] == ["File"]:
            folder, files = "module/", row[0]
        elif header[:1] == ["Folder"] and header[1:2] in (["File"], ["Header"]):
            folder = row[0].strip("`") or folder
            files = row[1]
            named.update(folder + door for door in DOOR)
        else:
            continue
        named.update(folder + f for f in re.findall(r"`([\w.]+\.[ch]pp)`", files))
    return named


def source_files():
    return {p.relative_to(SOURCE).as_posix() for p in SOURCE.rglob("*.[ch]pp")}


def test_every_source_file_has_its_row():
    missing = sorted(source_files() - named_files())
    assert not missing, (
        "source files that no row of docs/architecture.md's file tables names (give each its row, "
        f'"Adding an operation", step 3): {", ".join(missing)}'
    )


def test_every_row_names_a_file_there_is():
    gone = sorted(named_files() - source_files())
    assert not gone, (
        f"rows of docs/architecture.md's file tables naming no file of src/models/orbisk/: {', '.join(gone)}"
    )


def test_the_tables_are_read():
    # The reader sees each table: a file of each.
    assert {"module/op_ref.cpp", "topology/engine_ops.cpp", "astronomy/sky.hpp", "mapgrid/bindings.hpp"} <= (
        named_files()
    )
