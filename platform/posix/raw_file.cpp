/*
 * Works plain file descriptors named by ANSI-code-page paths, which are converted to native paths
 * before opening. Opening refuses empty paths and folders with kInvalidRawFile. Every operation
 * handles kInvalidRawFile without a system call: closing succeeds, and the others fail. Reads,
 * writes and truncation retry on EINTR, and writes loop until every byte is out.
 */
#include "quenzil/platform/raw_file.h"

#include "quenzil/platform/code_page.h"
#include "quenzil/platform/io_fault.h"
#include "quenzil/platform/native_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace quenzil::platform {
namespace {

// Null and empty paths give an empty native path, which OpenNotDirectory refuses.
std::string NativeFromAnsi(const char* ansiPath) {
    if (ansiPath == nullptr || *ansiPath == '\0') return {};
    return NativePath(MultiByteToWide(kCodePageAnsi, ansiPath));
}

RawFile OpenNotDirectory(const char* ansiPath, int flags, mode_t mode) {
    std::string native = NativeFromAnsi(ansiPath);
    if (native.empty()) return kInvalidRawFile;
    int fd;
    do {
        fd = FailsWithErrno(IoCall::kOpen) ? -1 : open(native.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kInvalidRawFile;
    struct stat st;
    // A folder can be opened read-only, so it is refused after the open, and its descriptor
    // closed.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return kInvalidRawFile;
    }
    return fd;
}

}  // namespace

RawFile OpenRawForRead(const char* ansiPath) { return OpenNotDirectory(ansiPath, O_RDONLY, 0); }

// Creates the file when missing, with 0666 less the umask.
RawFile OpenRawForUpdate(const char* ansiPath) { return OpenNotDirectory(ansiPath, O_RDWR | O_CREAT, 0666); }

int32_t ReadRaw(RawFile file, void* buffer, uint32_t size) {
    if (file == kInvalidRawFile) return -1;
    // The request is capped so the count returned fits int32_t; a larger read just returns fewer
    // bytes.
    if (size > uint32_t(INT32_MAX)) size = uint32_t(INT32_MAX);
    ssize_t n;
    do {
        size_t ask = size;
        n = FailsWithErrno(IoCall::kRead, &ask) ? -1 : read(int(file), buffer, ask);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : int32_t(n);
}

bool WriteRaw(RawFile file, const void* buffer, size_t size) {
    if (file == kInvalidRawFile) return false;
    auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        size_t ask = size;
        ssize_t n = FailsWithErrno(IoCall::kWrite, &ask) ? -1 : write(int(file), bytes, ask);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool TruncateRaw(RawFile file, uint64_t length) {
    struct stat st;
    if (file == kInvalidRawFile || fstat(int(file), &st) != 0) return false;
    // Anything but a regular file, such as a pipe, counts as truncated without a call.
    if (!S_ISREG(st.st_mode)) return true;
    if (length > uint64_t(INT64_MAX)) return false;
    int r;
    do {
        r = ftruncate(int(file), off_t(length));
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// Compares device and inode, so two descriptors opened through different paths to one file match.
bool IsSameRawFile(RawFile a, RawFile b) {
    struct stat sa, sb;
    if (a == kInvalidRawFile || b == kInvalidRawFile) return false;
    if (fstat(int(a), &sa) != 0 || fstat(int(b), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CloseRaw(RawFile file) {
    if (file == kInvalidRawFile) return true;
    // Linux releases the descriptor even when close reports EINTR; never retry.
    const bool failed = FailsWithErrno(IoCall::kClose);
    // close runs even when FailsWithErrno reports failure, so the descriptor is released either
    // way.
    return close(int(file)) == 0 && !failed;
}

}  // namespace quenzil::platform
