// The Win32 system calls of the output layer (output_system.h).
#include "quenzil/platform/output_system.h"

#include "quenzil/platform/output_file.h"
#include "quenzil/platform/win32/folder_state.h"
#include "quenzil/platform/win32/io_fault_calls.h"
#include "quenzil/platform/win32/wide_string.h"

#include <windows.h>

namespace quenzil::platform {

std::string OutputFailure::Reason() const {
    if (systemError == 0) return {};
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        DWORD(systemError), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string utf8;
    if (length != 0 && text != nullptr) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
        utf8.resize(size_t(bytes > 0 ? bytes : 0));
        if (bytes > 0)
            WideCharToMultiByte(CP_UTF8, 0, text, int(length), utf8.data(), bytes, nullptr, nullptr);
        while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == '.'))
            utf8.pop_back();
    }
    if (text != nullptr) LocalFree(text);
    return utf8.empty() ? "system error " + std::to_string(systemError) : utf8;
}

namespace output_system {
namespace {

HANDLE Native(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

Handle Held(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(handle);
}

// The last error, or a write fault where a call failed without setting it.
int LastError() {
    const DWORD error = GetLastError();
    return int(error != 0 ? error : ERROR_WRITE_FAULT);
}

std::wstring DirectoryOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    return path.substr(0, slash);
}

std::wstring BaseNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The path of the file a handle is open on, links resolved; empty on failure
// or where the system lacks the call (looked up at run time for that reason).
std::wstring FinalPath(HANDLE handle) {
    using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    constexpr DWORD kNameNormalized = 0;
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel != nullptr ? GetProcAddress(kernel, "GetFinalPathNameByHandleW") : nullptr;
    if (found == nullptr) return {};
    const auto finalPath = reinterpret_cast<FinalPathFunction>(reinterpret_cast<void (*)()>(found));
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = finalPath(handle, &path[0], DWORD(path.size()), kNameNormalized);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

// Opens path to look at it, without writing (reparse points followed unless
// noFollow).
HANDLE Probe(const std::wstring& path, bool noFollow) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

Identity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

Target Refused(DWORD error) {
    Target target;
    target.error = int(error);
    return target;
}

Target NewFile(std::wstring path) {
    Target target;
    target.path = std::move(path);
    return target;
}

// An existing regular file, to be replaced by a new one.
Target ExistingFile(std::wstring path, const BY_HANDLE_FILE_INFORMATION& info) {
    Target target = NewFile(std::move(path));
    target.kind = Target::Kind::kFile;
    target.identity = IdentityOf(info);
    return target;
}

}  // namespace

int ErrorFor(Refusal refusal) {
    switch (refusal) {
        case Refusal::kNoPath:
            return ERROR_PATH_NOT_FOUND;
        case Refusal::kBadName:
            return ERROR_INVALID_NAME;
        case Refusal::kIsFolder:
            return ERROR_DIRECTORY;
        case Refusal::kChanged:
        case Refusal::kUnsettled:
            return ERROR_SHARING_VIOLATION;
        case Refusal::kFailed:
            break;
    }
    return ERROR_WRITE_FAULT;
}

NativeString SystemPath(std::u16string_view path) { return win32::ToSystem(path); }

Target LookAt(const NativeString& path) {
    HANDLE probe = Probe(path, false);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return Refused(error);
        // A dangling link is not followed: it could point anywhere.
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return Refused(ERROR_FILE_NOT_FOUND);
        return NewFile(path);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool isDisk = GetFileType(probe) == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &info);
    Target target;
    if (!isDisk)
        // A device, pipe or console: written through, never created or replaced.
        target.kind = Target::Kind::kOther;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        target.error = ERROR_DIRECTORY;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        // A read-only file is not replaced either.
        target.error = ERROR_ACCESS_DENIED;
    else {
        // A link is resolved so the file it points to is the one replaced.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        const bool isLink =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        target = ExistingFile(isLink ? FinalPath(probe) : path, info);
        if (target.path.empty()) target.error = LastError();
    }
    CloseHandle(probe);
    return target;
}

Target LookAtName(const Folder& folder, std::u16string_view name) {
    const std::wstring native = win32::ToSystem(name);
    if (native.empty() || native.find_first_of(L"\\/:") != std::wstring::npos)
        return Refused(ERROR_INVALID_NAME);
    std::wstring path = folder.Handle().path + L"\\" + native;
    // What the name is, a reparse point opened itself rather than followed.
    HANDLE probe = Probe(path, true);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? NewFile(std::move(path)) : Refused(error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD error = 0;
    if (GetFileType(probe) != FILE_TYPE_DISK || !GetFileInformationByHandle(probe, &info))
        error = ERROR_INVALID_NAME;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        error = ERROR_CANT_RESOLVE_FILENAME;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        error = ERROR_DIRECTORY;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        error = ERROR_ACCESS_DENIED;
    CloseHandle(probe);
    return error != 0 ? Refused(error) : ExistingFile(std::move(path), info);
}

NativeString TempNameBeside(const NativeString& target, const std::string& digits) {
    std::wstring name = DirectoryOf(target) + L"\\." + BaseNameOf(target) + L".";
    for (char digit : digits) name += wchar_t(digit);
    return name + L".tmp";
}

Handle CreateTemp(const Folder*, const NativeString& name, bool, int* error) {
    // CREATE_NEW fails on any existing name, a planted link included.
    // Deleting is shared so an interrupt can remove it.
    const HANDLE handle = win32::FailsWithLastError(IoCall::kOpen)
                              ? INVALID_HANDLE_VALUE
                              : CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) *error = LastError();
    return Held(handle);
}

bool IsNameTaken(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

NativeString CleanupPath(const Folder*, const NativeString& name) { return name; }

// ReplaceFileW gives the new file the target's attributes and security.
int TakeAttributes(Handle, const Target&) { return 0; }

// The console's interrupt arrives on a thread of its own, which a mask of
// this thread cannot hold back: nothing is held.
void HoldInterrupts() {}
void ReleaseInterrupts() {}

Handle OpenExisting(const NativeString& path, bool inPlace, Identity* identity, int* error) {
    // Shared for reading and writing, so a target that another process holds
    // open (without delete sharing, which a rename needs) can still be written.
    const HANDLE handle =
        win32::FailsWithLastError(IoCall::kOpen)
            ? INVALID_HANDLE_VALUE
            : CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, inPlace ? FILE_ATTRIBUTE_NORMAL : 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = LastError();
        return kNoHandle;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info);
    if (inPlace && (GetFileType(handle) != FILE_TYPE_DISK || !known ||
                    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(handle);
        *error = ERROR_INVALID_FUNCTION;
        return kNoHandle;
    }
    if (known) *identity = IdentityOf(info);
    return Held(handle);
}

Handle StandardOutput(Identity* identity, int*) {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return kNoHandle;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) *identity = IdentityOf(info);
    return Held(handle);
}

bool IdentityOf(const NativeString& path, Identity* identity) {
    const HANDLE other = Probe(path, false);
    if (other == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(other, &info);
    CloseHandle(other);
    if (known) *identity = IdentityOf(info);
    return known;
}

int WriteAll(Handle handle, const char* data, size_t size) {
    while (size > 0) {
        DWORD ask = size > 0x40000000u ? 0x40000000u : DWORD(size);
        DWORD written = 0;
        if (win32::FailsWithLastError(IoCall::kWrite, &ask) ||
            !WriteFile(Native(handle), data, ask, &written, nullptr))
            return LastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        data += written;
        size -= written;
    }
    return 0;
}

int SeekTo(Handle handle, uint64_t position) {
    if (position > uint64_t(INT64_MAX)) return ERROR_INVALID_PARAMETER;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(position);
    return win32::FailsWithLastError(IoCall::kSeek) ||
                   !SetFilePointerEx(Native(handle), distance, nullptr, FILE_BEGIN)
               ? LastError()
               : 0;
}

bool CanSeek(Handle handle) { return GetFileType(Native(handle)) == FILE_TYPE_DISK; }

int Truncate(Handle handle, uint64_t length) {
    if (const int error = SeekTo(handle, length)) return error;
    return win32::FailsWithLastError(IoCall::kWrite) || !SetEndOfFile(Native(handle)) ? LastError() : 0;
}

int Flush(Handle handle) {
    return win32::FailsWithLastError(IoCall::kFlush) || !FlushFileBuffers(Native(handle)) ? LastError() : 0;
}

int Close(Handle handle) {
    const int injected = win32::FailsWithLastError(IoCall::kClose) ? LastError() : 0;
    const int closed = CloseHandle(Native(handle)) ? 0 : LastError();
    return injected != 0 ? injected : closed;
}

int Replace(const Folder* folder, const NativeString& temp, const NativeString& target, bool targetExisted) {
    if (win32::FailsWithLastError(IoCall::kRename)) return LastError();
    // ReplaceFileW keeps the target's attributes and security; a new target
    // (or a file system without it) takes the plain rename, and so does a
    // name in a held folder, which is replaced itself even when a link was
    // planted there.
    const bool replaced = targetExisted && folder == nullptr &&
                          ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                       nullptr, nullptr);
    if (replaced ||
        MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return LastError();
}

// The rename was written through.
void FlushFolderOf(const Folder*, const NativeString&) {}

int Remove(const Folder*, const NativeString& name) {
    if (win32::FailsWithLastError(IoCall::kRemove)) return LastError();
    if (DeleteFileW(name.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return 0;
    return LastError();
}

// Windows has no flush of a whole volume for an ordinary process.
const bool kBatchFlushesFiles = false;

int FlushFileSystemsOf(const std::vector<const Folder*>&) { return 0; }

}  // namespace output_system
}  // namespace quenzil::platform
