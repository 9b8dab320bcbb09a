#pragma once
// Files by UTF-16 path: a read-only handle with read sharing (for streaming an
// XML file), deletion, and stdio streams for the zip record layer. Every call
// passes the fault-injection switch (io_fault.h).

#include "quenzil/platform/file_handle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quenzil::platform {

// Opens an existing file for reading; others may read it meanwhile.
// Returns kInvalidFileHandle when it does not exist or cannot be read.
FileHandle OpenExistingForRead(const std::u16string& path);

// Reads up to size bytes; *got is the count delivered (0 at the end or on an
// error). Returns false on an error, true otherwise.
bool ReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got);

// Closes a handle; kInvalidFileHandle is ignored.
void CloseFile(FileHandle file);

// Deletes a file; false when it could not be deleted (or did not exist).
bool DeleteFileAt(const std::u16string& path);

// fopen by UTF-16 path with a stdio mode ("rb", "r+b", "wb"); null on failure
// or for an empty path.
std::FILE* OpenStream(const std::u16string& path, const char* mode);

// fread and fwrite that repeat interrupted and short transfers: the count
// falls short of size only at the end of the file or on an error.
size_t ReadStream(std::FILE* stream, void* buffer, size_t size);
size_t WriteStream(std::FILE* stream, const void* buffer, size_t size);
// fseek; false when refused.
bool SeekStream(std::FILE* stream, long offset, int whence);
// fclose; false when closing reported an error (the stream is gone either way).
bool CloseStream(std::FILE* stream);
// Sends a stream's buffered bytes; false (errno set where known) when they,
// or any earlier write to the stream, did not arrive.
bool FlushStream(std::FILE* stream);
// The last modification time of an open stream's file, in seconds since
// 1970-01-01 UTC; false when the system cannot tell.
bool StreamModificationTime(std::FILE* stream, int64_t* seconds);

}  // namespace quenzil::platform
