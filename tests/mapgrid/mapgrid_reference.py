"""A slow oracle for reading sheet codes, written with the interpreter's own `re`.

MapGrid reads code texts with hand-written scanners that must agree with
`re.search(pattern, text, re.IGNORECASE | re.MULTILINE)` on every text:
Unicode whitespace and digits, case folding, line anchors and the hemisphere
letter that can be given up.  This module reads codes with `re` itself and the
plain sheet arithmetic, so that the tests can compare the two on generated
texts.  It is only used by the tests.
"""

import math
import re

FLAGS = re.IGNORECASE | re.MULTILINE

CORNER = r"^[\s]*([NS]?)[\s]*([A-W]{1})[\s]*[-]?[\s]*(([1-5][0-9])|(0[1-9])|(60))"
HYPHENATED = r"^\s*([NS]?)\s*(\*?[A-W]{1})\s*-\s*(([1-5][0-9])|(0[1-9])|(60))(.*)$"
PLAIN = r"^[\s]*([NS]?)[\s]*(\*?[A-W]{1})[\s]*(([1-5][0-9])|(0[1-9])|(60))(.*)$"
THREE = r"^\s*([B-I])\s*(\d{3})\s*(\d{3})\s*$"
FOUR = r"^\s*([JK])\s*(\d{4})\s*(\d{4})\s*$"

MAPCODE = "ABCDEFGHIJKLMNOPQRSTUVW"
LETTERS = {
    "B": (500000, 2),
    "C": (250000, 4),
    "D": (100000, 12),
    "E": (50000, 24),
    "F": (25000, 48),
    "G": (10000, 96),
    "H": (5000, 192),
    "I": (2000, 576),
    "J": (1000, 1152),
    "K": (500, 2304),
}


class Refused(Exception):
    pass


def corner(code):
    m = re.search(CORNER, code, FLAGS)
    if not m:
        raise Refused("Invalid [code] parameter.")
    west = (int(m.group(3)) - 1) * 6 - 180
    index = MAPCODE.find(m.group(2).upper())
    if index == -1:
        raise Refused("Invalid [code] parameter.")
    south = index * 4 if m.group(1).upper() != "S" else -(4 + index * 4)
    return {"longitude": west, "latitude": south}


def _pole(x):
    return max(-90, min(90, x))


def _bounds(lon, lat, n, row, col):
    return {
        "north": _pole((lat + ((n - row) * 4.0) / n) + 4.0 / n),
        "south": _pole(lat + ((n - row) * 4.0) / n),
        "west": lon + ((col - 1) * 6.0) / n,
        "east": (lon + ((col - 1) * 6.0) / n) + 6.0 / n,
    }


def _new(lon, lat, letter, row, col):
    scale, n = LETTERS[letter]
    return {"scale": scale, "boundary": _bounds(lon, lat, n, row, col)}


def _range(digits, limit):
    p = int(digits)
    if not 0 < p <= limit:
        raise Refused(f"[{digits}] should be between [1～{limit}] in [code] parameter.")
    return p


def parse(code):
    m = re.search(HYPHENATED, code, FLAGS) or re.search(PLAIN, code, FLAGS)
    if not m:
        raise Refused("Unable to recognize [code] parameter.")
    head = ("S" if m.group(1).upper() == "S" else "N") + m.group(2).upper() + m.group(3)
    c = corner(head)
    lon, lat = c["longitude"], c["latitude"]
    reset = m.group(7).strip()
    if not reset:
        return {
            "scale": 1000000,
            "boundary": {"north": _pole(lat + 4), "south": _pole(lat), "west": lon, "east": lon + 6},
        }
    t = re.search(THREE, reset, FLAGS) or re.search(FOUR, reset, FLAGS)
    if t:
        first = t.group(1).upper()
        row, col = int(t.group(2)), int(t.group(3))
        if not row * col > 0:
            raise Refused(f"[{t.group(2)} {t.group(3)}] should be greater than 0 in [code] parameter.")
        for digits, value in ((t.group(2), row), (t.group(3), col)):
            if value > 2304:
                raise Refused(f"[{digits}] should be between [1～2304] in [code] parameter.")
        if first not in LETTERS:
            raise Refused(f"[{first}] should be one of [BCDEFGHIJK] in [code] parameter.")
        n = LETTERS[first][1]
        for digits, value in ((t.group(2), row), (t.group(3), col)):
            if value > n:
                raise Refused(f"[{digits}] should be between [1～{n}] in [code] parameter.")
        return _new(lon, lat, first, row, col)
    return _old(code, reset, lon, lat)


def _old(code, reset, lon, lat):
    def s(pattern, text):
        return re.search(pattern, text, FLAGS)

    if m := s(r"^\s*-\s*([A-D])\s*$", reset):
        p = "ABCD".find(m.group(1).upper())
        return _new(lon, lat, "B", math.ceil((p + 0.5) / 2), p % 2 + 1)
    if m := s(r"^\s*-\s*\[(\d{1,2})\]\s*$", reset):
        p = _range(m.group(1), 16)
        return _new(lon, lat, "C", math.ceil((p - 0.5) / 4), (p - 1) % 4 + 1)
    if m := s(r"^\s*-\s*\((\d{1,2})\)\s*$", reset):
        p = _range(m.group(1), 36)
        row = (p - 1) // 6 + 1
        return {"scale": 200000, "boundary": _bounds(lon, lat, 6, row, p - (row - 1) * 6)}
    m = s(r"^\s*-\s*(\d{1,3})(.*)$", reset)
    if not m:
        raise Refused("Invalid [code] parameter.")
    p = _range(m.group(1), 144)
    r, c = math.ceil((p - 0.5) / 12), (p - 1) % 12 + 1
    rest = m.group(2).strip()
    if not rest:
        return _new(lon, lat, "D", r, c)
    if m := s(r"^\s*-\s*([A-D])(.*)$", rest):
        p = "ABCD".find(m.group(1).upper())
        r, c = (r - 1) * 2 + math.ceil((p + 0.5) / 2), (c - 1) * 2 + p % 2 + 1
        rest = m.group(2).strip()
        if not rest:
            return _new(lon, lat, "E", r, c)
        m = s(r"^\s*-\s*([1-4])\s*$", rest)
        if not m:
            raise Refused(f"[{code}] should be between [1～4] in [code] parameter.")
        p = int(m.group(1))
        return _new(lon, lat, "F", (r - 1) * 2 + math.ceil((p - 0.5) / 2), (c - 1) * 2 + (p - 1) % 2 + 1)
    m = s(r"^\s*-\s*\((\d{1,2})\)(.*)$", rest)
    if not m:
        raise Refused("Invalid [code] parameter.")
    p = _range(m.group(1), 64)
    r, c = (r - 1) * 8 + math.ceil((p - 0.5) / 8), (c - 1) * 8 + (p - 1) % 8 + 1
    rest = m.group(2).strip()
    if not rest:
        return _new(lon, lat, "G", r, c)
    m = s(r"^\s*-\s*([abcd])(.*)$", rest)
    if not m:
        raise Refused("Invalid [code] parameter.")
    p = "abcd".find(m.group(1).lower())
    r, c = (r - 1) * 2 + math.ceil((p + 0.5) / 2), (c - 1) * 2 + p % 2 + 1
    rest = m.group(2).strip()
    if not rest:
        return _new(lon, lat, "H", r, c)
    for letter, pattern, k in (
        ("I", r"^\s*-\s*([1-9])(.*)$", 3),
        ("J", r"^\s*-\s*([1-4])(.*)$", 2),
        ("K", r"^\s*-\s*([1-4])(.*)$", 2),
    ):
        m = s(pattern, rest)
        if not m:
            raise Refused("Invalid [code] parameter.")
        p = int(m.group(1))
        r, c = (r - 1) * k + math.ceil((p - 0.5) / k), (c - 1) * k + (p - 1) % k + 1
        rest = m.group(2).strip()
        if not rest or letter == "K":
            return _new(lon, lat, letter, r, c)
