/*
 * Opens folders as held descriptors and answers questions about names inside them. Open resolves a
 * whole path against the working directory, and creates the missing chain of folders only when
 * nothing at all stands there. OpenChild creates or opens a single name inside a held folder and
 * refuses links. Each success puts the descriptor and its shown path in a State owned by a shared
 * Folder, whose destructor closes the descriptor. Failures return null and set the system error in
 * the caller's OutputFailure when one is given.
 */
#include "quenzil/platform/folder.h"
#include "quenzil/platform/posix/folder_state.h"

#include "quenzil/platform/io_fault.h"
#include "quenzil/platform/native_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace quenzil::platform {
namespace {

// Retries only on EINTR. Any other failure returns -1 and leaves errno for the caller. O_DIRECTORY
// makes a non-folder fail.
int OpenFolderAt(int at, const char* name, int extraFlags) {
    int fd;
    do {
        fd = FailsWithErrno(IoCall::kOpen)
                 ? -1
                 : openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Takes ownership of fd: from here the Folder's destructor closes it.
std::shared_ptr<const Folder> Held(int fd, std::string path) {
    auto state = std::make_unique<Folder::State>();
    state->fd = fd;
    state->path = std::move(path);
    return std::make_shared<const Folder>(std::move(state));
}

// Always returns null, so callers can return its result directly.
std::shared_ptr<const Folder> Refused(OutputFailure* failure, int error) {
    if (failure != nullptr) failure->systemError = error;
    return nullptr;
}

}  // namespace

Folder::Folder(std::unique_ptr<State> state) : _state(std::move(state)) {}

Folder::~Folder() { close(_state->fd); }

std::shared_ptr<const Folder> Folder::Open(const std::u16string& path, OutputFailure* failure) {
    const std::string native = NativePath(path);
    if (native.empty()) return Refused(failure, ENOENT);
    int fd = OpenFolderAt(AT_FDCWD, native.c_str(), 0);
    struct stat st;
    // Creation is tried only when lstat also finds no entry; lstat counts a dangling link as
    // present.
    if (fd < 0 && errno == ENOENT && lstat(native.c_str(), &st) != 0) {
        // Nothing there yet (a dangling link is not made into a folder).
        std::error_code error;
        // The open after this decides success, so a folder made by another process meanwhile still
        // opens.
        std::filesystem::create_directories(std::filesystem::path(native), error);
        fd = OpenFolderAt(AT_FDCWD, native.c_str(), 0);
        // When both creation and the open failed, the creation error is the one reported.
        if (fd < 0 && error) return Refused(failure, error.value());
    }
    if (fd < 0) return Refused(failure, errno);
    return Held(fd, native);
}

std::shared_ptr<const Folder> Folder::OpenChild(std::u16string_view name, OutputFailure* failure) const {
    const std::string native = NativePath(name);
    // Only a single name is allowed, so the child stays inside this folder.
    if (native.empty() || native.find('/') != std::string::npos) return Refused(failure, EINVAL);
    // EEXIST is accepted so an existing child is reopened; whether it is a folder is left to
    // O_DIRECTORY.
    if ((FailsWithErrno(IoCall::kMakeDirectory) || mkdirat(_state->fd, native.c_str(), 0777) != 0) &&
        errno != EEXIST)
        return Refused(failure, errno);
    // O_NOFOLLOW: a link there, made before or after mkdirat, is refused (ELOOP).
    const int fd = OpenFolderAt(_state->fd, native.c_str(), O_NOFOLLOW);
    if (fd < 0) return Refused(failure, errno);
    // A parent "/out" and the name "logs" give "/out/logs".
    return Held(fd, _state->path + "/" + native);
}

Folder::Kind Folder::KindOf(std::u16string_view name) const {
    struct stat st;
    // Any fstatat failure reads as kMissing. A link reports kLink, not its target's kind.
    if (fstatat(_state->fd, NativePath(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::kMissing;
    if (S_ISLNK(st.st_mode)) return Kind::kLink;
    if (S_ISDIR(st.st_mode)) return Kind::kFolder;
    return S_ISREG(st.st_mode) ? Kind::kFile : Kind::kOther;
}

std::string Folder::ShownPath() const { return _state->path; }

// Returns the name unchanged, so only identical names share a key.
std::u16string Folder::NameKey(std::u16string_view name) { return std::u16string(name); }

}  // namespace quenzil::platform
