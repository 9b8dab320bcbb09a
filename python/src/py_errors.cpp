#include "bindings.h"

#include "quenzil/api/error.h"

#include <exception>
#include <system_error>

namespace py = pybind11;

namespace quenzil::python {
namespace {

// Sets the Python exception for error: the class of quenzil/_errors.py its
// type name maps to, with the type, code, entry, file, line and column.
void SetPythonError(const quenzil::Error& error) {
    py::object make = py::module_::import("quenzil._errors").attr("from_library");
    py::object exception = make(error.type(), error.code(), py::str(error.what()), error.entry(),
                                error.file(), error.line(), error.column());
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
}

}  // namespace

void BindErrors(py::module_&) {
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const quenzil::Error& error) {
            SetPythonError(error);
        } catch (const std::system_error& error) {
            // A path the platform cannot convert (on POSIX: bytes that are not UTF-8).
            SetPythonError(quenzil::Error(error.what(), {"std::system_error", 0, {}, {}, 0, 0}));
        }
    });
}

}  // namespace quenzil::python
