/*
 * Sends diagnostics to the Windows debugger output channel and to a plain message box, converting
 * the text each call needs.
 */
#include "quenzil/platform/win32/default_sinks.h"

#include "quenzil/platform/win32/wide_string.h"

#include <windows.h>

#include <string>

namespace quenzil::platform::win32 {

void DefaultDebugOutput(std::u16string_view text) { OutputDebugStringW(ToSystem(text).c_str()); }

void DefaultMessageBox(std::string_view caption, std::string_view text) {
    // The copies give each view the terminating NUL that the system call needs.
    std::string captionZ(caption), textZ(text);
    MessageBoxA(nullptr, textZ.c_str(), captionZ.c_str(), MB_OK);
}

}  // namespace quenzil::platform::win32
