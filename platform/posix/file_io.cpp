/*
 * Reads and deletes files and opens stdio streams on POSIX, working with file descriptors as
 * FileHandle values. Each function first turns the UTF-16 path into the system's spelling, and
 * treats an empty result as failure without calling the system. OpenExistingForRead and OpenStream
 * both refuse directories after opening them, because opening a directory for reading can succeed
 * here. ReadFromFile keeps reading until the request is filled or the file ends, so callers can
 * treat a short count as the end of the file.
 */
#include "quenzil/platform/file_io.h"

#include "quenzil/platform/native_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quenzil::platform {
namespace {

// A failed fstat counts as "not a directory", so the caller keeps the descriptor.
bool IsDirectory(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FileHandle OpenExistingForRead(const std::u16string& path) {
    std::string native = NativePath(path);
    if (native.empty()) return kInvalidFileHandle;
    int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kInvalidFileHandle;
    // Opening a directory read-only succeeds on POSIX, so it is refused only here, after it has
    // been opened.
    if (IsDirectory(fd)) {
        close(fd);
        return kInvalidFileHandle;
    }
    return fd;
}

bool ReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
    *got = 0;
    if (file == kInvalidFileHandle) return false;
    auto* out = static_cast<char*>(buffer);
    // Fill the request unless the file ends, so a short count means the end.
    while (*got < size) {
        ssize_t n = read(int(file), out + *got, size - *got);
        // A signal that interrupts the read is retried rather than ending the fill early.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        *got += uint32_t(n);
    }
    return true;
}

void CloseFile(FileHandle file) {
    if (file != kInvalidFileHandle) close(int(file));
}

bool DeleteFileAt(const std::u16string& path) {
    std::string native = NativePath(path);
    return !native.empty() && unlink(native.c_str()) == 0;
}

std::FILE* OpenStream(const std::u16string& path, const char* mode) {
    std::string native = NativePath(path);
    if (native.empty() || mode == nullptr) return nullptr;
    std::FILE* f = std::fopen(native.c_str(), mode);
    // Opening a directory for reading with fopen can succeed, so the check comes after it.
    if (f != nullptr && IsDirectory(fileno(f))) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

bool StreamModificationTime(std::FILE* stream, int64_t* seconds) {
    struct stat st;
    // On failure, *seconds is left as it was.
    if (stream == nullptr || fstat(fileno(stream), &st) != 0) return false;
    *seconds = int64_t(st.st_mtime);
    return true;
}

}  // namespace quenzil::platform
