#pragma once
// The table of temporary files that exist right now, read by the interrupt
// handlers. Backend-internal: paths are in the system's own spelling
// (UTF-8 bytes on POSIX, UTF-16 on Windows).

#include <string>

namespace quenzil::platform {

#if defined(_WIN32)
using NativeString = std::wstring;
#else
using NativeString = std::string;
#endif

// Registers a path; returns its slot, or -1 when the table is full (the file
// is then still removed on every ordinary way out, only not on an interrupt).
int RegisterTempFile(const NativeString& path);

// Forgets a slot (-1 is ignored).
void UnregisterTempFile(int slot);

// Removes every registered file; safe to call from a signal handler or a
// console control handler.
void RemoveRegisteredTempFiles();

}  // namespace quenzil::platform
