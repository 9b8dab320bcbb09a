#pragma once
// quenzil::Error as the Python exceptions of quenzil/_errors.py.

#include "quenzil/api/error.h"

namespace quenzil::python {

// Sets the Python exception for error (the class its type name maps to).
void SetPythonError(const quenzil::Error& error);

}  // namespace quenzil::python
