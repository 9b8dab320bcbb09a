#include "quenzil/platform/file_io.h"

#include "quenzil/platform/io_fault.h"

#include <cerrno>

namespace quenzil::platform {

namespace {

// Repeats a pass of fread or fwrite over interrupted and short passes: the
// count falls short of size only at the end of the file or on an error
// (ferror tells which).
template <class Byte, class Pass>
size_t TransferAll(std::FILE* stream, IoCall kind, Byte* bytes, size_t size, Pass pass) {
    size_t done = 0;
    while (done < size) {
        size_t ask = size - done;
        if (FailsWithErrno(kind, &ask)) {
            if (errno == EINTR) continue;
            return done;
        }
        errno = 0;
        const size_t n = pass(bytes + done, ask);
        done += n;
        if (n == ask) continue;
        if (std::ferror(stream) && errno == EINTR) {
            std::clearerr(stream);
            continue;
        }
        break;
    }
    return done;
}

}  // namespace

size_t ReadStream(std::FILE* stream, void* buffer, size_t size) {
    return TransferAll(stream, IoCall::kRead, static_cast<char*>(buffer), size,
                       [stream](char* at, size_t count) { return std::fread(at, 1, count, stream); });
}

size_t WriteStream(std::FILE* stream, const void* buffer, size_t size) {
    return TransferAll(stream, IoCall::kWrite, static_cast<const char*>(buffer), size,
                       [stream](const char* at, size_t count) { return std::fwrite(at, 1, count, stream); });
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
