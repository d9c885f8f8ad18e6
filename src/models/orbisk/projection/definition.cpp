// ProjectionHelper.definition: the OGC WKT (version 1) text of a Gauss-Kruger,
// Lambert conformal conic, Albers equal-area or Web Mercator projected system
// on a spheroid of the registry read through the class received.
//
// Every value goes into its template as the interpreter's format(value, "")
// writes it, so integers stay plain digits (central meridian 99) and reals
// are written in their shortest repr (99.0, 1e-05).  The central meridian and
// false easting, taken as given, are written as the numbers they are: an int
// or a float as it is, any other real number (a numpy scalar, a Decimal, a
// Fraction) as its float value, since a reader of the text takes a number
// only in those forms (235/2 or True is no number to GDAL).  A truth value or
// a value that is no real number is refused by the parameter's name, and so,
// for every numeric parameter, is a value GDAL reads as no finite number: an
// infinity, a NaN, a signalling NaN, and a real number beyond a double's
// range (an int's digits too), each taken as the infinity of its sign, as its
// float or Decimal already is.
//
// The Albers and Web Mercator templates carry the EPSG codes of WGS 84 (its
// ellipsoid, datum and geographic system) and, for Web Mercator, of EPSG:3857
// itself.  GDAL and PROJ believe a code over the values beside it: a datum
// coded WGS 84 on another spheroid leaves no operation from EPSG:4326; the
// code 3857 makes GDAL rebuild EPSG:3857 for one direction of a
// transformation, and PROJ reads the name "WGS 84 / Pseudo-Mercator" as that
// system, whatever central meridian or false origin the text gives.
// So a code is written only where the text is what it names: the WGS 84 codes
// on the WGS 84 spheroid, and 3857 where the text is EPSG:3857.  On WGS 84
// with a central meridian or a false origin, Web Mercator names the method of
// EPSG:3857 (Popular Visualisation Pseudo Mercator) in place of Mercator_1SP,
// which on WGS 84 would be the ellipsoidal Mercator.  The Gauss-Kruger and
// Lambert templates are read by their values and stay as they are.
#include "module/convert.hpp"
#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/ref.hpp"
#include "projection/bindings.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace orbisk::projection {

namespace {

enum class Kind { GaussKruger, Lambert, Albers, WebMercator };

struct KindRow {
    Kind kind;
    std::vector<const char*> names;
};

const KindRow KINDS[] = {
    {Kind::GaussKruger, {"gauss-kruger", "gausskruger", "gauss"}},
    {Kind::Lambert, {"lambert_conformal_conic", "lambertconformalconic", "lambert"}},
    {Kind::Albers, {"albers_conic_equal_area", "albersconicequalarea", "albers"}},
    {Kind::WebMercator, {"webmercator", "pseudo-mercator"}},
};

// The templates split at their placeholders: n placeholders, n + 1 pieces,
// written from the fragments they share.  Every template opens with its
// title and the spheroid's name, datum, semi-major axis and inverse
// flattening, each a placeholder.
#define ORBISK_OPENING(title) "PROJCS[\"", " / " title "\",GEOGCS[\"", "\",DATUM[\"", "\",SPHEROID[\"", "\",", ","
// The prime meridian and the angle unit, closing the geographic system's
// codes' elements: after the spheroid's and datum's codes, or their closing
// brackets alone where the text names no code.
#define ORBISK_PRIMEM_DEGREE                                                                                      \
    "PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\"," \
    "\"9122\"]]"
#define ORBISK_WGS84_DATUM ",AUTHORITY[\"EPSG\",\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]]," ORBISK_PRIMEM_DEGREE
#define ORBISK_UNCODED_GEOGCS "]]," ORBISK_PRIMEM_DEGREE "],"
#define ORBISK_FALSE_ORIGIN "],PARAMETER[\"false_easting\",", "],PARAMETER[\"false_northing\","
#define ORBISK_METRE_EN \
    "],UNIT[\"metre\",1,AUTHORITY[\"EPSG\",\"9001\"]],AXIS[\"Easting\",EAST],AXIS[\"Northing\",NORTH]"
// A conic projection after its geographic system: origin latitude, central
// meridian (each under the method's own name), the two standard parallels
// and the false origin.
#define ORBISK_CONIC(method, latitude, longitude)                                                            \
    "PROJECTION[\"" method "\"],PARAMETER[\"" latitude "\",", "],PARAMETER[\"" longitude "\",",              \
        "],PARAMETER[\"standard_parallel_1\",", "],PARAMETER[\"standard_parallel_2\",", ORBISK_FALSE_ORIGIN, \
        ORBISK_METRE_EN "]"
// A Mercator after its geographic system: central meridian and false origin;
// `end` closes the text.
#define ORBISK_MERCATOR(method, end) \
    "PROJECTION[\"" method "\"],PARAMETER[\"central_meridian\",", ORBISK_FALSE_ORIGIN, ORBISK_METRE_EN end

const std::vector<const char*> GAUSS_KRUGER = {
    ORBISK_OPENING("Gauss-Kruger"),
    ",AUTHORITY[\"EPSG\",\"1024\"]],AUTHORITY[\"EPSG\",\"1043\"]]," ORBISK_PRIMEM_DEGREE
    ",AUTHORITY[\"EPSG\",\"4490\"]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",",
    "],PARAMETER[\"central_meridian\",",
    ORBISK_FALSE_ORIGIN,
    "],UNIT[\"metre\",1,AUTHORITY[\"EPSG\",\"9001\"]],AXIS[\"Northing\",NORTH],AXIS[\"Easting\",EAST]]",
};

const std::vector<const char*> LAMBERT = {
    ORBISK_OPENING("Lambert_Conformal_Conic"),
    ",AUTHORITY[\"EPSG\",\"7019\"]]]," ORBISK_PRIMEM_DEGREE
    "]," ORBISK_CONIC("Lambert_Conformal_Conic_2SP", "latitude_of_origin", "central_meridian"),
};

// Albers on WGS 84, with its ellipsoid and datum codes.
const std::vector<const char*> ALBERS = {
    ORBISK_OPENING("Albers_Conic_Equal_Area"),
    ORBISK_WGS84_DATUM "]," ORBISK_CONIC("Albers_Conic_Equal_Area", "latitude_of_center", "longitude_of_center"),
};

// Albers on a spheroid other than WGS 84: no ellipsoid or datum code.
const std::vector<const char*> ALBERS_UNCODED = {
    ORBISK_OPENING("Albers_Conic_Equal_Area"),
    ORBISK_UNCODED_GEOGCS ORBISK_CONIC("Albers_Conic_Equal_Area", "latitude_of_center", "longitude_of_center"),
};

// EPSG:3857 itself.
const std::vector<const char*> WEB_MERCATOR = {
    ORBISK_OPENING("Pseudo-Mercator"),
    ORBISK_WGS84_DATUM
    ",AUTHORITY[\"EPSG\",\"4326\"]]," ORBISK_MERCATOR("Mercator_1SP", ",AUTHORITY[\"EPSG\",\"3857\"]]"),
};

// Web Mercator on WGS 84 about another meridian or origin: the method of
// EPSG:3857 under a name PROJ does not take for that system, no code 3857.
const std::vector<const char*> WEB_MERCATOR_MOVED = {
    ORBISK_OPENING("Popular Visualisation Pseudo-Mercator"),
    ORBISK_WGS84_DATUM ",AUTHORITY[\"EPSG\",\"4326\"]]," ORBISK_MERCATOR("Popular_Visualisation_Pseudo_Mercator", "]"),
};

// Web Mercator on a spheroid other than WGS 84: Mercator_1SP on that
// spheroid, no code of WGS 84 or EPSG:3857.
const std::vector<const char*> WEB_MERCATOR_UNCODED = {
    ORBISK_OPENING("Pseudo-Mercator"),
    ORBISK_UNCODED_GEOGCS ORBISK_MERCATOR("Mercator_1SP", "]"),
};

#undef ORBISK_OPENING
#undef ORBISK_PRIMEM_DEGREE
#undef ORBISK_WGS84_DATUM
#undef ORBISK_UNCODED_GEOGCS
#undef ORBISK_FALSE_ORIGIN
#undef ORBISK_METRE_EN
#undef ORBISK_CONIC
#undef ORBISK_MERCATOR

// Whether a value is a number (an int or a float) equal to `target`, as the
// interpreter compares them; any other object is not.  -1 on an error.
int number_equals(PyObject* value, double target) {
    if (!PyFloat_Check(value) && !PyLong_Check(value)) return 0;
    Ref number(PyFloat_FromDouble(target));
    if (!number.get()) return -1;
    return PyObject_RichCompareBool(value, number.get(), Py_EQ);
}

// A truth value: bool, or NumPy's, known by its type's name (the module
// does not import NumPy for this).
bool is_truth_value(PyObject* value) {
    if (PyBool_Check(value)) return true;
    const char* name = Py_TYPE(value)->tp_name;
    return std::strcmp(name, "numpy.bool") == 0 || std::strcmp(name, "numpy.bool_") == 0;
}

// A parameter taken as given, as the text writes it: an exact float as it
// is (a new reference), an int within a double's range as the plain int of
// its value (a subclass's not as its own __format__ writes it), any other
// real number as a new float of its value (real_value's, so that one beyond
// a double's range, an int's digits included, is the infinity of its sign and
// a signalling NaN a NaN, which the range and finiteness tests refuse by
// name).  A truth value, or a value with no real value (a text, a complex
// number), raises the interface's TypeError naming the parameter; what the
// conversion itself raises passes through.
PyObject* as_number(PyObject* value, const char* name) {
    if (PyFloat_CheckExact(value)) return Py_NewRef(value);
    if (PyFloat_Check(value)) return PyFloat_FromDouble(PyFloat_AS_DOUBLE(value));
    double d;
    if (PyLong_Check(value) && !PyBool_Check(value)) {
        // int's own conversion copies a subclass's value into a plain int.
        Ref plain(PyLong_CheckExact(value) ? Py_NewRef(value) : PyLong_Type.tp_as_number->nb_int(value));
        if (!plain.get() || !real_value(plain.get(), d)) return nullptr;
        return std::isinf(d) ? PyFloat_FromDouble(d) : plain.release();
    }
    if (is_truth_value(value) || !has_real_value(value)) return incorrect_type(name, "float", value);
    if (!real_value(value, d)) return nullptr;
    return PyFloat_FromDouble(d);
}

// The largest false origin GDAL carries.  It hands PROJ a projection's
// parameters written to 15 significant digits, and above this double they
// read 1.79769313486232e+308, beyond a double's range, which PROJ refuses
// ("unhandled parameter value type"): such a value is no finite number to
// GDAL.
constexpr double LARGEST_FALSE_ORIGIN = 1.797693134862315e308;

// Refuses a false origin (an exact int or float) that GDAL reads as no finite
// number: an infinity, a NaN, or one beyond LARGEST_FALSE_ORIGIN.  False with
// the error set.
bool finite_number(PyObject* value, const char* name) {
    const double d = PyFloat_CheckExact(value) ? PyFloat_AS_DOUBLE(value) : PyLong_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred()) return false;
    if (std::fabs(d) <= LARGEST_FALSE_ORIGIN) return true;
    Ref text(PyObject_Repr(value));
    if (text.get()) fail_format("Invalid [%s: %U] parameter. Should be a finite number.", name, text.get());
    return false;
}

// format(value, "") as "{}".format(value) writes it.
PyObject* text_of(PyObject* value) {
    Ref spec(PyUnicode_FromStringAndSize("", 0));
    if (!spec.get()) return nullptr;
    return PyObject_Format(value, spec.get());
}

// The range message of a parameter, its value written as "{}".format(value)
// writes it.
PyObject* fail_range_of(const char* name, PyObject* value, const char* bounds) {
    Ref text(text_of(value));
    return text ? fail_invalid_range(text.get(), bounds, name) : nullptr;
}

PyObject* fail_latitude(const char* name, PyObject* value) { return fail_range_of(name, value, "-90 and +90"); }

}  // namespace

PyObject* helper_definition(Args& a) {
    const auto p = named<HELPER_DEFINITION_PARAMS>(a);
    PyObject* cls = a.recv;
    PyObject* projection = p.obj<"projection">();
    PyObject* crs = p.obj<"crs">();
    PyObject* central = p.obj<"centralMeridian">();
    PyObject* origin_latitude = p.obj<"originLatitude">();
    PyObject* false_easting = p.obj<"falseEasting">();
    PyObject* false_northing = p.obj<"falseNorthing">();
    PyObject* parallel1 = p.obj<"standard_parallel_1">();
    PyObject* parallel2 = p.obj<"standard_parallel_2">();

    // 1. The record: datum[crs] when crs is a key, else datum[2000].
    Ref registry(named_attr(cls, &Interned::datum));
    if (!registry.get()) return nullptr;
    int found = PySequence_Contains(registry.get(), crs);
    if (found < 0) return nullptr;
    Ref record;
    if (found) {
        record.reset(PyObject_GetItem(registry.get(), crs));
    } else {
        Ref key(PyLong_FromLong(2000));
        if (!key.get()) return nullptr;
        record.reset(PyObject_GetItem(registry.get(), key.get()));
    }
    if (!record.get()) return nullptr;

    // 2. spheroid, datum, a and the inverse flattening 1.0 / f.
    Ref spheroid(named_attr(record.get(), &Interned::spheroid));
    if (!spheroid.get()) return nullptr;
    Ref datum(named_attr(record.get(), &Interned::datum));
    if (!datum.get()) return nullptr;
    Ref axis(named_attr(record.get(), &Interned::a));
    if (!axis.get()) return nullptr;
    Ref flattening(named_attr(record.get(), &Interned::f));
    if (!flattening.get()) return nullptr;
    Ref one(PyFloat_FromDouble(1.0));
    if (!one.get()) return nullptr;
    Ref inverse(PyNumber_TrueDivide(one.get(), flattening.get()));
    if (!inverse.get()) return nullptr;

    // 3-4. The name, stripped and lower-cased as str.strip and str.lower do.
    Ref stripped(named_method(projection, &Interned::strip));
    if (!stripped.get()) return nullptr;
    Ref name(named_method(stripped.get(), &Interned::lower));
    if (!name.get()) return nullptr;
    const KindRow* row = nullptr;
    for (const KindRow& k : KINDS) {
        for (const char* n : k.names)
            if (PyUnicode_CompareWithASCIIString(name.get(), n) == 0) {
                row = &k;
                break;
            }
        if (row) break;
    }
    if (!row) {
        return fail_format(
            "Invalid [projection: %U] parameter. Should be one of [\"GaussKruger\", \"Lambert\", \"Albers\", "
            "\"WebMercator\"].",
            projection);
    }

    // 5. Defaults of the kind, keeping their kinds (integer 0, real 105.0 ...).
    const bool gauss = row->kind == Kind::GaussKruger;
    const bool mercator = row->kind == Kind::WebMercator;
    Ref easting(false_easting == Py_None ? (gauss ? PyFloat_FromDouble(500000.0) : PyLong_FromLong(0))
                                         : Py_NewRef(false_easting));
    if (!easting.get()) return nullptr;
    Ref meridian(central == Py_None ? (gauss || mercator ? PyLong_FromLong(0) : PyFloat_FromDouble(105.0))
                                    : Py_NewRef(central));
    if (!meridian.get()) return nullptr;

    // 6. Ranges, in the kind's order.  The central meridian, a number as the
    // text writes it, is compared as the interpreter compares it with the
    // integers -180 and 180: an int exactly, a float as a float, a NaN or an
    // infinity outside.
    meridian.reset(as_number(meridian.get(), "centralMeridian"));
    if (!meridian.get()) return nullptr;
    {
        Ref low(PyLong_FromLong(-180));
        Ref high(PyLong_FromLong(180));
        if (!low.get() || !high.get()) return nullptr;
        int inside = PyObject_RichCompareBool(low.get(), meridian.get(), Py_LE);
        if (inside < 0) return nullptr;
        if (inside) {
            inside = PyObject_RichCompareBool(meridian.get(), high.get(), Py_LE);
            if (inside < 0) return nullptr;
        }
        if (!inside) return fail_range_of("centralMeridian", meridian.get(), "-180 and +180");
    }
    if (!mercator) {
        if (!within(p.real<"originLatitude">(), -90, 90)) return fail_latitude("originLatitude", origin_latitude);
        if (!gauss) {
            if (!within(p.real<"standard_parallel_1">(), -90, 90))
                return fail_latitude("standard_parallel_1", parallel1);
            if (!within(p.real<"standard_parallel_2">(), -90, 90))
                return fail_latitude("standard_parallel_2", parallel2);
        }
    }
    // The false origin: numbers, and finite ones.
    easting.reset(as_number(easting.get(), "falseEasting"));
    if (!easting.get() || !finite_number(easting.get(), "falseEasting") ||
        !finite_number(false_northing, "falseNorthing"))
        return nullptr;

    // 7. Fill the template, with the codes that hold for these values.
    bool wgs84 = false, at_origin = false;
    if (row->kind == Kind::Albers || mercator) {
        int same = number_equals(axis.get(), 6378137.0);
        if (same > 0) same = number_equals(inverse.get(), 298.257223563);
        if (same < 0) return nullptr;
        wgs84 = same;
        if (wgs84 && mercator) {
            int zero = number_equals(meridian.get(), 0.0);
            if (zero > 0) zero = number_equals(easting.get(), 0.0);
            if (zero > 0) zero = number_equals(false_northing, 0.0);
            if (zero < 0) return nullptr;
            at_origin = zero;
        }
    }
    const std::vector<const char*>* pieces = nullptr;
    std::vector<PyObject*> values = {spheroid.get(), spheroid.get(), datum.get(),
                                     spheroid.get(), axis.get(),     inverse.get()};
    switch (row->kind) {
    case Kind::GaussKruger:
        pieces = &GAUSS_KRUGER;
        values.insert(values.end(), {origin_latitude, meridian.get(), easting.get(), false_northing});
        break;
    case Kind::Lambert:
        pieces = &LAMBERT;
        values.insert(values.end(),
                      {origin_latitude, meridian.get(), parallel1, parallel2, easting.get(), false_northing});
        break;
    case Kind::Albers:
        pieces = wgs84 ? &ALBERS : &ALBERS_UNCODED;
        values.insert(values.end(),
                      {origin_latitude, meridian.get(), parallel1, parallel2, easting.get(), false_northing});
        break;
    case Kind::WebMercator:
        pieces = !wgs84 ? &WEB_MERCATOR_UNCODED : at_origin ? &WEB_MERCATOR : &WEB_MERCATOR_MOVED;
        values.insert(values.end(), {meridian.get(), easting.get(), false_northing});
        break;
    }
    Ref parts(PyList_New(0));
    if (!parts.get()) return nullptr;
    for (std::size_t i = 0; i < pieces->size(); ++i) {
        Ref piece(PyUnicode_FromString((*pieces)[i]));
        if (!piece.get() || PyList_Append(parts.get(), piece.get()) < 0) return nullptr;
        if (i < values.size()) {
            Ref text(text_of(values[i]));
            if (!text.get() || PyList_Append(parts.get(), text.get()) < 0) return nullptr;
        }
    }
    Ref empty(PyUnicode_FromStringAndSize("", 0));
    if (!empty.get()) return nullptr;
    return PyUnicode_Join(empty.get(), parts.get());
}

}  // namespace orbisk::projection
