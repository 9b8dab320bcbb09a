/*
 * Reports, in the system's text, why a path cannot be read or written, or an empty string when
 * nothing stops it. It finds this out by actually opening the path, so the answer reflects
 * permissions and file types as the system sees them at that moment.
 */
#include "quenzil/platform/file_problem.h"

#include "quenzil/platform/native_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quenzil::platform {
namespace {

std::string SystemText(int error) { return std::generic_category().message(error); }

// Opens with flags, retrying on EINTR; the descriptor, or -1 with errno set.
int OpenRetrying(const std::string& native, int flags) {
    int fd;
    do {
        // The 0666 mode only matters together with O_CREAT, and the umask reduces it.
        fd = open(native.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::string ReadProblem(const std::u16string& path) {
    const std::string native = NativePath(path);
    // An empty system path is reported as "no such file".
    if (native.empty()) return SystemText(ENOENT);
    const int fd = OpenRetrying(native, O_RDONLY);
    if (fd < 0) return SystemText(errno);
    struct stat st;
    // A directory opens read-only without error, so it is reported as EISDIR here.
    const bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    close(fd);
    return directory ? SystemText(EISDIR) : std::string();
}

std::string WriteProblem(const std::u16string& path) {
    const std::string native = NativePath(path);
    if (native.empty()) return SystemText(ENOENT);
    struct stat st;
    if (stat(native.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return SystemText(EISDIR);
        const int fd = OpenRetrying(native, O_WRONLY);
        if (fd < 0) return SystemText(errno);
        close(fd);
        return {};
    }
    // O_EXCL means a file that appeared after the stat makes the open fail, so the unlink below
    // only removes the probe file this call created.
    const int fd = OpenRetrying(native, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) return SystemText(errno);
    close(fd);
    unlink(native.c_str());
    return {};
}

}  // namespace quenzil::platform
