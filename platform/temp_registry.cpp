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
// so a slot holds either null or a complete, terminated copy of a path. It is
// large enough for a batch of replacements (replace_batch.h); the search for a
// free slot starts after the last one taken, so it rarely walks far.
constexpr int kSlots = 16384;
std::atomic<Unit*> g_slots[kSlots];
std::atomic<int> g_next{0};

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
    const int start = g_next.load(std::memory_order_relaxed);
    for (int step = 0; step < kSlots; ++step) {
        const int slot = (start + step) % kSlots;
        Unit* expected = nullptr;
        if (g_slots[slot].compare_exchange_strong(expected, copy)) {
            g_next.store((slot + 1) % kSlots, std::memory_order_relaxed);
            return slot;
        }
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
