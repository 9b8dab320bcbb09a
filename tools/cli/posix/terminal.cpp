#include "tools/cli/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quenzil::cli {
namespace {

int Descriptor(StandardStream stream) {
    return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return isatty(Descriptor(stream)) == 1; }

// POSIX streams never translate bytes.
bool SetBinaryMode(StandardStream) { return true; }

// The stand-in is /dev/null opened the wrong way round: write-only for input,
// read-only for the outputs, so each use fails with "Bad file descriptor".
void HoldClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int standIn = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY));
        if (standIn >= 0 && standIn != fd) {
            dup2(standIn, fd);
            close(standIn);
        }
    }
}

}  // namespace quenzil::cli
