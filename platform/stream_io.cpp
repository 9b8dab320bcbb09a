#include "quenzil/platform/file_io.h"

#include "quenzil/platform/io_fault.h"

#include <cerrno>

namespace quenzil::platform {

size_t ReadStream(std::FILE* stream, void* buffer, size_t size) {
    auto* out = static_cast<char*>(buffer);
    size_t got = 0;
    // Interrupted and short reads are repeated: a short count means the end
    // of the file or an error (ferror tells which).
    while (got < size) {
        size_t ask = size - got;
        if (FailsWithErrno(IoCall::kRead, &ask)) {
            if (errno == EINTR) continue;
            return got;
        }
        errno = 0;
        const size_t n = std::fread(out + got, 1, ask, stream);
        got += n;
        if (n == ask) continue;
        if (std::ferror(stream) && errno == EINTR) {
            std::clearerr(stream);
            continue;
        }
        break;
    }
    return got;
}

size_t WriteStream(std::FILE* stream, const void* buffer, size_t size) {
    auto* in = static_cast<const char*>(buffer);
    size_t put = 0;
    while (put < size) {
        size_t ask = size - put;
        if (FailsWithErrno(IoCall::kWrite, &ask)) {
            if (errno == EINTR) continue;
            return put;
        }
        errno = 0;
        const size_t n = std::fwrite(in + put, 1, ask, stream);
        put += n;
        if (n == ask) continue;
        if (std::ferror(stream) && errno == EINTR) {
            std::clearerr(stream);
            continue;
        }
        break;
    }
    return put;
}

bool SeekStream(std::FILE* stream, long offset, int whence) {
    if (FailsWithErrno(IoCall::kSeek)) return false;
    return std::fseek(stream, offset, whence) == 0;
}

bool CloseStream(std::FILE* stream) {
    // The stream is released either way; a failure means written data may be lost.
    const bool failed = FailsWithErrno(IoCall::kClose);
    return std::fclose(stream) == 0 && !failed;
}

bool FlushStream(std::FILE* stream) {
    errno = 0;
    if (FailsWithErrno(IoCall::kFlush)) return false;
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

}  // namespace quenzil::platform
