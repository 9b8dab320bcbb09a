#include "quenzil/platform/folder.h"
#include "quenzil/platform/posix/folder_state.h"

#include "quenzil/platform/io_fault.h"
#include "quenzil/platform/native_path.h"
#include "quenzil/platform/replace_batch_state.h"
#include "quenzil/platform/temp_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace quenzil::platform {
namespace {

int OpenFolderAt(int at, const char* name, int extraFlags) {
    int fd;
    do {
        fd = FailsWithErrno(IoCall::kOpen)
                 ? -1
                 : openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::shared_ptr<const Folder> Held(int fd, std::string path) {
    auto state = std::make_unique<Folder::State>();
    state->fd = fd;
    state->path = std::move(path);
    return std::make_shared<const Folder>(std::move(state));
}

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
    if (fd < 0 && errno == ENOENT && lstat(native.c_str(), &st) != 0) {
        // Nothing there yet (a dangling link is not made into a folder).
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(native), error);
        fd = OpenFolderAt(AT_FDCWD, native.c_str(), 0);
        if (fd < 0 && error) return Refused(failure, error.value());
    }
    if (fd < 0) return Refused(failure, errno);
    return Held(fd, native);
}

std::shared_ptr<const Folder> Folder::OpenChild(std::u16string_view name, OutputFailure* failure) const {
    const std::string native = NativePath(name);
    if (native.empty() || native.find('/') != std::string::npos) return Refused(failure, EINVAL);
    if ((FailsWithErrno(IoCall::kMakeDirectory) || mkdirat(_state->fd, native.c_str(), 0777) != 0) &&
        errno != EEXIST)
        return Refused(failure, errno);
    // O_NOFOLLOW: a link there, made before or after mkdirat, is refused (ELOOP).
    const int fd = OpenFolderAt(_state->fd, native.c_str(), O_NOFOLLOW);
    if (fd < 0) return Refused(failure, errno);
    return Held(fd, _state->path + "/" + native);
}

Folder::Kind Folder::KindOf(std::u16string_view name) const {
    struct stat st;
    if (fstatat(_state->fd, NativePath(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::kMissing;
    if (S_ISLNK(st.st_mode)) return Kind::kLink;
    if (S_ISDIR(st.st_mode)) return Kind::kFolder;
    return S_ISREG(st.st_mode) ? Kind::kFile : Kind::kOther;
}

std::string Folder::ShownPath() const { return _state->path; }

std::u16string Folder::NameKey(std::u16string_view name) { return std::u16string(name); }

ReplaceBatch::~ReplaceBatch() {
    for (const PendingReplacement& file : _state->files) {
        unlinkat(file.folder->Handle().fd, file.temp.c_str(), 0);
        UnregisterTempFile(file.registrySlot);
    }
}

std::vector<std::pair<size_t, OutputFailure>> ReplaceBatch::Commit() {
    std::vector<std::pair<size_t, OutputFailure>> failed;
    const std::vector<PendingReplacement> files = _state->TakeAll();
    if (files.empty()) return failed;
    // The bytes of every file reach the disk before any target is replaced:
    // one flush of each file system they lie on where the system has it,
    // else the output layer flushed each file before handing it over.
    int flushed = 0;
#if defined(__linux__)
    std::vector<dev_t> devices;
    const Folder* seen = nullptr;
    for (const PendingReplacement& file : files) {
        if (file.folder.get() == seen) continue;
        seen = file.folder.get();
        struct stat st;
        if (fstat(seen->Handle().fd, &st) != 0 ||
            std::find(devices.begin(), devices.end(), st.st_dev) != devices.end())
            continue;
        devices.push_back(st.st_dev);
        if ((FailsWithErrno(IoCall::kFlush) || syncfs(seen->Handle().fd) != 0) && flushed == 0)
            flushed = errno;
    }
#endif
    for (size_t i = 0; i < files.size(); ++i) {
        const PendingReplacement& file = files[i];
        const int fd = file.folder->Handle().fd;
        OutputFailure failure;
        failure.systemError = flushed;
        if (flushed == 0 && (FailsWithErrno(IoCall::kRename) ||
                             renameat(fd, file.temp.c_str(), fd, file.target.c_str()) != 0)) {
            failure.systemError = errno;
            failure.atRename = true;
        }
        if (failure.systemError != 0) {
            unlinkat(fd, file.temp.c_str(), 0);
            failed.emplace_back(i, failure);
        }
        UnregisterTempFile(file.registrySlot);
    }
    // The new names last only once their folders are on the disk too.
    const Folder* synced = nullptr;
    for (const PendingReplacement& file : files) {
        if (file.folder.get() != synced) fsync(file.folder->Handle().fd);
        synced = file.folder.get();
    }
    return failed;
}

}  // namespace quenzil::platform
