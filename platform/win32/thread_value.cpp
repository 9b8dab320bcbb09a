#include "quenzil/platform/thread_value.h"

#include <windows.h>

#include <cstdlib>

namespace quenzil::platform::win32 {

unsigned long NewThreadSlot() {
    const DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) std::abort();
    return slot;
}

// TlsGetValue clears the thread's last error; callers may read it afterwards.
std::uintptr_t ReadThreadSlot(unsigned long slot) {
    const DWORD lastError = GetLastError();
    void* value = TlsGetValue(slot);
    SetLastError(lastError);
    return reinterpret_cast<std::uintptr_t>(value);
}

void WriteThreadSlot(unsigned long slot, std::uintptr_t value) {
    TlsSetValue(slot, reinterpret_cast<void*>(value));
}

}  // namespace quenzil::platform::win32
