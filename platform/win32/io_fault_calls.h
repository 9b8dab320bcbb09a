#pragma once
// The fault-injection switch (io_fault.h) as the Win32 backend asks it.
// Windows calls are never interrupted, so that fault does nothing here.

#include "quenzil/platform/io_fault.h"

#include <windows.h>

namespace quenzil::platform::win32 {

// True, with the last error set, when the call must fail; a short read or
// write halves *size (when given) and goes on.
template <class Size = DWORD>
bool FailsWithLastError(IoCall kind, Size* size = nullptr) {
    const IoFault fault = TakeIoFault(kind);
    if (fault == IoFault::kNone || fault == IoFault::kInterrupted) return false;
    if (!IsFailure(fault)) {
        if (size != nullptr) *size = Size(ShortenedSize(*size));
        return false;
    }
    SetLastError(fault == IoFault::kNoSpace  ? ERROR_DISK_FULL
                 : fault == IoFault::kDenied ? ERROR_ACCESS_DENIED
                                             : ERROR_WRITE_FAULT);
    return true;
}

// The same for the run-time library's calls, with errno.
template <class Size = unsigned>
bool FailsWithCrtErrno(IoCall kind, Size* size = nullptr) {
    const IoFault fault = TakeIoFault(kind);
    if (fault == IoFault::kInterrupted) return false;
    size_t count = size != nullptr ? size_t(*size) : 0;
    const bool fails = ApplyErrnoFault(fault, size != nullptr ? &count : nullptr);
    if (size != nullptr) *size = Size(count);
    return fails;
}

}  // namespace quenzil::platform::win32
