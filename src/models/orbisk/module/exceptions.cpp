// The one place where a C++ exception escaping an operation's body becomes
// the Python exception the caller sees (module/errors.hpp: ErrorSet means an
// error is set already).
#include "module/pybind.hpp"
#include "module/op.hpp"

#include "module/errors.hpp"

#include <exception>
#include <new>
#include <stdexcept>

namespace orbisk {

void translate_exception() {
    try {
        throw;
    } catch (ErrorSet&) {
        // The error is set already; a throw with none set is the module's
        // own fault, reported as such rather than as a result.
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error reported without an exception set");
    } catch (const MathFailure& e) {
        raise_math_error(e.error);
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (py::builtin_exception& e) {
        e.set_error();
    } catch (std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (std::exception& e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

}  // namespace orbisk
