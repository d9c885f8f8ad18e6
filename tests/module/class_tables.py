"""The operations' rows as the C++ class tables write them
(src/models/orbisk/*/class_table.cpp), read from the source: each row's
declared name, help summary and ":return:" text, in the table's order.

A row is an initializer of `OpSpec` (module/op.hpp), whose fields are read
from the struct itself, or a macro of the same file whose body is one; the
summary and the ":return:" text are one or more adjacent string literals, a
macro or text constant of the file or a macro of module/classes.hpp that
makes them (RET), or nullptr for none.  Anything else fails loudly, so that a row written another way is
taught here rather than misread."""

import functools
import pathlib
import re

SOURCE = pathlib.Path(__file__).resolve().parents[2] / "src" / "models" / "orbisk"

TOKEN = re.compile(
    r"""
      (?P<comment>//[^\n]*|/\*.*?\*/)
    | (?P<string>"(?:[^"\\\n]|\\.)*")
    | (?P<char>'(?:[^'\\\n]|\\.)*')
    | (?P<directive>^[ \t]*\#(?:[^\n\\]|\\.|\\\n)*)
    | (?P<word>[A-Za-z_]\w*)
    | (?P<number>\d[\w.']*)
    | (?P<space>\s+)
    | (?P<punct>::|\S)
    """,
    re.S | re.M | re.X,
)
ESCAPE = re.compile(rb"\\(x[0-9A-Fa-f]+|[0-7]{1,3}|.)", re.S)
SIMPLE_ESCAPES = {b"n": b"\n", b"t": b"\t", b"r": b"\r", b"0": b"\0", b"\\": b"\\", b'"': b'"', b"'": b"'", b"?": b"?"}


def tokens(text):
    """(kind, text) of every token but blanks and comments."""
    return [(m.lastgroup, m.group()) for m in TOKEN.finditer(text) if m.lastgroup not in ("comment", "space")]


def literal(token):
    """The text of a string literal token, its escapes read as C++ reads them."""

    def escape(m):
        e = m.group(1)
        if e in SIMPLE_ESCAPES:
            return SIMPLE_ESCAPES[e]
        if e[:1] == b"x":
            return bytes([int(e[1:], 16)])
        if e[:1].isdigit():
            return bytes([int(e, 8)])
        raise ValueError(f"unknown escape \\{e.decode()} in {token}")

    return ESCAPE.sub(escape, token[1:-1].encode("utf-8")).decode("utf-8")


def group(toks, i):
    """The items of the bracketed group opening at toks[i], split at its own
    commas (each item a list of tokens and nested groups), and the index
    past its end."""
    closing = {"{": "}", "(": ")", "[": "]"}[toks[i][1]]
    items, item, i = [], [], i + 1
    while toks[i][1] != closing:
        kind, text = toks[i]
        if text in ("{", "(", "["):
            inner, i = group(toks, i)
            item.append((text, inner))
            continue
        if text == ",":
            items.append(item)
            item = []
        else:
            item.append((kind, text))
        i += 1
    if item:
        items.append(item)
    return items, i + 1


def array(path, name):
    """The initializers of the C++ array `name[] = {...}` of `path` (under
    the source folder), each a list of its fields' tokens."""
    toks = tokens((SOURCE / path).read_text(encoding="utf-8"))
    for i in range(len(toks) - 4):
        if toks[i][1] == name and [t for _, t in toks[i + 1 : i + 5]] == ["[", "]", "=", "{"]:
            return group(toks, i + 4)[0]
    raise LookupError(f"{path} has no array {name}")


def opspec_fields():
    """The field names of OpSpec, in order, from its definition in the
    kernel's headers."""
    for path in sorted((SOURCE / "module").glob("*.hpp")):
        toks = tokens(path.read_text(encoding="utf-8"))
        for start in range(len(toks) - 2):
            if [t for _, t in toks[start : start + 3]] == ["struct", "OpSpec", "{"]:
                break
        else:
            continue
        fields, last, initializer = [], None, False
        for kind, text in toks[start + 3 :]:
            if text == "}":
                return fields
            if text == ";":
                if not initializer:
                    fields.append(last)
                last, initializer = None, False
            elif text == "=" and not initializer:
                fields.append(last)
                initializer = True
            elif kind == "word" and not initializer:
                last = text
    raise LookupError("no definition of struct OpSpec in src/models/orbisk/module/")


def macros(toks):
    """{name: (parameters, body tokens)} of the function-like macros."""
    found = {}
    for kind, text in toks:
        m = kind == "directive" and re.match(r"\s*#\s*define\s+(\w+)\(([^)]*)\)(.*)", text.replace("\\\n", " "), re.S)
        if m:
            found[m.group(1)] = ([p.strip() for p in m.group(2).split(",")], tokens(m.group(3)))
    return found


def constants(toks):
    """{name: literal tokens} of the file's texts `const char NAME[] = "...";`,
    as macros without parameters (None)."""
    found = {}
    for i in range(len(toks) - 5):
        if [t for _, t in toks[i : i + 2]] == ["const", "char"] and [t for _, t in toks[i + 3 : i + 6]] == [
            "[",
            "]",
            "=",
        ]:
            end = i + 6
            while end < len(toks) and toks[end][0] == "string":
                end += 1
            if end > i + 6 and toks[end][1] == ";":
                found[toks[i + 2][1]] = (None, toks[i + 6 : end])
    return found


def shared_macros():
    """The function-like macros that the class tables share (module/classes.hpp's RET)."""
    return macros(tokens((SOURCE / "module" / "classes.hpp").read_text(encoding="utf-8")))


def text_of(item, where, defined=None):
    """The text of a field: adjacent string literals joined, None for nullptr;
    a macro or text constant of `defined` whose expansion is such literals,
    expanded."""
    if item == [("word", "nullptr")]:
        return None
    if defined and len(item) == 1 and item[0][0] == "word" and defined.get(item[0][1], (0,))[0] is None:
        return text_of(defined[item[0][1]][1], where)
    if defined and len(item) == 2 and item[0][0] == "word" and item[0][1] in defined and item[1][0] == "(":
        params, body = defined[item[0][1]]
        args = dict(zip(params, item[1][1]))
        return text_of([t for kind, text in body for t in args.get(text, [(kind, text)])], where)
    if item and all(kind == "string" for kind, _ in item):
        return "".join(literal(t) for _, t in item)
    raise ValueError(f"{where}: not a text written as literals: {item}")


def row_fields(item, defined, where):
    """The fields of one row of a table: an initializer, or a macro's
    initializer with the invocation's arguments in place of its parameters."""
    if len(item) == 1 and item[0][0] == "{":
        return item[0][1]
    if len(item) == 2 and item[0][0] == "word" and item[0][1] in defined and item[1][0] == "(":
        params, body = defined[item[0][1]]
        args = dict(zip(params, item[1][1]))
        fields, _ = group(body, 0)
        return [args.get(f[0][1], f) if len(f) == 1 and f[0][0] == "word" else f for f in fields]
    raise ValueError(f"{where}: a row neither an initializer nor a macro of the file: {item}")


class MissingRow(LookupError):
    """An operation the tests expect that its class table declares no row for."""


@functools.cache
def tables():
    """{class name: (its class table's path, [(declared name, {"summary": ...,
    "returns": ...}), ...] in the table's order)}."""
    fields = opspec_fields()
    name_at = fields.index("name")
    read = {field: fields.index(field) for field in ("summary", "returns")}
    shared = shared_macros()
    tables = {}
    for path in sorted(SOURCE.glob("*/class_table.cpp")):
        toks = tokens(path.read_text(encoding="utf-8"))
        defined = macros(toks)
        texts_defined = shared | constants(toks) | defined
        for i in range(len(toks) - 3):
            if toks[i][1] == "ClassSpec" and toks[i + 2][1] == "=" and toks[i + 3][1] == "{":
                spec, _ = group(toks, i + 3)
                cls = text_of(spec[0], path.name)
                ops = next(f[0][1] for f in spec[1:] if len(f) == 1 and f[0][0] == "{")
                table = []
                for item in ops:
                    row = row_fields(item, defined, f"{path.name}, {cls}")
                    name = text_of(row[name_at], f"{path.name}, {cls}")
                    texts = {
                        field: text_of(row[at], f"{path.name}, {cls}.{name}", texts_defined)
                        for field, at in read.items()
                    }
                    table.append((name, texts))
                tables[cls] = (path, table)
    return tables


def row_texts(cls, declared):
    """The texts of the operation's row.  An operation without a row fails
    naming the class table that lacks it and the step of the checklist that
    writes it."""
    step = 'docs/architecture.md, "Adding an operation", step 2'
    if cls not in tables():
        raise MissingRow(f"no class table declares {cls} (src/models/orbisk/*/class_table.cpp; {step})")
    path, table = tables()[cls]
    found = dict(table)
    if declared not in found:
        raise MissingRow(
            f"{cls}.{declared} has no row in {path.relative_to(SOURCE.parents[2]).as_posix()}: "
            f"write its OpSpec there ({step})"
        )
    return found[declared]


def summary(cls, declared):
    """The summary that the class table gives the operation: the first line
    of its help text."""
    return row_texts(cls, declared)["summary"]


def returns(cls, declared):
    """What the class table says the operation returns: its help text's
    ":return:" line, without the label."""
    return row_texts(cls, declared)["returns"]
