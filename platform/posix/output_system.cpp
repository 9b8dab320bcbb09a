// The POSIX system calls of the output layer (output_system.h).
#include "quenzil/platform/output_system.h"

#include "quenzil/platform/io_fault.h"
#include "quenzil/platform/native_path.h"
#include "quenzil/platform/output_file.h"
#include "quenzil/platform/posix/folder_state.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quenzil::platform {

// Gives the system's message for the error, or an empty string when there is none.
std::string OutputFailure::Reason() const {
    return systemError != 0 ? std::strerror(systemError) : std::string();
}

namespace output_system {
namespace {

// A null folder resolves names against the current directory, as plain paths.
int At(const Folder* folder) { return folder != nullptr ? folder->Handle().fd : AT_FDCWD; }

// A Handle carries the descriptor number itself, and kNoHandle stands for a failed open.
int Fd(Handle handle) { return int(handle); }

// errno, or EIO where a call failed without setting it.
int LastError() { return errno != 0 ? errno : EIO; }

// "a/b/c" gives "a/b", "c" gives "." and "/c" gives "/".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// "a/b/c" gives "c", and a path ending in a slash gives an empty name.
std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Identity IdentityOf(const struct stat& st) { return {uint64_t(st.st_dev), uint64_t(st.st_ino)}; }

Target Refused(int error) {
    Target target;
    target.error = error;
    return target;
}

// An existing regular file, to be replaced by a new one with its attributes.
Target ExistingFile(std::string path, const struct stat& st) {
    Target target;
    target.kind = Target::Kind::kFile;
    target.path = std::move(path);
    target.identity = IdentityOf(st);
    // The permission bits plus setuid, setgid and sticky are kept, for TakeAttributes to give to
    // the replacement.
    target.mode = uint32_t(st.st_mode & 07777);
    target.owner = uint32_t(st.st_uid);
    target.group = uint32_t(st.st_gid);
    return target;
}

// The mask saved by HoldInterrupts for this thread. Hold and Release must alternate: a second Hold
// would save a mask that is already blocked.
thread_local sigset_t t_heldFrom;
thread_local bool t_held = false;

}  // namespace

// Both kChanged and kUnsettled map to EAGAIN, and kFailed maps to EIO.
int ErrorFor(Refusal refusal) {
    switch (refusal) {
        case Refusal::kNoPath:
            return ENOENT;
        case Refusal::kBadName:
            return EINVAL;
        case Refusal::kIsFolder:
            return EISDIR;
        case Refusal::kChanged:
        case Refusal::kUnsettled:
            return EAGAIN;
        case Refusal::kFailed:
            break;
    }
    return EIO;
}

NativeString SystemPath(std::u16string_view path) { return NativePath(path); }

// Classifies a path. Nothing there gives a new-file Target, and a folder is refused. A non-regular
// file gives kOther. A writable regular file gives kFile with its resolved path and attributes.
Target LookAt(const NativeString& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const int error = errno;
        struct stat link;
        // A dangling link is not followed: it could point anywhere.
        if (error != ENOENT || lstat(path.c_str(), &link) == 0) return Refused(error);
        // Default kind with the path as given: a new file is to be created there.
        Target target;
        target.path = path;
        return target;
    }
    if (S_ISDIR(st.st_mode)) return Refused(EISDIR);
    if (!S_ISREG(st.st_mode)) {
        // kOther carries no path, identity or attributes.
        Target target;
        target.kind = Target::Kind::kOther;
        return target;
    }
    // A file the caller may not write is not replaced either.
    if (access(path.c_str(), W_OK) != 0) return Refused(errno);
    // A link is resolved so the file it points to is the one replaced.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return Refused(errno);
    // The resolved path becomes the target, so the rename replaces the linked-to file and leaves
    // the link as it is.
    Target target = ExistingFile(resolved, st);
    std::free(resolved);
    return target;
}

// A folder-relative version of LookAt that does not follow links. A link gives ELOOP, a folder
// EISDIR, and any other non-regular entry EEXIST. The result is therefore only ever a new or an
// existing regular file.
Target LookAtName(const Folder& folder, std::u16string_view name) {
    const std::string native = NativePath(name);
    if (native.empty() || native.find('/') != std::string::npos) return Refused(EINVAL);
    struct stat st;
    // Only ENOENT means the name is free; other failures are passed on.
    if (fstatat(folder.Handle().fd, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return Refused(errno);
        Target target;
        target.path = native;
        return target;
    }
    if (!S_ISREG(st.st_mode))
        return Refused(S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
    // A file the caller may not write is not replaced either.
    if (faccessat(folder.Handle().fd, native.c_str(), W_OK, 0) != 0) return Refused(errno);
    return ExistingFile(native, st);
}

// Target "out/a.txt" with digits "x1" gives "out/.a.txt.x1.tmp": a hidden name in the same folder,
// so the later rename stays on one file system.
NativeString TempNameBeside(const NativeString& target, const std::string& digits) {
    return DirectoryOf(target) + "/." + BaseNameOf(target) + "." + digits + ".tmp";
}

// Mode 0600 keeps a replacement copy private until TakeAttributes sets the target's mode.
Handle CreateTemp(const Folder* folder, const NativeString& name, bool targetExisted, int* error) {
    // O_EXCL with O_CREAT never follows a link that someone planted at that
    // name. A new file gets 0666 less the umask, as any created file.
    const mode_t mode = targetExisted ? 0600 : 0666;
    int fd;
    do {
        fd = FailsWithErrno(IoCall::kOpen)
                 ? -1
                 : openat(At(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode);
    } while (fd < 0 && errno == EINTR);
    // The errno is kept so IsNameTaken can tell an EEXIST clash, where another name may be tried.
    if (fd < 0) *error = errno;
    return fd < 0 ? kNoHandle : Handle(fd);
}

bool IsNameTaken(int error) { return error == EEXIST; }

// Folder path "/out" and name ".a.x.tmp" give "/out/.a.x.tmp". With no folder, the name is already
// the path.
NativeString CleanupPath(const Folder* folder, const NativeString& name) {
    return folder != nullptr ? folder->Handle().path + "/" + name : name;
}

int TakeAttributes(Handle handle, const Target& target) {
    // Owner and group first (only a privileged process may change them;
    // others keep their own), then the mode, set exactly, past the umask,
    // which chown may clear.
    if (fchown(Fd(handle), uid_t(target.owner), gid_t(target.group)) != 0) {
        // Not permitted: the file becomes the caller's, as any new file.
    }
    return fchmod(Fd(handle), mode_t(target.mode)) != 0 ? LastError() : 0;
}

// Blocks SIGINT, SIGTERM and SIGHUP for this thread and saves the previous mask. Signals arriving
// meanwhile stay pending until ReleaseInterrupts.
void HoldInterrupts() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    sigaddset(&interrupts, SIGHUP);
    t_held = pthread_sigmask(SIG_BLOCK, &interrupts, &t_heldFrom) == 0;
}

// Restores the mask only if the block took effect, after which a pending signal is delivered.
void ReleaseInterrupts() {
    if (t_held) pthread_sigmask(SIG_SETMASK, &t_heldFrom, nullptr);
    t_held = false;
}

// Serves two uses. An in-place open needs a regular file. Otherwise the path must be neither a
// regular file nor a folder, and a mismatch means the path changed since it was looked at, so
// kChanged's EAGAIN is returned.
Handle OpenExisting(const NativeString& path, bool inPlace, Identity* identity, int* error) {
    int fd;
    do {
        fd = FailsWithErrno(IoCall::kOpen) ? -1 : open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return kNoHandle;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        *error = inPlace ? LastError() : ErrorFor(Refusal::kChanged);
    else if (inPlace != S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        *error = inPlace ? EINVAL : ErrorFor(Refusal::kChanged);
    else {
        *identity = IdentityOf(st);
        return Handle(fd);
    }
    close(fd);
    return kNoHandle;
}

// Always returns the standard output descriptor. A failed fstat only sets the error and leaves the
// identity untouched.
Handle StandardOutput(Identity* identity, int* error) {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0)
        *identity = IdentityOf(st);
    else
        *error = errno;
    return Handle(STDOUT_FILENO);
}

// Follows links, so a link and its target share an identity. Returns false when stat fails.
bool IdentityOf(const NativeString& path, Identity* identity) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *identity = IdentityOf(st);
    return true;
}

// Loops over short writes until every byte is out, retrying on EINTR. A write of zero bytes counts
// as EIO rather than looping forever.
int WriteAll(Handle handle, const char* data, size_t size) {
    while (size > 0) {
        size_t ask = size;
        const ssize_t n = FailsWithErrno(IoCall::kWrite, &ask) ? -1 : write(Fd(handle), data, ask);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? LastError() : EIO;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

int SeekTo(Handle handle, uint64_t position) {
    // Positions that do not fit a signed 64-bit offset are refused before the cast to off_t.
    if (position > uint64_t(LLONG_MAX)) return EINVAL;
    if (FailsWithErrno(IoCall::kSeek) || lseek(Fd(handle), off_t(position), SEEK_SET) == off_t(-1))
        return LastError();
    return 0;
}

// Pipes and sockets fail lseek with ESPIPE, so they report false.
bool CanSeek(Handle handle) { return lseek(Fd(handle), 0, SEEK_CUR) != off_t(-1); }

int Truncate(Handle handle, uint64_t length) {
    // Same limit as SeekTo, reported as EFBIG because it is a file length.
    if (length > uint64_t(LLONG_MAX)) return EFBIG;
    return FailsWithErrno(IoCall::kWrite) || ftruncate(Fd(handle), off_t(length)) != 0 ? LastError() : 0;
}

int Flush(Handle handle) {
    return FailsWithErrno(IoCall::kFlush) || fsync(Fd(handle)) != 0 ? LastError() : 0;
}

int Close(Handle handle) {
    // Linux releases the descriptor even when close reports EINTR; never retry.
    const int injected = FailsWithErrno(IoCall::kClose) ? errno : 0;
    // close runs even when FailsWithErrno reported a failure, so the descriptor is still released.
    // That reported error wins over close's own.
    const int closed = close(Fd(handle)) != 0 ? LastError() : 0;
    return injected != 0 ? injected : closed;
}

// Within one file system, rename replaces the target in one step, so readers see either the old
// file or the new one. The last parameter is unused here.
int Replace(const Folder* folder, const NativeString& temp, const NativeString& target, bool) {
    return FailsWithErrno(IoCall::kRename) ||
                   renameat(At(folder), temp.c_str(), At(folder), target.c_str()) != 0
               ? LastError()
               : 0;
}

// A held folder is synced through its own descriptor; otherwise the target's folder is opened just
// for the sync. No failure is reported.
void FlushFolderOf(const Folder* folder, const NativeString& target) {
    if (folder != nullptr) {
        if (!FailsWithErrno(IoCall::kFlush)) fsync(folder->Handle().fd);
        return;
    }
    const int directory = FailsWithErrno(IoCall::kOpen)
                              ? -1
                              : open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return;
    if (!FailsWithErrno(IoCall::kFlush)) fsync(directory);
    close(directory);
}

// A name already gone counts as removed, so a second removal is not an error.
int Remove(const Folder* folder, const NativeString& name) {
    if (FailsWithErrno(IoCall::kRemove)) return errno;
    return unlinkat(At(folder), name.c_str(), 0) != 0 && errno != ENOENT ? LastError() : 0;
}

#if defined(__linux__)
// True only on Linux, where FlushFileSystemsOf below calls syncfs.
const bool kBatchFlushesFiles = true;

// syncfs runs once per device, so later folders with an st_dev already seen are skipped. The first
// error is kept while the rest are still flushed, and a folder whose fstat fails is skipped
// silently.
int FlushFileSystemsOf(const std::vector<const Folder*>& folders) {
    int error = 0;
    std::vector<dev_t> devices;
    for (const Folder* folder : folders) {
        struct stat st;
        if (fstat(folder->Handle().fd, &st) != 0 ||
            std::find(devices.begin(), devices.end(), st.st_dev) != devices.end())
            continue;
        devices.push_back(st.st_dev);
        if ((FailsWithErrno(IoCall::kFlush) || syncfs(folder->Handle().fd) != 0) && error == 0)
            error = LastError();
    }
    return error;
}
#else
const bool kBatchFlushesFiles = false;

// No file system is flushed here, and success is reported.
int FlushFileSystemsOf(const std::vector<const Folder*>&) { return 0; }
#endif

}  // namespace output_system
}  // namespace quenzil::platform
