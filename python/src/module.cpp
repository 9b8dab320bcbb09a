// The extension module _quenzil; the package quenzil wraps it (quenzil/__init__.py).
#include "bindings.h"

PYBIND11_MODULE(_quenzil, module) {
    module.doc() = "Binary part of the quenzil package; use the package, not this module.";
    quenzil::python::BindErrors(module);
    quenzil::python::BindExports(module);
    quenzil::python::BindProject(module);
    quenzil::python::BindEvents(module);
    quenzil::python::BindTree(module);
    quenzil::python::BindWriter(module);
}
