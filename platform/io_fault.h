#pragma once
// A switch for the fault-injection tests: it makes the N-th file call of a
// chosen kind (or of any kind) fail with a chosen error. Every file call of the
// platform layer asks it first. It is compiled in only when QUENZIL_IO_FAULTS
// is defined (the CMake option QUENZIL_IO_FAULTS); otherwise TakeIoFault is a
// constant and the calls cost nothing.

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace quenzil::platform {

// The kinds of file call.
enum class IoCall { kOpen, kRead, kSeek, kWrite, kFlush, kRename, kClose, kRemove, kMakeDirectory, kAny };

// What the chosen call does instead of its work.
enum class IoFault {
    kNone,
    kIoError,      // fails: EIO (ERROR_WRITE_FAULT / ERROR_READ_FAULT)
    kNoSpace,      // fails: ENOSPC (ERROR_DISK_FULL)
    kDenied,       // fails: EACCES (ERROR_ACCESS_DENIED)
    kInterrupted,  // fails: EINTR, before doing anything (open, read, write only)
    kShortRead,    // a read delivers half of what it could
    kShortWrite,   // a write takes half of what it was given
};

#ifdef QUENZIL_IO_FAULTS
// Arms the switch: the nth call (1-based) that kind and fault apply to gets
// fault. With thenRemove, the first removal of a file after it fails too
// (EIO), as the cleanup after a failure meets a disk that is still refusing.
// Resets the counts.
void ArmIoFault(IoCall kind, uint64_t nth, IoFault fault, bool thenRemove = false);
// Disarms it; the counts stay readable.
void DisarmIoFault();
// File calls made since the last ArmIoFault (of any kind).
uint64_t IoCallsMade();
// True when the armed fault was injected since the last ArmIoFault.
bool IoFaultInjected();
// Counts one call of kind; the fault it must show (kNone almost always).
IoFault TakeIoFault(IoCall kind);
#else
constexpr IoFault TakeIoFault(IoCall) { return IoFault::kNone; }
#endif

// True for the faults that make a call fail with an error.
constexpr bool IsFailure(IoFault fault) {
    return fault == IoFault::kIoError || fault == IoFault::kNoSpace || fault == IoFault::kDenied ||
           fault == IoFault::kInterrupted;
}

// The size a shortened read or write passes on: half, at least one byte.
constexpr size_t ShortenedSize(size_t size) { return size > 1 ? size / 2 : size; }

// Applies a fault the switch gave: true, with errno set, when the call must
// fail; a short read or write halves *size (when given) and goes on.
inline bool ApplyErrnoFault(IoFault fault, size_t* size) {
    if (fault == IoFault::kNone) return false;
    if (!IsFailure(fault)) {
        if (size != nullptr) *size = ShortenedSize(*size);
        return false;
    }
    errno = fault == IoFault::kNoSpace       ? ENOSPC
            : fault == IoFault::kDenied      ? EACCES
            : fault == IoFault::kInterrupted ? EINTR
                                             : EIO;
    return true;
}

// Asks the switch about one call of kind and applies its fault.
inline bool FailsWithErrno(IoCall kind, size_t* size = nullptr) {
    return ApplyErrnoFault(TakeIoFault(kind), size);
}

}  // namespace quenzil::platform
