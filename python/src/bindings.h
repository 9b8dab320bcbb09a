#pragma once
// The parts of the extension module _quenzil, each adding its classes and
// functions to the module.

#include <pybind11/pybind11.h>

namespace quenzil::python {

void BindErrors(pybind11::module_& module);
void BindExports(pybind11::module_& module);
void BindProject(pybind11::module_& module);
void BindEvents(pybind11::module_& module);
void BindTree(pybind11::module_& module);
void BindWriter(pybind11::module_& module);

}  // namespace quenzil::python
