#include "quenzil/platform/output_file.h"
#include "quenzil/platform/write_buffer.h"

#include "quenzil/platform/native_path.h"
#include "quenzil/platform/temp_registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace quenzil::platform {

struct OutputFile::State {
    int fd = -1;
    bool replacing = false;
    bool inPlace = false;  // an existing regular file written from its start
    bool standardOutput = false;
    bool renameRefused = false;  // the failure came when the temporary file was renamed
    std::string target;          // the file a commit replaces (links resolved)
    std::string temp;            // the temporary file, while it exists
    int registrySlot = -1;
    bool targetExisted = false;
    dev_t device = 0;  // identity of the target (when it existed) or of fd
    ino_t inode = 0;
    WriteBuffer pending;  // small writes collected into blocks
    uint64_t position = 0;
    int error = 0;  // first failure; every later operation fails with it

    bool Fail(int systemError) {
        if (error == 0) error = systemError != 0 ? systemError : EIO;
        return false;
    }
    // Writes all of data to the system; false (and the failure kept) when it cannot.
    bool WriteThrough(const char* data, size_t size);
    // Writes the collected bytes to the system.
    bool Drain();
};

namespace {

constexpr int kTempAttempts = 100;

bool WriteFully(int fd, const char* data, size_t size, int* error) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates "DIR/.NAME.XXXXXXXX.tmp" exclusively; O_EXCL with O_CREAT never
// follows a link that someone planted at that name.
int CreateTemp(const std::string& target, mode_t mode, std::string* tempPath, int* error) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    const std::string prefix = DirectoryOf(target) + "/." + BaseNameOf(target) + ".";
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 10; ++i) name += kDigits[random() % 36];
        name += ".tmp";
        int fd;
        do {
            fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            *tempPath = std::move(name);
            return fd;
        }
        if (errno != EEXIST) {
            *error = errno;
            return -1;
        }
    }
    *error = EEXIST;
    return -1;
}

// Opens an existing path for writing only, never creating it (links
// followed); -1 with errno set when it cannot.
int OpenExistingForWriting(const std::string& path) {
    int fd;
    do {
        fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Holds back SIGINT, SIGTERM and SIGHUP for this thread until released.
class InterruptsHeld {
public:
    InterruptsHeld() {
        sigset_t interrupts;
        sigemptyset(&interrupts);
        sigaddset(&interrupts, SIGINT);
        sigaddset(&interrupts, SIGTERM);
        sigaddset(&interrupts, SIGHUP);
        _held = pthread_sigmask(SIG_BLOCK, &interrupts, &_previous) == 0;
    }
    ~InterruptsHeld() { Release(); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
    void Release() {
        if (_held) pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
        _held = false;
    }

private:
    sigset_t _previous;
    bool _held = false;
};

void SetFailure(OutputFailure* failure, int error) {
    if (failure != nullptr) failure->systemError = error;
}

}  // namespace

bool OutputFile::State::WriteThrough(const char* data, size_t size) {
    int systemError = 0;
    return WriteFully(fd, data, size, &systemError) || Fail(systemError);
}

bool OutputFile::State::Drain() {
    return pending.Drain([this](const char* bytes, size_t count) { return WriteThrough(bytes, count); });
}

std::string OutputFailure::Reason() const {
    return systemError != 0 ? std::strerror(systemError) : std::string();
}

OutputFile::OutputFile() = default;
OutputFile::OutputFile(std::unique_ptr<State> state) : _state(std::move(state)) {}
OutputFile::~OutputFile() { Abandon(); }
OutputFile::OutputFile(OutputFile&& other) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        Abandon();
        _state = std::move(other._state);
    }
    return *this;
}

OutputFile OutputFile::Open(const std::u16string& path, OutputFailure* failure) {
    SetFailure(failure, 0);
    const std::string native = NativePath(path);
    if (native.empty()) {
        SetFailure(failure, ENOENT);
        return OutputFile();
    }
    auto state = std::make_unique<State>();
    // Two tries: a path that turns into a regular file between the look and
    // the open is looked at again rather than written over in place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat st;
        if (stat(native.c_str(), &st) != 0) {
            const int error = errno;
            struct stat link;
            if (error != ENOENT || lstat(native.c_str(), &link) == 0) {
                // A dangling link is not followed: it could point anywhere.
                SetFailure(failure, error);
                return OutputFile();
            }
            state->target = native;
            state->targetExisted = false;
        } else if (S_ISDIR(st.st_mode)) {
            SetFailure(failure, EISDIR);
            return OutputFile();
        } else if (S_ISREG(st.st_mode)) {
            // A file the caller may not write is not replaced either.
            if (access(native.c_str(), W_OK) != 0) {
                SetFailure(failure, errno);
                return OutputFile();
            }
            // A link is resolved so the file it points to is the one replaced.
            char* resolved = realpath(native.c_str(), nullptr);
            if (resolved == nullptr) {
                SetFailure(failure, errno);
                return OutputFile();
            }
            state->target = resolved;
            std::free(resolved);
            state->targetExisted = true;
            state->device = st.st_dev;
            state->inode = st.st_ino;
        } else {
            const int fd = OpenExistingForWriting(native);
            if (fd < 0) {
                SetFailure(failure, errno);
                return OutputFile();
            }
            struct stat opened;
            if (fstat(fd, &opened) != 0 || S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) {
                close(fd);
                continue;
            }
            state->fd = fd;
            state->device = opened.st_dev;
            state->inode = opened.st_ino;
            state->pending.Reserve();
            return OutputFile(std::move(state));
        }

        int error = 0;
        const mode_t mode = state->targetExisted ? (st.st_mode & 07777) : 0666;
        // An interrupt between the creation and the registration would leave
        // the file behind: the interrupts wait until it is registered.
        InterruptsHeld held;
        // A new file gets 0666 less the umask, as any created file; an
        // existing one's mode is set exactly, after creation, past the umask.
        const int fd = CreateTemp(state->target, state->targetExisted ? 0600 : mode, &state->temp, &error);
        if (fd < 0) {
            SetFailure(failure, error);
            return OutputFile();
        }
        state->fd = fd;
        state->registrySlot = RegisterTempFile(state->temp);
        held.Release();
        state->replacing = true;
        state->pending.Reserve();
        if (state->targetExisted) {
            // Owner and group first (only a privileged process may change
            // them; others keep their own), then the mode, which chown may clear.
            if (fchown(fd, st.st_uid, st.st_gid) != 0) {
                // Not permitted: the file becomes the caller's, as any new file.
            }
            if (fchmod(fd, mode) != 0) {
                OutputFile abandoned(std::move(state));
                SetFailure(failure, errno);
                return OutputFile();
            }
        }
        return OutputFile(std::move(state));
    }
    SetFailure(failure, EAGAIN);
    return OutputFile();
}

OutputFile OutputFile::OpenInPlace(const std::u16string& path, OutputFailure* failure) {
    SetFailure(failure, 0);
    const std::string native = NativePath(path);
    if (native.empty()) {
        SetFailure(failure, ENOENT);
        return OutputFile();
    }
    const int fd = OpenExistingForWriting(native);
    if (fd < 0) {
        SetFailure(failure, errno);
        return OutputFile();
    }
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int error = known ? EINVAL : errno;
        close(fd);
        SetFailure(failure, error);
        return OutputFile();
    }
    auto state = std::make_unique<State>();
    state->fd = fd;
    state->inPlace = true;
    state->targetExisted = true;
    state->device = st.st_dev;
    state->inode = st.st_ino;
    state->pending.Reserve();
    return OutputFile(std::move(state));
}

OutputFile OutputFile::StandardOutput() {
    auto state = std::make_unique<State>();
    state->fd = STDOUT_FILENO;
    state->standardOutput = true;
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0) {
        state->device = st.st_dev;
        state->inode = st.st_ino;
    } else {
        state->error = errno;
    }
    state->pending.Reserve();
    return OutputFile(std::move(state));
}

bool OutputFile::IsOpen() const { return _state != nullptr && _state->fd >= 0; }

bool OutputFile::IsReplacing() const { return IsOpen() && _state->replacing; }

bool OutputFile::IsSameFileAs(const std::u16string& path) const {
    if (!IsOpen() || (_state->replacing && !_state->targetExisted)) return false;
    struct stat st;
    const std::string native = NativePath(path);
    if (native.empty() || stat(native.c_str(), &st) != 0) return false;
    return st.st_dev == _state->device && st.st_ino == _state->inode;
}

bool OutputFile::CanSeek() const { return IsOpen() && lseek(_state->fd, 0, SEEK_CUR) != off_t(-1); }

bool OutputFile::Write(const void* data, size_t size) {
    if (!IsOpen()) return false;
    State& s = *_state;
    if (s.error != 0) return false;
    s.position += size;
    return s.pending.Append(static_cast<const char*>(data), size,
                            [&s](const char* bytes, size_t count) { return s.WriteThrough(bytes, count); });
}

bool OutputFile::SeekTo(uint64_t position) {
    if (!IsOpen()) return false;
    State& s = *_state;
    if (s.error != 0) return false;
    if (!s.Drain()) return false;
    if (position > uint64_t(LLONG_MAX) || lseek(s.fd, off_t(position), SEEK_SET) == off_t(-1))
        return s.Fail(position > uint64_t(LLONG_MAX) ? EINVAL : errno);
    s.position = position;
    return true;
}

uint64_t OutputFile::Position() const { return _state != nullptr ? _state->position : 0; }

bool OutputFile::Commit() {
    if (!IsOpen()) return false;
    State& s = *_state;
    if (s.error == 0) s.Drain();
    s.pending.Discard();
    if (s.standardOutput) {
        s.fd = -1;
        return s.error == 0;
    }
    if (s.inPlace && s.error == 0 &&
        (s.position > uint64_t(LLONG_MAX) || ftruncate(s.fd, off_t(s.position)) != 0))
        s.Fail(s.position > uint64_t(LLONG_MAX) ? EFBIG : errno);
    if ((s.replacing || s.inPlace) && s.error == 0 && fsync(s.fd) != 0) s.Fail(errno);
    // Linux releases the descriptor even when close reports EINTR; never retry.
    if (close(s.fd) != 0) s.Fail(errno);
    s.fd = -1;
    if (s.replacing && s.error == 0 && rename(s.temp.c_str(), s.target.c_str()) != 0) {
        s.Fail(errno);
        s.renameRefused = true;
    }
    if (s.replacing) {
        if (s.error != 0) unlink(s.temp.c_str());
        UnregisterTempFile(s.registrySlot);
        s.registrySlot = -1;
        s.temp.clear();
        if (s.error == 0) {
            // The new name lasts only once its folder is on the disk too.
            const int directory = open(DirectoryOf(s.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (directory >= 0) {
                fsync(directory);
                close(directory);
            }
        }
    }
    return s.error == 0;
}

void OutputFile::Abandon() {
    if (!IsOpen()) return;
    State& s = *_state;
    if (!s.standardOutput) close(s.fd);
    s.fd = -1;
    s.pending.Discard();
    if (s.replacing) {
        unlink(s.temp.c_str());
        UnregisterTempFile(s.registrySlot);
        s.registrySlot = -1;
        s.temp.clear();
    }
}

OutputFailure OutputFile::LastFailure() const {
    OutputFailure failure;
    if (_state != nullptr) {
        failure.systemError = _state->error;
        failure.atRename = _state->renameRefused;
    }
    return failure;
}

}  // namespace quenzil::platform
