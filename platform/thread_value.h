#pragma once
// A pointer-sized value per thread, 0 in every thread until it is set; one
// value per Tag type. Nothing of it runs when a thread or the process ends:
// on Windows it lives in a system TLS slot rather than the compiler's emulated
// thread_local, whose cleanup at thread and process exit runs in an order the
// mingw runtime DLLs do not guarantee.

#include <cstdint>

namespace quenzil::platform {

#if defined(_WIN32)
namespace win32 {
// A new system TLS slot; aborts when the process has none left.
unsigned long NewThreadSlot();
std::uintptr_t ReadThreadSlot(unsigned long slot);
void WriteThreadSlot(unsigned long slot, std::uintptr_t value);
}  // namespace win32

template <typename Tag>
class ThreadValue {
public:
    static std::uintptr_t Get() { return win32::ReadThreadSlot(Slot()); }
    static void Set(std::uintptr_t value) { win32::WriteThreadSlot(Slot(), value); }

private:
    static unsigned long Slot() {
        static const unsigned long slot = win32::NewThreadSlot();
        return slot;
    }
};
#else
template <typename Tag>
class ThreadValue {
public:
    static std::uintptr_t Get() { return _value; }
    static void Set(std::uintptr_t value) { _value = value; }

private:
    static inline thread_local std::uintptr_t _value = 0;
};
#endif

}  // namespace quenzil::platform
