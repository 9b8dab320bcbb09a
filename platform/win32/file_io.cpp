/*
 * Opens, reads, closes and deletes files by UTF-16 path through Windows handles, and opens C
 * streams by path. A FileHandle is the system HANDLE cast to an integer, kInvalidFileHandle marks
 * failure, and ToHandle casts it back. Paths go through win32::ToSystem, and an empty result is
 * rejected before any system call.
 */
#include "quenzil/platform/file_io.h"

#include "quenzil/platform/win32/wide_string.h"

#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>

namespace quenzil::platform {
namespace {

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

FileHandle OpenExistingForRead(const std::u16string& path) {
    std::wstring native = win32::ToSystem(path);
    // An empty converted path opens nothing.
    if (native.empty()) return kInvalidFileHandle;
    // Opening a directory fails here without FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE file =
        CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kInvalidFileHandle;
    return reinterpret_cast<FileHandle>(file);
}

bool ReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
    *got = 0;
    // got starts at 0; when a later ReadFile fails, it still holds the bytes read before that
    // failure.
    if (file == kInvalidFileHandle) return false;
    auto* out = static_cast<char*>(buffer);
    // Fill the request unless the file ends, so a short count means the end.
    while (*got < size) {
        DWORD n = 0;
        if (!ReadFile(ToHandle(file), out + *got, size - *got, &n, nullptr)) return false;
        // ReadFile reports 0 bytes at the end of the file.
        if (n == 0) break;
        *got += n;
    }
    return true;
}

void CloseFile(FileHandle file) {
    if (file != kInvalidFileHandle) CloseHandle(ToHandle(file));
}

bool DeleteFileAt(const std::u16string& path) {
    std::wstring native = win32::ToSystem(path);
    return !native.empty() && DeleteFileW(native.c_str()) != 0;
}

std::FILE* OpenStream(const std::u16string& path, const char* mode) {
    std::wstring native = win32::ToSystem(path);
    if (native.empty() || mode == nullptr) return nullptr;
    // The mode is widened byte by byte, which is enough for its ASCII letters.
    std::wstring wideMode(mode, mode + std::strlen(mode));
    // _wfopen refuses directories itself (EACCES).
    return _wfopen(native.c_str(), wideMode.c_str());
}

bool StreamModificationTime(std::FILE* stream, int64_t* seconds) {
    struct _stat64 st;
    if (stream == nullptr || _fstat64(_fileno(stream), &st) != 0) return false;
    *seconds = int64_t(st.st_mtime);
    return true;
}

}  // namespace quenzil::platform
