"""Writes the harnesses' seed inputs (fuzz/seeds/NAME/) from the literals of
the test suite: the texts it reads (WKT, GeoJSON, WKB, free text, KML, GML,
spatial references, sheet codes, dates) and the lists and dictionaries it
passes.  Run it again after the tests gained new cases:

    .venv/bin/python fuzz/make_seeds.py [FOLDER]

FOLDER (fuzz/seeds by default) is emptied and written again; the suite
writes a temporary one and holds it to the committed seeds
(tests/module/test_seeds.py).  The seeds depend on nothing but the tests and
the module: every collection is read in a fixed order and every choice is
made by a digest of the seed's own bytes.

Each seed is an options byte followed by the document (see common.py); the
options are spread over the seeds so that every operation and code of a
harness starts from some of them.  The harnesses of a whole class choose
their operation as choices.py lays the byte out, and their seeds name the
operation they are for.
"""

import argparse
import ast
import contextlib
import hashlib
import json
import pathlib
import re
import shutil
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
SEEDS = ROOT / "fuzz" / "seeds"
sys.path.insert(0, str(ROOT / "fuzz"))
from choices import CHOICES, options_byte  # noqa: E402

LIMIT = 400  # seeds per harness
MAX_DOC = 4096  # bytes per document

WKT = re.compile(r"^\s*(SRID=\d+;)?\s*(POINT|LINESTRING|POLYGON|MULTI|GEOMETRYCOLLECTION|LINEARRING)", re.I)
HEX = re.compile(r"^[0-9A-Fa-f]{10,}$")
FREE = re.compile(r"^[\s\d.,;+\-eE]+$")
CRS = re.compile(r"PROJCS|GEOGCS|PROJCRS|GEOGCRS|\+proj=|EPSG:|ESRI:|urn:ogc:def:crs|IAU_|\"ProjectedCRS\"", re.I)
SHEET = re.compile(r"^[A-Va-v]\d{2}([A-Ha-h]\d{6})?$|^[A-Z]\d{1,3}$")
DATE = re.compile(r"^\d{4}-\d{1,2}-\d{1,2}|^\d{1,2}/\d{1,2}/\d{2,4}|^\d{8}T")


def literals():
    """(kind, value) of every text and list or dictionary display in the tests."""
    for path in sorted((ROOT / "tests").rglob("*.py")):
        tree = ast.parse(path.read_text(), str(path))
        for node in ast.walk(tree):
            if isinstance(node, ast.Constant) and isinstance(node.value, str):
                yield "text", node.value
            elif isinstance(node, (ast.List, ast.Dict)):
                try:
                    yield "struct", ast.literal_eval(node)
                except (ValueError, TypeError, SyntaxError, MemoryError, RecursionError):
                    pass


def geometry_like(v, depth=0):
    """A GeoJSON dictionary or coordinates nested at least two deep."""
    if isinstance(v, dict):
        return "type" in v
    if isinstance(v, list) and v and depth < 8:
        if all(isinstance(x, (int, float)) and not isinstance(x, bool) for x in v):
            return depth >= 1
        return any(geometry_like(x, depth + 1) for x in v)
    return False


def classify():
    """{harness: {(document, operation): (keep, need)}}: the options byte of
    a seed is its spread byte masked with keep and or-ed with need; for the
    harnesses of choices.py, those are its flags and it chooses the
    operation named (see options())."""
    seeds = {}

    def add(name, doc, need=0, keep=0xFF, op=None):
        if isinstance(doc, str):
            doc = doc.encode("utf-8", "surrogateescape")
        if (op is not None) != (name in CHOICES):
            raise ValueError(f"a seed of {name} names {'no' if op is None else 'an'} operation")
        if 0 < len(doc) <= MAX_DOC:
            seeds.setdefault(name, {}).setdefault((doc, op), (keep, need))

    for kind, v in literals():
        if kind == "struct":
            if not geometry_like(v):
                continue
            try:
                doc = json.dumps(v, allow_nan=True)
            except (TypeError, ValueError):
                continue
            add("loads_struct", doc)
            add("helper_project", doc)
            add("measure", doc, keep=0x7F)
            add("buildcheck", doc, keep=0x7F)
            continue
        s = v.strip()
        lower = s.lower()
        if "<" in s and ">" in s:
            if "gml" in lower:
                add("gml", s)
            elif "kml" in lower or "coordinates>" in lower or "placemark" in lower:
                add("kml", s)
        elif (
            WKT.match(s)
            or HEX.match(s)
            or (s.startswith("{") and '"type"' in s)
            or (FREE.match(s) and any(c.isdigit() for c in s))
        ):
            add("loads_text", s)
            add("measure", s, need=0x80)
            add("buildcheck", s, need=0x80)
        if CRS.search(s):
            add("helper_new", s, keep=0xFC)  # a text source
            add("helper_screen", s)
        if SHEET.match(s):
            add("mapgrid", s, op="parse")
            add("mapgrid", s, op="_MapGrid__corner1000000")
        if DATE.match(s):
            add("astronomy", s, need=1, op="UTCtoJulian")  # free text (DATE_TEXT)
    written(seeds, add)
    definitions(add)
    screen(add)
    drawn(add)
    return seeds


def written(seeds, add):
    """KML and GML as the module writes them, of every geometry the tests
    read: the readers' round trip starts from real documents."""
    from lxml import etree

    from models.orbisk import Geometry

    for doc, _ in list(seeds.get("loads_text", {})) + list(seeds.get("loads_struct", {})):
        try:
            g = Geometry.loads(json.loads(doc) if doc[:1] in b"[{" else doc.decode())
            add("kml", etree.tostring(Geometry.toKml(g)))
            add("gml", etree.tostring(Geometry.toGml(g)))
        except Exception:
            pass


def definitions(add):
    """The spatial references the module writes itself, alone and in pairs."""
    from models.orbisk import ProjectionHelper as H

    texts = [H.definition(p, crs=c) for p in ("GaussKruger", "WebMercator", "Albers", "Lambert") for c in (2000, 1980)]
    for a in texts:
        add("helper_new", a, keep=0xF0)  # text to text
        add("helper_new", a + "\n\n" + texts[0], keep=0xF0)


def screen(add):
    """The texts of the screen's safety tests, whole: the forms it accepts,
    the forms it refuses and the smuggled ones naming a bait file (absolute,
    and a bare name), the fuzzer's findings, the reproducers of the
    readers' disagreements, and the routes of docs/srs-audit.md."""
    sys.path.insert(0, str(ROOT))
    from tests.projection import test_helper_safety as safety

    folder = pathlib.Path("/tmp/bait")
    texts = list(safety.ACCEPTED + safety.EXTRA_ACCEPTED)
    # A form that names the bait by a path relative to the working folder is
    # made from the bait's parent, wherever the script runs.
    with contextlib.chdir(folder.parent):
        texts += [form(folder) for _, form in safety.REFUSED_FORMS]
    texts += [form(p) for _, form, *_ in safety.SMUGGLED_FORMS for p in (str(folder / "gk99.prj"), "gk99.prj")]
    texts += [text for _, text, _ in safety.FOUND_BY_FUZZING]
    try:
        from tests.projection import screen_reproducers as r
    except ImportError:
        r = None
    if r is not None:
        texts += [make(p) for _, make in r.ROUTES for p in (str(folder / "grid.gsb"), "grid.gsb")]
        texts += [deep(levels) for _, deep in r.DEEP for levels in (1, 2)]
        texts += list(r.UNDERSCORE_AUTHORITY)
    from tests.projection import test_srs_audit as audit

    texts += [make(p) for *_, make, _, _ in audit.ROUTES for p in (str(folder / "grid.gsb"), "grid.gsb")]
    for t in texts:
        add("helper_screen", t)


def drawn(add):
    """The harnesses that draw numbers from the bytes: a few inputs for each
    operation they choose among, so that each is reached from the start."""
    for name, choices in CHOICES.items():
        for op in choices:
            for k in range(6):
                add(name, hashlib.sha512(f"{name}.{op}.{k}".encode()).digest()[: 8 + 8 * k], op=op)


def options(name, doc, op, keep, need):
    """The options byte of a seed: spread by the document's hash, masked and
    set as the seed needs; for a harness of choices.py, those are the flags
    above the index of the operation named."""
    spread = hashlib.sha1(doc).digest()[0]
    if op is None:
        return (spread & keep) | need
    return options_byte(CHOICES[name], op, (spread & keep) | need)


def seed_folder(folder):
    """Whether `folder` holds only seed folders (files named by their SHA-1),
    the only kind of folder this script empties."""
    return all(
        entry.is_dir() and all(re.fullmatch(r"[0-9a-f]{40}", f.name) for f in entry.iterdir())
        for entry in folder.iterdir()
    )


def main(folder=SEEDS):
    folder = pathlib.Path(folder)
    if folder.exists():
        if not seed_folder(folder):
            raise SystemExit(f"make_seeds: {folder} holds more than seeds; give a new or empty folder")
        shutil.rmtree(folder)
    for name, docs in sorted(classify().items()):
        out = folder / name
        out.mkdir(parents=True)
        chosen = sorted(docs, key=lambda key: hashlib.sha1(key[0] + (key[1] or "").encode()).digest())[:LIMIT]
        for doc, op in chosen:
            data = bytes([options(name, doc, op, *docs[doc, op])]) + doc
            (out / hashlib.sha1(data).hexdigest()).write_bytes(data)
        print(f"{name}: {len(chosen)} seeds")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Writes the fuzzing harnesses' seeds from the tests' literals.")
    parser.add_argument("folder", nargs="?", default=SEEDS, help="where to write them (default: fuzz/seeds)")
    main(parser.parse_args().folder)
