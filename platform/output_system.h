#pragma once
// Backend-internal: the system calls behind OutputFile (output_file.h), one
// implementation per system. Every decision (what a target is replaced by,
// when a file is flushed, what is removed after a failure, which failure is
// kept) is taken above them, in output_file.cpp; each call here does one
// thing and answers with the system's error number (0: done).

#include "quenzil/platform/temp_registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenzil::platform {

class Folder;

namespace output_system {

using Handle = intptr_t;
constexpr Handle kNoHandle = -1;

// Failures the output layer finds on its own, in the system's numbering.
enum class Refusal {
    kNoPath,     // an empty path
    kBadName,    // a name inside a folder that is not one path component
    kIsFolder,   // the target is a folder
    kChanged,    // the path turned into a regular file while it was opened
    kUnsettled,  // it kept changing
    kFailed,     // a call failed without saying why
};
int ErrorFor(Refusal refusal);

// Which file something is: equal identities are the same file.
struct Identity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const Identity& other) const { return volume == other.volume && index == other.index; }
};

// What a target path or name is, looked at before anything is opened.
struct Target {
    enum class Kind { kNew, kFile, kOther };
    Kind kind = Kind::kNew;
    int error = 0;      // not 0: the target is refused for this reason
    NativeString path;  // the file a commit replaces (links resolved)
    Identity identity;  // of an existing file
    // The existing file's permission bits and owner, given to the temporary
    // file (where the system keeps them that way).
    uint32_t mode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
};

// The system's spelling of a path.
NativeString SystemPath(std::u16string_view path);

// What path names, links followed. Refused: a folder, a dangling link, a
// regular file the caller may not write, a path that cannot be looked at.
Target LookAt(const NativeString& path);
// What the name (one path component) inside folder names, links not
// followed. Refused: anything but a regular file the caller may write or
// nothing at all.
Target LookAtName(const Folder& folder, std::u16string_view name);

// The name of a temporary file beside target, holding digits.
NativeString TempNameBeside(const NativeString& target, const std::string& digits);
// Creates the file name exclusively (inside folder when given), never through
// a link; for an existing target, readable by its owner only until
// TakeAttributes. kNoHandle with *error set when it cannot.
Handle CreateTemp(const Folder* folder, const NativeString& name, bool targetExisted, int* error);
// True when error says the name was taken.
bool IsNameTaken(int error);
// The path the interrupt cleanup removes the temporary file name by.
NativeString CleanupPath(const Folder* folder, const NativeString& name);
// Gives the temporary file the existing target's owner and permissions.
int TakeAttributes(Handle handle, const Target& target);
// Holds back the interrupts that remove temporary files, for this thread,
// while one is created and registered (nothing where the system needs not).
void HoldInterrupts();
void ReleaseInterrupts();

// Opens an existing path for writing only, never creating it; for a straight-
// through target, Refusal::kChanged when it turned into a regular file or a
// folder meanwhile; for inPlace, refused unless it is a regular file.
Handle OpenExisting(const NativeString& path, bool inPlace, Identity* identity, int* error);
// The process's standard output and its identity (*error set when unknown);
// kNoHandle when there is none.
Handle StandardOutput(Identity* identity, int* error);
// The identity of the file at path; false when path names no file.
bool IdentityOf(const NativeString& path, Identity* identity);

// Writes all size bytes, retrying interrupted and short writes.
int WriteAll(Handle handle, const char* data, size_t size);
int SeekTo(Handle handle, uint64_t position);
bool CanSeek(Handle handle);
// Cuts the file at length.
int Truncate(Handle handle, uint64_t length);
// Sends the file's bytes to the disk.
int Flush(Handle handle);
// Releases the handle, even when it reports a failure.
int Close(Handle handle);

// Renames the closed temporary file over target (both inside folder when
// given): the target is either as before or replaced whole.
int Replace(const Folder* folder, const NativeString& temp, const NativeString& target, bool targetExisted);
// Sends the folder holding target to the disk, so a new name lasts; its
// failure changes nothing (the file is in place and whole).
void FlushFolderOf(const Folder* folder, const NativeString& target);
// Removes the temporary file name.
int Remove(const Folder* folder, const NativeString& name);

// Sends the file systems holding folders to the disk, each once, where the
// system can (kBatchFlushesFiles); the first failure.
int FlushFileSystemsOf(const std::vector<const Folder*>& folders);
// True where a batch of replacements flushes whole file systems itself, so
// its files need no flush each.
extern const bool kBatchFlushesFiles;

}  // namespace output_system
}  // namespace quenzil::platform
