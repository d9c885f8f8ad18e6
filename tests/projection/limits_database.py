"""GDAL's user-input reader with and without its limitations for untrusted input, on every system of the
authority database in every text form GDAL writes it (the forms of screen_database.py): the same result or
the same failure, and the same texts written back.

    .venv/bin/python -m tests.projection.limits_database [workers]

The limitations (ALLOW_NETWORK_ACCESS=NO, ALLOW_FILE_ACCESS=NO) are an option of the C++ method
OGRSpatialReference::SetFromUserInput, which GDAL 3.6's Python binding does not pass on: it is called here
through ctypes on the binding's own object, so both readings end in objects the binding writes out alike.
Prints, per form, how many texts read the same and how many differ (with examples).  With GDAL 3.6.2 and PROJ
9.1.1: 13,107 systems, 111,300 texts, every one read the same (828 s on 2 workers; the table is in
docs/srs-audit.md)."""

import ctypes
import ctypes.util
import sys
from collections import Counter

from osgeo import gdal, osr

from tests.projection import screen_database

osr.UseExceptions()

_SET_FROM_USER_INPUT = "_ZN19OGRSpatialReference16SetFromUserInputEPKcPKS1_"
LIMITATIONS = (b"ALLOW_NETWORK_ACCESS=NO", b"ALLOW_FILE_ACCESS=NO")


def _method():
    """OGRSpatialReference::SetFromUserInput(const char*, CSLConstList) of the GDAL the binding uses."""
    lib = ctypes.CDLL(gdal._gdal.__file__)  # the extension's own GDAL, found through its dependencies
    try:
        fn = getattr(lib, _SET_FROM_USER_INPUT)
    except AttributeError:
        fn = getattr(ctypes.CDLL(ctypes.util.find_library("gdal")), _SET_FROM_USER_INPUT)
    fn.restype = ctypes.c_int
    fn.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]
    return fn


def _options():
    array = (ctypes.c_char_p * (len(LIMITATIONS) + 1))(*LIMITATIONS, None)
    return ctypes.cast(array, ctypes.POINTER(ctypes.c_char_p)), array


def read(text, limited):
    """What one reading gives: failed, or WKT 2, the ESRI text and the PROJ string written back (or the error of
    writing each)."""
    srs = osr.SpatialReference()
    if limited:
        options, keep = _options()
        code = _method()(int(srs.this), text.encode("utf-8", "surrogateescape"), options)
        del keep
    else:
        try:
            srs.SetFromUserInput(text)
            code = 0
        except RuntimeError:
            code = "failed"
    if code != 0:
        return ("failed",)

    def esri():
        clone = srs.Clone()
        clone.MorphToESRI()
        return clone.ExportToWkt()

    return (
        "ok",
        screen_database._outcome(lambda: srs.ExportToWkt(["FORMAT=WKT2_2019"])),
        screen_database._outcome(esri),
        screen_database._outcome(srs.ExportToProj4),
    )


def check(info):
    """(form, verdict, text) for each form of one system: 'same' or 'differs'."""
    auth, code, _, _ = info
    gdal.PushErrorHandler("CPLQuietErrorHandler")
    try:
        return [
            (form, "same" if read(text, False) == read(text, True) else "differs", text)
            for form, text in screen_database.texts(auth, code)
        ]
    finally:
        gdal.PopErrorHandler()


def main(workers):
    import multiprocessing
    import time

    start = time.time()
    counts = Counter()
    examples = {}
    all_systems = screen_database.systems()
    with multiprocessing.Pool(workers) as pool:
        for results in pool.imap_unordered(check, all_systems, chunksize=20):
            for form, verdict, text in results:
                counts[form, verdict] += 1
                if verdict != "same":
                    examples.setdefault(form, []).append(text[:200])
    print(f"{len(all_systems)} systems, {sum(counts.values())} texts, {time.time() - start:.0f} s")
    for form in screen_database.CODE_FORMS + screen_database.EXPORT_FORMS:
        print(f"{form:12} same {counts[form, 'same']:6}  differs {counts[form, 'differs']:4}")
    for form, texts_ in sorted(examples.items()):
        print(form, len(texts_))
        for t in texts_[:5]:
            print("   ", t)


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 3)
