"""The hostile objects the operations' fuzz driver (fuzz_driver.py) passes:
numbers, texts, lists and dictionaries that raise, lie about their length,
change under the reader or refer to themselves, and look-alikes of the
geometry engine's and OGR's objects."""


class Boom(Exception):
    pass


class RaisingNumber:
    """Every conversion raises."""

    def __float__(self):
        raise Boom("float")

    def __index__(self):
        raise Boom("index")

    def __int__(self):
        raise Boom("int")

    def __repr__(self):
        raise Boom("repr")

    def __str__(self):
        raise Boom("str")

    def __eq__(self, other):
        raise Boom("eq")

    def __hash__(self):
        raise Boom("hash")

    def __bool__(self):
        raise Boom("bool")

    def __len__(self):
        raise Boom("len")

    def __iter__(self):
        raise Boom("iter")


class Mutator:
    """Converts to a number, and on the way clears, grows or rewrites the
    containers it was put into."""

    def __init__(self, mode, value=1.0):
        self.mode = mode
        self.value = value
        self.victims = []

    def _strike(self):
        for v in self.victims:
            try:
                if self.mode == "clear":
                    v.clear()
                elif self.mode == "append":
                    if isinstance(v, list):
                        v.extend([[1.0, 2.0]] * 50)
                    else:
                        for k in range(50):
                            v[f"k{k}"] = k
                elif self.mode == "replace":
                    if isinstance(v, list):
                        for k in range(len(v)):
                            v[k] = None
                    else:
                        for k in list(v):
                            v[k] = None
                elif self.mode == "pop" and v:
                    if isinstance(v, list):
                        v.pop()
                    else:
                        v.popitem()
            except Exception:
                pass

    def __float__(self):
        self._strike()
        return float(self.value)

    def __index__(self):
        self._strike()
        return int(self.value)

    __int__ = __index__

    def __repr__(self):
        self._strike()
        return "1.0"

    def __str__(self):
        self._strike()
        return "1.0"

    def __eq__(self, other):
        self._strike()
        return False

    def __hash__(self):
        self._strike()
        return 7

    def __bool__(self):
        self._strike()
        return True

    def __len__(self):
        self._strike()
        return 2

    def __iter__(self):
        self._strike()
        return iter([1.0, 2.0])


class SubInt(int):
    pass


class SubFloat(float):
    def __float__(self):
        return 3.5


class SubStr(str):
    def __str__(self):
        return "POINT (1 2)"

    def __eq__(self, other):
        return str.__eq__(self, other)

    __hash__ = str.__hash__


class RaisingStr(str):
    def __eq__(self, other):
        raise Boom("str eq")

    def __hash__(self):
        raise Boom("str hash")

    def __str__(self):
        raise Boom("str str")


class SubList(list):
    def __len__(self):
        return 1000

    def __iter__(self):
        return iter([1.0])

    def __getitem__(self, i):
        raise Boom("getitem")


class LyingList(list):
    """Claims items it does not have and mutates itself when iterated."""

    def __iter__(self):
        self.clear()
        return list.__iter__(self)

    def __len__(self):
        return 5


class SubDict(dict):
    def __getitem__(self, k):
        raise Boom("dict getitem")

    def get(self, k, d=None):
        raise Boom("dict get")

    def keys(self):
        raise Boom("dict keys")

    def items(self):
        raise Boom("dict items")


class ClearingDict(dict):
    def __getitem__(self, k):
        v = dict.__getitem__(self, k)
        self.clear()
        return v

    def get(self, k, d=None):
        v = dict.get(self, k, d)
        self.clear()
        return v


class SubTuple(tuple):
    def __len__(self):
        return 9

    def __getitem__(self, i):
        raise Boom("tuple getitem")


class HasGeoInterface:
    def __init__(self, value):
        self.value = value

    @property
    def __geo_interface__(self):
        return self.value


class FakeGeometry:
    """Looks a bit like an engine or OGR object and lies."""

    geom_type = "Polygon"
    is_empty = False
    has_z = False

    @property
    def wkb(self):
        raise Boom("wkb")

    @property
    def wkt(self):
        return "POLYGON ((0 0, 1 0"

    def ExportToWkb(self, *a):
        return b"\x01\x02"

    def ExportToWkt(self):
        return "POINT (nan"

    def GetGeometryType(self):
        return 10**30


def deep_list(depth, leaf=1.0):
    x = [leaf, leaf]
    for _ in range(depth):
        x = [x]
    return x


def deep_dict(depth):
    x = {"type": "Point", "coordinates": [1, 2]}
    for _ in range(depth):
        x = {"type": "GeometryCollection", "geometries": [x]}
    return x


def self_list():
    x = [1.0, 2.0]
    x.append(x)
    return x


def self_dict():
    d = {"type": "GeometryCollection"}
    d["geometries"] = [d]
    return d


def self_coords():
    c = [[0.0, 0.0], [1.0, 0.0]]
    c.append(c)
    return {"type": "LineString", "coordinates": c}
