/*
 * Converts paths, entry names and library text between Python values and the byte strings the
 * library uses. Paths go through os.fspath and os.fsencode; entry names go through UTF-8 with
 * surrogateescape both ways, so any name read can be written back; text is decoded with
 * replacement, one way only. Each Python failure is raised as error_already_set.
 */
#include "py_paths.h"

#include <Python.h>

namespace py = pybind11;

namespace quenzil::python {

std::string PathBytes(py::handle path) {
    py::module_ os = py::module_::import("os");
    py::object text = os.attr("fspath")(path);  // TypeError for anything else
    // os.fspath gives str or bytes, and only str needs encoding.
    if (py::isinstance<py::str>(text)) text = os.attr("fsencode")(text);
    return std::string(py::bytes(text));
}

std::filesystem::path ToPath(py::handle path) { return std::filesystem::path(PathBytes(path)); }

py::str NameToPython(const std::string& name) {
    // Invalid bytes become lone surrogates, which NameFromPython turns back into the same bytes.
    PyObject* text = PyUnicode_DecodeUTF8(name.data(), Py_ssize_t(name.size()), "surrogateescape");
    if (text == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

std::string NameFromPython(py::handle name) {
    // bytes pass unchanged; any type other than bytes or str is a TypeError.
    if (PyBytes_Check(name.ptr())) return std::string(py::reinterpret_borrow<py::bytes>(name));
    if (!PyUnicode_Check(name.ptr())) throw py::type_error("an entry name is a str or bytes");
    PyObject* bytes = PyUnicode_AsEncodedString(name.ptr(), "utf-8", "surrogateescape");
    if (bytes == nullptr) throw py::error_already_set();
    return std::string(py::reinterpret_steal<py::bytes>(bytes));
}

py::str TextToPython(std::string_view text) {
    // Invalid UTF-8 becomes U+FFFD, so unlike names this text cannot be turned back into its
    // bytes.
    PyObject* object = PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace");
    if (object == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(object);
}

}  // namespace quenzil::python
