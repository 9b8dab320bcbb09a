/*
 * The switch counts every file call, and once armed it counts down only the calls that match the
 * chosen kind and that the fault can apply to. The call that brings the countdown to zero gets the
 * fault, and the switch is spent from then on. A removal after an injected fault can be made to
 * fail once more.
 */
#include "quenzil/platform/io_fault.h"

#include <atomic>

namespace quenzil::platform {
namespace {

// One switch per process; the tests that arm it run one call at a time.
std::atomic<uint64_t> g_calls{0};
std::atomic<uint64_t> g_countdown{0};  // 0: disarmed
std::atomic<bool> g_injected{false};
std::atomic<bool> g_thenRemove{false};  // the next removal after the fault fails too
IoCall g_kind = IoCall::kAny;
IoFault g_fault = IoFault::kNone;

// Short reads fit only reads, short writes only writes, and interruptions only opens, reads and
// writes; the other faults fit any call.
bool Applies(IoFault fault, IoCall kind) {
    switch (fault) {
        case IoFault::kShortRead:
            return kind == IoCall::kRead;
        case IoFault::kShortWrite:
            return kind == IoCall::kWrite;
        case IoFault::kInterrupted:
            return kind == IoCall::kOpen || kind == IoCall::kRead || kind == IoCall::kWrite;
        default:
            return true;
    }
}

}  // namespace

void ArmIoFault(IoCall kind, uint64_t nth, IoFault fault, bool thenRemove) {
    g_thenRemove = thenRemove;
    g_kind = kind;
    g_fault = fault;
    g_calls = 0;
    g_injected = false;
    g_countdown = nth;
}

void DisarmIoFault() {
    g_countdown = 0;
    g_thenRemove = false;
}

uint64_t IoCallsMade() { return g_calls; }

bool IoFaultInjected() { return g_injected; }

IoFault TakeIoFault(IoCall kind) {
    ++g_calls;
    // Checked before the countdown, so it still works once the switch is spent; the exchange
    // clears the flag, so only the first removal fails.
    if (kind == IoCall::kRemove && g_injected && g_thenRemove.exchange(false)) return IoFault::kIoError;
    if (g_countdown == 0 || (g_kind != IoCall::kAny && g_kind != kind) || !Applies(g_fault, kind))
        return IoFault::kNone;
    // E.g. nth 3: the matching calls leave 2, 1, then 0, and the third gets the fault.
    if (--g_countdown != 0) return IoFault::kNone;
    g_injected = true;
    return g_fault;
}

}  // namespace quenzil::platform
