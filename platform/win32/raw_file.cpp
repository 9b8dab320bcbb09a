/*
 * Opens, reads, writes, truncates, compares and closes files as CRT descriptors, always in binary
 * mode and not inherited by child processes. Open serves both openers: it converts the path by the
 * configured ANSI code page and refuses directories. Open, read, write and close first ask
 * FailsWithCrtErrno about their call kind, and a true answer counts as a failed system call. Every
 * operation fails on an invalid descriptor, except close, which succeeds.
 */
#include "quenzil/platform/raw_file.h"

#include "quenzil/platform/code_page.h"
#include "quenzil/platform/win32/io_fault_calls.h"
#include "quenzil/platform/win32/wide_string.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <climits>

namespace quenzil::platform {
namespace {

// Binary mode always: the callers emulate the text modes themselves, so the
// bytes are the same on every system.
RawFile Open(const char* ansiPath, int flags, int permission) {
    // A null or empty path fails before any system call.
    if (ansiPath == nullptr || *ansiPath == '\0') return kInvalidRawFile;
    flags |= _O_BINARY | _O_NOINHERIT;
    int fd = -1;
    if (win32::FailsWithCrtErrno(IoCall::kOpen)) return kInvalidRawFile;
    if (ResolveCodePage(kCodePageAnsi) == GetACP()) {
        // The run-time library reads a narrow path in the system's ANSI page.
        if (_sopen_s(&fd, ansiPath, flags, _SH_DENYNO, permission) != 0) return kInvalidRawFile;
    } else {
        // A forced ANSI page: widen with it, as on other systems.
        std::wstring wide = win32::ToSystem(MultiByteToWide(kCodePageAnsi, ansiPath));
        // An empty wide string means the conversion produced nothing, so no open is tried.
        if (wide.empty() || _wsopen_s(&fd, wide.c_str(), flags, _SH_DENYNO, permission) != 0)
            return kInvalidRawFile;
    }
    // Directories cannot be opened this way; check anyway, as the contract says.
    struct _stat64 st;
    // On a failed stat or a directory the descriptor is closed here, so it does not leak.
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
        _close(fd);
        return kInvalidRawFile;
    }
    return fd;
}

}  // namespace

RawFile OpenRawForRead(const char* ansiPath) { return Open(ansiPath, _O_RDONLY, 0); }

RawFile OpenRawForUpdate(const char* ansiPath) {
    // Creates the file if it is absent, readable and writable, and keeps existing contents since
    // no truncate flag is given.
    return Open(ansiPath, _O_RDWR | _O_CREAT, _S_IREAD | _S_IWRITE);
}

int32_t ReadRaw(RawFile file, void* buffer, uint32_t size) {
    if (file == kInvalidRawFile) return -1;
    // The count is capped at INT_MAX so _read's int result cannot overflow; a short count is the
    // caller's to handle, and 0 means end of file.
    if (size > uint32_t(INT_MAX)) size = uint32_t(INT_MAX);
    // FailsWithCrtErrno takes the count by address, and _read uses whatever value it leaves there.
    int n = win32::FailsWithCrtErrno(IoCall::kRead, &size) ? -1 : _read(int(file), buffer, size);
    return n < 0 ? -1 : int32_t(n);
}

bool WriteRaw(RawFile file, const void* buffer, size_t size) {
    if (file == kInvalidRawFile) return false;
    auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        // _write takes an unsigned count and returns int, so writes go in chunks of at most
        // INT_MAX: a 3 GiB buffer takes two calls, 2147483647 bytes and then the rest.
        unsigned chunk = size > size_t(INT_MAX) ? unsigned(INT_MAX) : unsigned(size);
        int n = win32::FailsWithCrtErrno(IoCall::kWrite, &chunk) ? -1 : _write(int(file), bytes, chunk);
        // A zero-byte write counts as failure, otherwise the loop could never end.
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool TruncateRaw(RawFile file, uint64_t length) {
    struct _stat64 st;
    if (file == kInvalidRawFile || _fstat64(int(file), &st) != 0) return false;
    // Pipes and devices have no length to set, so they report success and are left untouched.
    if ((st.st_mode & _S_IFMT) != _S_IFREG) return true;
    // _chsize_s takes a signed 64-bit length, so larger values are refused rather than wrapped.
    if (length > uint64_t(LLONG_MAX)) return false;
    return _chsize_s(int(file), static_cast<long long>(length)) == 0;
}

bool IsSameRawFile(RawFile a, RawFile b) {
    if (a == kInvalidRawFile || b == kInvalidRawFile) return false;
    auto ha = reinterpret_cast<HANDLE>(_get_osfhandle(int(a)));
    auto hb = reinterpret_cast<HANDLE>(_get_osfhandle(int(b)));
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (ha == INVALID_HANDLE_VALUE || hb == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(ha, &ia) ||
        !GetFileInformationByHandle(hb, &ib))
        return false;
    // The volume serial plus the file index identify a file, so two descriptors opened separately
    // on one path, or through hard links, compare equal.
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

bool CloseRaw(RawFile file) {
    if (file == kInvalidRawFile) return true;
    // The hook is asked before closing, and the descriptor is closed either way, so an injected
    // failure never leaks it.
    const bool failed = win32::FailsWithCrtErrno(IoCall::kClose);
    return _close(int(file)) == 0 && !failed;
}

}  // namespace quenzil::platform
