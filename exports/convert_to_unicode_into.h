#pragma once
// The conversion of ConvertToUnicode into any output of the platform's output
// layer, for the tool's writing to standard output. Not exported.

#include "quenzil/platform/output_file.h"

#include <functional>

namespace quenzil {

// ConvertToUnicode into the output that openOutput gives (called once the
// input is open); unicodePath is the text of the message boxes about it.
bool ConvertToUnicodeInto(const char* ansiPath, const char* unicodePath,
                          const std::function<quenzil::platform::OutputFile()>& openOutput);

}  // namespace quenzil
