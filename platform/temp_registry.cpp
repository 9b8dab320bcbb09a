#include "quenzil/platform/temp_registry.h"

#include <atomic>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quenzil::platform {
namespace {

using Unit = NativeString::value_type;

// A fixed table of lock-free slots: a signal handler may read it at any time,
// so a slot holds either null or a complete, terminated copy of a path.
constexpr int kSlots = 64;
std::atomic<Unit*> g_slots[kSlots];

void RemoveFile(const Unit* path) {
#if defined(_WIN32)
    DeleteFileW(path);
#else
    unlink(path);
#endif
}

}  // namespace

int RegisterTempFile(const NativeString& path) {
    Unit* copy = new Unit[path.size() + 1];
    std::memcpy(copy, path.c_str(), (path.size() + 1) * sizeof(Unit));
    for (int slot = 0; slot < kSlots; ++slot) {
        Unit* expected = nullptr;
        if (g_slots[slot].compare_exchange_strong(expected, copy)) return slot;
    }
    delete[] copy;
    return -1;
}

void UnregisterTempFile(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    delete[] g_slots[slot].exchange(nullptr);
}

void RemoveRegisteredTempFiles() {
    for (std::atomic<Unit*>& slot : g_slots)
        if (const Unit* path = slot.load()) RemoveFile(path);
}

}  // namespace quenzil::platform
