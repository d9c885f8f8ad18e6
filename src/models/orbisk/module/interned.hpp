// The interned attribute and key names (and the few integer keys, and the
// tuples of keyword names that calls by name pass) that the binding layer
// reads and writes, in one table: each is spelt once, made together at first
// use and kept for the life of the module.  The stored names of the
// operations others call are here too (module/op_refs.hpp names them by
// member).  Reaching the table costs a load and a test, so hot paths read it
// on every call.
//
// A list of names that one file alone reads may stand beside that user
// instead (docs/architecture.md names each); a name is spelt in one list
// only, which tests/module/test_interned_names.py holds.
//
// Add a name by adding one row below; its member is the first column.
#pragma once

#include <Python.h>

#include <initializer_list>

#include "module/geometry_types.hpp"

namespace orbisk {

// Each row X(member, text) is expanded twice: into a PyObject* field of Interned named by the
// first column, and in make_interned into PyUnicode_InternFromString(text), stored in that field
// only while it is still null. The member need not match the text, as with clone for "Clone" or
// empty for the empty text, and members that would clash with C++ keywords carry a trailing
// underscore (new_, return_, this_). Rows of ORBISK_INTERNED_KWNAMES name these members directly,
// so renaming a member here means renaming it in those rows too, or the build fails.
#define ORBISK_INTERNED_NAMES(X)                             \
    X(a, "a")                                                \
    X(acos, "acos")                                          \
    X(affinity, "affinity")                                  \
    X(albers, "albers")                                      \
    X(all, "all")                                            \
    X(altitude, "_Astronomy__altitude")                      \
    X(altzone, "altzone")                                    \
    X(append, "append")                                      \
    X(area, "area")                                          \
    X(ascontiguousarray, "ascontiguousarray")                \
    X(asin, "asin")                                          \
    X(astimezone, "astimezone")                              \
    X(astronomy, "Astronomy")                                \
    X(atan2, "atan2")                                        \
    X(attrgetter, "attrgetter")                              \
    X(attrib, "attrib")                                      \
    X(axisorder, "axisorder")                                \
    X(azimuth, "_Astronomy__azimuth")                        \
    X(boundary, "boundary")                                  \
    X(bounds, "bounds")                                      \
    X(build, "build")                                        \
    X(byte_order, "byte_order")                              \
    X(central_meridian, "centralMeridian")                   \
    X(centroid, "centroid")                                  \
    X(clone, "Clone")                                        \
    X(co_argcount, "co_argcount")                            \
    X(co_cellvars, "co_cellvars")                            \
    X(co_code, "co_code")                                    \
    X(co_consts, "co_consts")                                \
    X(co_flags, "co_flags")                                  \
    X(co_freevars, "co_freevars")                            \
    X(co_kwonlyargcount, "co_kwonlyargcount")                \
    X(co_names, "co_names")                                  \
    X(co_posonlyargcount, "co_posonlyargcount")              \
    X(co_varnames, "co_varnames")                            \
    X(compile, "compile")                                    \
    X(contains, "contains")                                  \
    X(contains_scalar, "contains_scalar")                    \
    X(coord, "coord")                                        \
    X(coordinate_transformation, "CoordinateTransformation") \
    X(coordinates, "coordinates")                            \
    X(coords, "coords")                                      \
    X(corner, "_MapGrid__corner1000000")                     \
    X(cos, "cos")                                            \
    X(count, "count")                                        \
    X(create_geometry_from_json, "CreateGeometryFromJson")   \
    X(crs, "crs")                                            \
    X(cs, "cs")                                              \
    X(decimal, "decimal")                                    \
    X(decimal_type, "Decimal")                               \
    X(datetime, "datetime")                                  \
    X(datum, "datum")                                        \
    X(day, "day")                                            \
    X(daylight, "daylight")                                  \
    X(declination, "_Astronomy__declination")                \
    X(decode, "decode")                                      \
    X(docinfo, "docinfo")                                    \
    X(dumps, "dumps")                                        \
    X(dunder_builtins, "__builtins__")                       \
    X(dunder_copy, "__copy__")                               \
    X(dunder_func, "__func__")                               \
    X(dunder_init, "__init__")                               \
    X(dunder_new, "__new__")                                 \
    X(dunder_version, "__version__")                         \
    X(dunder_name, "__name__")                               \
    X(east, "east")                                          \
    X(ecliptic_longitude, "_Astronomy__eclipticLongitude")   \
    X(element, "Element")                                    \
    X(element_type, "_Element")                              \
    X(empty, "")                                             \
    X(empty_method, "empty")                                 \
    X(empty_shape, "_empty_shape_for_no_coordinates")        \
    X(encode_v32, "encode_v32")                              \
    X(end, "end")                                            \
    X(entity, "Entity")                                      \
    X(etree, "etree")                                        \
    X(export_to_json, "ExportToJson")                        \
    X(export_to_wkt, "ExportToWkt")                          \
    X(f, "f")                                                \
    X(file, "__file__")                                      \
    X(find, "find")                                          \
    X(findall, "findall")                                    \
    X(flag, "flag")                                          \
    X(float64, "float64")                                    \
    X(from_shapely, "fromShapely")                           \
    X(from_wkb, "from_wkb")                                  \
    X(fromkeys, "fromkeys")                                  \
    X(fromstring, "fromstring")                              \
    X(gauss_kruger, "gaussKruger")                           \
    X(geo_interface, "__geo_interface__")                    \
    X(geos_exception, "GEOSException")                       \
    X(geom_type, "geom_type")                                \
    X(geometries, "geometries")                              \
    X(geometry, "geometry")                                  \
    X(geometry_class, "Geometry")                            \
    X(get, "get")                                            \
    X(get_xy, "getXY")                                       \
    X(getparent, "getparent")                                \
    X(getroottree, "getroottree")                            \
    X(get_coordinates, "get_coordinates")                    \
    X(get_geometry_count, "GetGeometryCount")                \
    X(get_geometry_name, "GetGeometryName")                  \
    X(get_geometry_ref, "GetGeometryRef")                    \
    X(get_geometry, "get_geometry")                          \
    X(get_exterior_ring, "get_exterior_ring")                \
    X(get_interior_ring, "get_interior_ring")                \
    X(get_num_interior_rings, "get_num_interior_rings")      \
    X(get_num_geometries, "get_num_geometries")              \
    X(get_srid, "get_srid")                                  \
    X(get_type_id, "get_type_id")                            \
    X(getattr, "getattr")                                    \
    X(group, "group")                                        \
    X(gx, "gx")                                              \
    X(gx_coord, "gx:coord")                                  \
    X(hasattr, "hasattr")                                    \
    X(hex, "hex")                                            \
    X(hour, "hour")                                          \
    X(href, "{http://www.w3.org/1999/xlink}href")            \
    X(ident, "ident")                                        \
    X(ignorecase, "IGNORECASE")                              \
    X(import_from_epsg, "ImportFromEPSG")                    \
    X(include_srid, "include_srid")                          \
    X(intc, "intc")                                          \
    X(internal_dtd, "internalDTD")                           \
    X(intersections, "intersections")                        \
    X(is_coordinates_empty, "_is_coordinates_empty")         \
    X(is_crs_yx, "is_crs_yx")                                \
    X(is_empty, "is_empty")                                  \
    X(is_empty_method, "IsEmpty")                            \
    X(is_empty_scalar, "is_empty_scalar")                    \
    X(is_same, "IsSame")                                     \
    X(is_snan, "is_snan")                                    \
    X(iselement, "iselement")                                \
    X(isinstance, "isinstance")                              \
    X(iter, "iter")                                          \
    X(isinf, "isinf")                                        \
    X(isnan, "isnan")                                        \
    X(itemgetter, "itemgetter")                              \
    X(json, "json")                                          \
    X(julian_to_utc, "JulianToUTC")                          \
    X(kml_inner_rings, "innerBoundaryIs/LinearRing")         \
    X(kml_outer_ring, "outerBoundaryIs/LinearRing")          \
    X(latitude, "latitude")                                  \
    X(len, "len")                                            \
    X(length, "length")                                      \
    X(lib, "lib")                                            \
    X(libxml_version, "LIBXML_VERSION")                      \
    X(line, "line")                                          \
    X(linear_ring, "LinearRing")                             \
    X(list, "list")                                          \
    X(literal_eval, "literal_eval")                          \
    X(loads, "loads")                                        \
    X(longitude, "longitude")                                \
    X(lower, "lower")                                        \
    X(main_thread, "main_thread")                            \
    X(map, "map")                                            \
    X(mapcode, "_MapGrid__mapcode")                          \
    X(mapword, "_MapGrid__mapword")                          \
    X(mapword5000, "_MapGrid__mapword5000")                  \
    X(match, "match")                                        \
    X(math, "math")                                          \
    X(max, "max")                                            \
    X(maybe_swap_coordinates, "maybe_swap_coordinates")      \
    X(microsecond, "microsecond")                            \
    X(min, "min")                                            \
    X(minute, "minute")                                      \
    X(modf, "modf")                                          \
    X(month, "month")                                        \
    X(morph_to_esri, "MorphToESRI")                          \
    X(multiline, "MULTILINE")                                \
    X(name, "name")                                          \
    X(nan_constant, "NaN")                                   \
    X(ndarray, "ndarray")                                    \
    X(neg_inf, "NegInf")                                     \
    X(new_, "new")                                           \
    X(north, "north")                                        \
    X(now, "now")                                            \
    X(np, "np")                                              \
    X(object, "object")                                      \
    X(object_dtype, "O")                                     \
    X(ogr, "ogr")                                            \
    X(old, "old")                                            \
    X(origin, "origin")                                      \
    X(origin_latitude, "originLatitude")                     \
    X(osr, "osr")                                            \
    X(parallel1, "parallel1")                                \
    X(parallel2, "parallel2")                                \
    X(parse, "parse")                                        \
    X(parser, "parser")                                      \
    X(perimeter, "perimeter")                                \
    X(pi, "pi")                                              \
    X(pickle, "pickle")                                      \
    X(point_on_surface, "point_on_surface")                  \
    X(point, "point")                                        \
    X(points, "points")                                      \
    X(polygon, "polygon")                                    \
    X(pop, "pop")                                            \
    X(pos_inf, "PosInf")                                     \
    X(pow, "pow")                                            \
    X(project, "project")                                    \
    X(projection, "Projection")                              \
    X(properties, "properties")                              \
    X(pygml, "pygml")                                        \
    X(pytz, "pytz")                                          \
    X(re_crs_code, "RE_CRS_CODE")                            \
    X(registry, "registry")                                  \
    X(remarks, "remarks")                                    \
    X(remove, "remove")                                      \
    X(return_, "return")                                     \
    X(right_ascension, "_Astronomy__rightAscension")         \
    X(rotate, "rotate")                                      \
    X(round, "round")                                        \
    X(round_method, "__round__")                             \
    X(scale, "scale")                                        \
    X(scalecode, "_MapGrid__scalecode")                      \
    X(second, "second")                                      \
    X(set, "set")                                            \
    X(set_axis_mapping_strategy, "SetAxisMappingStrategy")   \
    X(set_from_user_input, "SetFromUserInput")               \
    X(set_srid, "set_srid")                                  \
    X(shape, "shape")                                        \
    X(shapely, "shapely")                                    \
    X(shapely_geometry, "shapely.geometry")                  \
    X(shapely_lib, "shapely.lib")                            \
    X(sidereal_time, "_Astronomy__siderealTime")             \
    X(sin, "sin")                                            \
    X(skew, "skew")                                          \
    X(solar_mean_anomaly, "_Astronomy__solarMeanAnomaly")    \
    X(sort, "sort")                                          \
    X(source_projection, "sourceProjection")                 \
    X(source_scale, "_ProjectionHelper__sourceScale")        \
    X(south, "south")                                        \
    X(spatial_reference, "SpatialReference")                 \
    X(spheroid, "spheroid")                                  \
    X(split, "split")                                        \
    X(sqrt, "sqrt")                                          \
    X(srs_dimension, "srsDimension")                         \
    X(srs_name, "srsName")                                   \
    X(step, "step")                                          \
    X(strip, "strip")                                        \
    X(sub, "sub")                                            \
    X(sub_element, "SubElement")                             \
    X(sum, "sum")                                            \
    X(sun_coords, "_Astronomy__sunCoords")                   \
    X(sunshine, "_sunshine")                                 \
    X(svg, "svg")                                            \
    X(swap_xy, "swapXY")                                     \
    X(tag, "tag")                                            \
    X(tan, "tan")                                            \
    X(target_projection, "targetProjection")                 \
    X(target_scale, "_ProjectionHelper__targetScale")        \
    X(text, "text")                                          \
    X(this_, "this")                                         \
    X(timezone, "timezone")                                  \
    X(to2000_year, "_Astronomy__to2000Year")                 \
    X(to_geojson, "to_geojson")                              \
    X(to_gml, "toGml")                                       \
    X(to_kml, "toKml")                                       \
    X(to_shapely, "toShapely")                               \
    X(to_wkb, "to_wkb")                                      \
    X(to_wkb_op, "toWkb")                                    \
    X(to_wkt, "toWkt")                                       \
    X(tostring, "tostring")                                  \
    X(ts, "ts")                                              \
    X(traditional_gis_order, "OAMS_TRADITIONAL_GIS_ORDER")   \
    X(transform_point, "TransformPoint")                     \
    X(transformer, "_ProjectionHelper__transformer")         \
    X(translate, "translate")                                \
    X(tuple, "tuple")                                        \
    X(twin, "_orbisk_batch_twin")                            \
    X(type, "type")                                          \
    X(types, "types")                                        \
    X(tz, "tz")                                              \
    X(tzinfo, "tzinfo")                                      \
    X(tzlocal, "tzlocal")                                    \
    X(tzname, "tzname")                                      \
    X(uint8, "uint8")                                        \
    X(unions, "unions")                                      \
    X(upper, "upper")                                        \
    X(use_exceptions, "UseExceptions")                       \
    X(use_exceptions_own, "_UseExceptions")                  \
    X(use_radians, "use_radians")                            \
    X(utc_to_julian, "UTCtoJulian")                          \
    X(utf_8, "utf-8")                                        \
    X(v3_common, "v3_common")                                \
    X(v32, "v32")                                            \
    X(values, "values")                                      \
    X(weak_key_dictionary, "WeakKeyDictionary")              \
    X(west, "west")                                          \
    X(x, "x")                                                \
    X(xfact, "xfact")                                        \
    X(xml_parser, "XMLParser")                               \
    X(xoff, "xoff")                                          \
    X(xpath, "xpath")                                        \
    X(xs, "xs")                                              \
    X(y, "y")                                                \
    X(year, "year")                                          \
    X(yfact, "yfact")                                        \
    X(yoff, "yoff")                                          \
    X(ys, "ys")                                              \
    X(zeros, "zeros")                                        \
    X(zfact, "zfact")                                        \
    X(zoff, "zoff")                                          \
    X(zone, "zone")                                          \
    X(zone_code, "zoneCode")

// Each row X(member, value) becomes a field of Interned, filled by make_interned with
// PyLong_FromLong(value), so every value must fit in a C long. For example, epsg4326 holds the
// Python int 4326 and minus180 the int -180. These rows share one struct with the name rows, so a
// member here must not repeat a member of the name or keyword lists.
#define ORBISK_INTERNED_INTS(X) \
    X(zero, 0)                  \
    X(one, 1)                   \
    X(two, 2)                   \
    X(minus1, -1)               \
    X(minus180, -180)           \
    X(key1954, 1954)            \
    X(key1980, 1980)            \
    X(key1984, 1984)            \
    X(key2000, 2000)            \
    X(epsg4326, 4326)

// Keyword names of the calls made by name, as vectorcall takes them: each a
// tuple of names of the table above, named by their members.
#define ORBISK_INTERNED_KWNAMES(X)                                                                         \
    X(coordinates_crs, coordinates, crs)                                                                   \
    X(longitude_only, longitude)                                                                           \
    X(longitude_zone_code, longitude, zone_code)                                                           \
    X(gauss_kruger_forward_kw, central_meridian, longitude, latitude, crs)                                 \
    X(conic_forward_kw, longitude, latitude, central_meridian, origin_latitude, parallel1, parallel2, crs) \
    X(to_wkb_kw, hex, byte_order, include_srid)                                                            \
    X(rotate_kw, origin, use_radians)                                                                      \
    X(scale_kw, xfact, yfact, zfact, origin)                                                               \
    X(skew_kw, xs, ys, origin, use_radians)                                                                \
    X(translate_kw, xoff, yoff, zoff)

namespace detail {
// Declared before Interned so that the struct's friend declaration can name this function; it is
// declared again further down with its contract.
bool make_interned();
}

// The single table type, of which only detail::interned_table is used. Every field starts as
// nullptr, and make_interned fills only the fields that are still null, so a make that failed
// partway resumes at the first missing entry on the next call. Entries are strong references that
// nothing shown releases. A keyword row such as X(coordinates_crs, coordinates, crs) becomes the
// field coordinates_crs, holding a 2-tuple of the coordinates and crs entries.
struct Interned {
// The macro ignores everything after the first argument, so the same expansion works for the
// two-column name and int rows and for the variable-length keyword rows. Each use declares one
// pointer field with a null default.
#define ORBISK_MEMBER(id, ...) PyObject* id = nullptr;
    // All three lists expand into one struct scope, which is why a member name may appear in only
    // one of them: a repeated member is a redeclaration and fails to compile.
    ORBISK_INTERNED_NAMES(ORBISK_MEMBER)
    ORBISK_INTERNED_INTS(ORBISK_MEMBER)
    ORBISK_INTERNED_KWNAMES(ORBISK_MEMBER)
#undef ORBISK_MEMBER
    // The geometry type names (module/geometry_types.hpp), by GType.
    PyObject* geometry_type[GEOMETRY_TYPE_COUNT] = {};

private:
    // The friend declaration lets make_interned call the private make_kwnames. Outside callers get
    // no way to make the keyword tuples alone, apart from the rest of the table.
    friend bool detail::make_interned();
    // Makes the keyword-name tuples of the names already made; false with
    // the error set.
    bool make_kwnames();
    // Returns a new tuple holding a new reference to each item, in order, or nullptr if
    // PyTuple_New fails. Every item must already be non-null. make_kwnames is only reached after
    // all names and ints are made, because make_interned returns false before that point if any of
    // them fails.
    static PyObject* tuple_of(std::initializer_list<PyObject*> items);
};

namespace detail {
// Being an inline variable, this is one object shared by every translation unit that includes the
// header. It has static storage, so its null defaults hold before any call to make_interned.
inline Interned interned_table;
// Set to true by make_interned only after every name, int, keyword tuple and geometry type name
// has been made. Readers test it first, and geometry_class_type reads the table's geometry_type
// entries only when it is true. While it is false, every reader goes through make_interned again.
inline bool interned_ready = false;
// Makes every entry; false with the error set (what was made is kept, and
// the next call makes the rest).
bool make_interned();
}  // namespace detail

// The table; nullptr with the error set if an entry cannot be made.
inline const Interned* interned() {
    // After the first full make, each call costs only this load and test. [[likely]] marks that as
    // the expected branch.
    if (detail::interned_ready) [[likely]]
        return &detail::interned_table;
    // This is the slow path. Because make_interned skips fields already filled, a failure on, say,
    // the tenth name leaves the first nine in place, and the next call starts its real work at the
    // tenth. On failure the Python error from the failed creation is left set, and callers such as
    // named_attr pass nullptr or -1 straight on.
    return detail::make_interned() ? &detail::interned_table : nullptr;
}

namespace detail {
// The table made now, or ErrorSet (module/errors.hpp) thrown with the error
// set when an entry cannot be made.
const Interned& interned_or_throw();
}  // namespace detail

// The table for code that reports errors by throwing ErrorSet (the pybind11
// layers, value-returning helpers, constructors): the same load and test as
// interned(), the making and the throw out of line.
inline const Interned& names() {
    // This is the same fast test as interned(), but it returns a reference, so callers that report
    // errors by throwing need no null check.
    if (detail::interned_ready) [[likely]]
        return detail::interned_table;
    // interned_or_throw runs make_interned and throws ErrorSet when it returns false, leaving the
    // Python error set for whoever catches the exception. Keeping it out of line keeps this inline
    // body small for the hot path.
    return detail::interned_or_throw();
}

// o.name, o[name], name in o and d[name] = v, with `name` a member of the
// table (&Interned::coordinates): the C API's results, the error set when the
// table cannot be made.
inline PyObject* named_attr(PyObject* o, PyObject* Interned::* name) {
    // `name` is a pointer to a data member, so a call such as named_attr(o,
    // &Interned::coordinates) picks the field at the call site while the table itself is reached
    // lazily here.
    const Interned* t = interned();
    // t->*name reads the chosen field of the table. PyObject_GetAttr returns a new reference, or
    // nullptr with an AttributeError or another error set.
    return t ? PyObject_GetAttr(o, t->*name) : nullptr;
}
// Subscript with a table entry as the key. This works for any object supporting item access, not
// only dicts.
inline PyObject* named_item(PyObject* o, PyObject* Interned::* name) {
    const Interned* t = interned();
    // PyObject_GetItem returns a new reference, or nullptr with the lookup's error set (KeyError,
    // IndexError or TypeError, depending on o). If the table cannot be made, it returns nullptr
    // with the making's error set instead.
    return t ? PyObject_GetItem(o, t->*name) : nullptr;
}
// Returns 1 if o has the key, 0 if it does not, and -1 with an error set. The -1 covers both a
// failed table and a lookup that raised, so a caller must treat only 1 and 0 as answers.
inline int named_has_key(PyObject* o, PyObject* Interned::* name) {
    const Interned* t = interned();
    // PyMapping_HasKeyWithError reports errors raised by the lookup itself, rather than treating
    // them as "absent", which is why the table's -1 folds into the same result.
    return t ? PyMapping_HasKeyWithError(o, t->*name) : -1;
}
// o.name() and o.name(*args).
inline PyObject* named_method(PyObject* o, PyObject* Interned::* name) {
    // The overload for calls with no arguments, such as named_method(o, &Interned::lower) for
    // o.lower().
    const Interned* t = interned();
    // PyObject_CallMethodNoArgs looks up the method by the interned name and calls it. It returns
    // a new reference to the result, or nullptr with the error set by the lookup or the call.
    return t ? PyObject_CallMethodNoArgs(o, t->*name) : nullptr;
}
// Each argument type must be a pointer that static_casts to PyObject*. The nullptr that
// PyObject_CallMethodObjArgs needs to end its variadic list is appended here, so callers never
// pass it.
template <class... A>
PyObject* named_method(PyObject* o, PyObject* Interned::* name, A*... args) {
    // The table is fetched before any argument is used, so a failed make returns nullptr without
    // touching the method or the arguments.
    const Interned* t = interned();
    // Because the C call stops at the first null pointer, an argument that is nullptr ends the
    // argument list early: every argument passed must be non-null. The result is a new reference,
    // or nullptr with the error set.
    return t ? PyObject_CallMethodObjArgs(o, t->*name, static_cast<PyObject*>(args)..., nullptr) : nullptr;
}
// d must be a dict or a subclass of dict, since PyDict_SetItem is the concrete dict call. v is not
// stolen: the dict takes its own reference, and the caller keeps its own.
inline int named_set(PyObject* d, PyObject* Interned::* name, PyObject* v) {
    const Interned* t = interned();
    // PyDict_SetItem returns 0 on success and -1 with the error set, for example when d is not a
    // dict. A failed table also yields -1 with its own error.
    return t ? PyDict_SetItem(d, t->*name, v) : -1;
}

// A new tuple of the interned texts of `names` (keyword-name tuples, import
// lists), or nullptr with the error set.
PyObject* interned_tuple(std::initializer_list<const char*> names);

}  // namespace orbisk
