#pragma once
// quenzil.Element: one element of a streaming pass, as iterparse hands it
// out. A plain CPython type with slots for tag, attrib, text and depth, so
// that making one costs an allocation and no Python-level call.

#include <Python.h>

namespace quenzil::python {

// Creates the type and adds it to module as "Element"; once per module.
void AddElementType(PyObject* module);

// A new element: tag and attrib are taken as given (new references are
// made), text starts as None. Null with a Python error set on failure.
PyObject* NewElement(PyObject* tag, PyObject* attrib, Py_ssize_t depth);
// Sets the text of an element made by NewElement; steals text.
void SetElementText(PyObject* element, PyObject* text);

}  // namespace quenzil::python
