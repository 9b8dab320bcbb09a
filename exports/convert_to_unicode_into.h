#pragma once
// The conversion of ConvertToUnicode into any output of the platform's output
// layer, for the tool's writing to standard output. Not exported.

#include "quenzil/platform/output_file.h"

#include <functional>

namespace quenzil {

// ConvertToUnicode into the output that openOutput gives (called once the
// input is open); unicodePath is the text of the message boxes about it. When
// committing that output fails at the rename over its target and openInPlace
// is given, the conversion runs again into the output openInPlace gives.
bool ConvertToUnicodeInto(const char* ansiPath, const char* unicodePath,
                          const std::function<quenzil::platform::OutputFile()>& openOutput,
                          const std::function<quenzil::platform::OutputFile()>& openInPlace = {});

}  // namespace quenzil
