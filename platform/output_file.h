#pragma once
// The one way every writer puts bytes into a file the user named, so that no
// failure destroys what the user had:
//
//  - a regular file, or a path that does not exist yet: the bytes go to a new,
//    uniquely named temporary file in the same folder (created exclusively,
//    never through a link, with the permissions the target had or the default
//    for a new file). Commit flushes it to the disk and renames it over the
//    target; anything else removes it and leaves the target as it was. A path
//    that is a symbolic link to a regular file updates the file it points to
//    and stays a link;
//  - anything else (device, FIFO, socket, terminal, standard output): written
//    straight through, opened for writing only, never created, deleted,
//    renamed over or replaced;
//  - asked for by OpenInPlace, an existing regular file: written in place,
//    for writers that must still reach a target where no temporary file can
//    be made or renamed over it.
//
// While a temporary file exists its name is registered with the interrupt
// cleanup (interrupt_cleanup.h), so an interrupted tool leaves none behind.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quenzil::platform {

// Why an output could not be opened or written: the system's error number
// (errno values on POSIX, GetLastError values on Windows), 0 when none applies.
struct OutputFailure {
    int systemError = 0;
    // Every byte reached the temporary file, but renaming it over the target
    // was refused (which writing the target in place may still get past).
    bool atRename = false;
    // The system's text for systemError, in UTF-8 (empty when 0).
    std::string Reason() const;
};

class OutputFile {
public:
    // Not open: every operation fails.
    OutputFile();
    // Abandons an output that was not committed.
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the output for path by the rules above. Not open (and *failure
    // set when given) for an empty path, a directory, a folder that does not
    // exist or cannot take a new file, a regular file the caller may not
    // write, or a target that cannot be opened.
    static OutputFile Open(const std::u16string& path, OutputFailure* failure = nullptr);
    // Opens the existing regular file at path (links followed) to be written
    // in place from its start: never created, renamed or removed. Commit cuts
    // the file at the current position; a failure part way, or Abandon, leaves
    // it holding the bytes sent so far over its old bytes. Not open (and
    // *failure set when given) when path names no regular file the caller
    // may write.
    static OutputFile OpenInPlace(const std::u16string& path, OutputFailure* failure = nullptr);
    // The process's standard output, written straight through and never closed.
    static OutputFile StandardOutput();

    bool IsOpen() const;
    // True when the bytes go to a temporary file that Commit renames.
    bool IsReplacing() const;
    // True when the output is (or, when replacing, will replace) the same file
    // as the existing file at path; false when path names no file.
    bool IsSameFileAs(const std::u16string& path) const;
    // True when SeekTo can move backwards (false for pipes, terminals, sockets).
    bool CanSeek() const;

    // Writes all size bytes at the current position; false on any failure,
    // after which every later Write, SeekTo and Commit fails too.
    bool Write(const void* data, size_t size);
    // Moves to an absolute position (writes buffered so far are sent first).
    bool SeekTo(uint64_t position);
    // The current position: bytes written since Open, moved by SeekTo.
    uint64_t Position() const;

    // Sends every buffered byte, then for a replacing output flushes the
    // temporary file to the disk and renames it over the target; for an
    // output in place cuts the file at the current position and flushes it to
    // the disk; for a straight-through output sends the buffered bytes and
    // closes it (standard output stays open). False, with the output abandoned, when any step
    // failed. The output is closed afterwards either way.
    bool Commit();
    // Closes without committing: a temporary file is removed, the target is
    // untouched; bytes already written straight through stay.
    void Abandon();

    // The failure behind the last false result.
    OutputFailure LastFailure() const;

    struct State;  // the backend's handle and names

private:
    explicit OutputFile(std::unique_ptr<State> state);
    std::unique_ptr<State> _state;
};

}  // namespace quenzil::platform
