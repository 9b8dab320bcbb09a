/*
 * Writes output on Windows to a replaced file, a file written in place, a device or the standard
 * output. Open probes the path: a device, pipe or console is written straight through, while an
 * existing regular file or a new name gets a uniquely named temporary file beside the resolved
 * target, registered for interrupt cleanup. Commit flushes and closes that temporary file and
 * renames it over the target, and OpenInPlace writes the existing file itself and cuts it at
 * commit. Writes collect in a WriteBuffer and drain through WriteFully, and the first failure is
 * kept in State::error so every later call fails. The destructor calls Abandon, so a file never
 * committed loses its temporary file.
 */
#include "quenzil/platform/output_file.h"
#include "quenzil/platform/write_buffer.h"

#include "quenzil/platform/temp_registry.h"
#include "quenzil/platform/win32/wide_string.h"

#include <windows.h>

#include <cstring>
#include <random>
#include <vector>

namespace quenzil::platform {

// Owned through a unique_ptr: a default-made or moved-from OutputFile has no state, and IsOpen is
// then false.
struct OutputFile::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Set only when a temporary file exists that Commit renames over target.
    bool replacing = false;
    bool inPlace = false;  // an existing regular file written from its start
    bool standardOutput = false;
    bool renameRefused = false;  // the failure came when the temporary file was renamed
    std::wstring target;         // the file a commit replaces (links resolved)
    std::wstring temp;           // the temporary file, while it exists
    // -1 while no temporary file is registered for interrupt cleanup.
    int registrySlot = -1;
    bool targetExisted = false;
    // Compared by IsSameFileAs; left at zero when the identity could not be read.
    DWORD volume = 0;  // identity of the target (when it existed) or of the handle
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    WriteBuffer pending;  // small writes collected into blocks
    // Counts bytes accepted by Write, those still pending included, and is set outright by SeekTo.
    uint64_t position = 0;
    int error = 0;  // first failure; every later operation fails with it

    // Keeps only the first error; a failing call that set no error is recorded as
    // ERROR_WRITE_FAULT, so a nonzero error always marks failure. It returns false so a caller can
    // end its return expression with it.
    bool Fail(DWORD systemError) {
        if (error == 0) error = systemError != 0 ? int(systemError) : int(ERROR_WRITE_FAULT);
        return false;
    }
    // Writes all of data to the system; false (and the failure kept) when it cannot.
    bool WriteThrough(const char* data, size_t size);
    // Writes the collected bytes to the system.
    bool Drain();
};

namespace {

// Names are tried again only while they collide with existing ones.
constexpr int kTempAttempts = 100;

// WriteFile may write less than asked, so it loops; each call asks at most 0x40000000 bytes to fit
// a DWORD, and a 3 GiB buffer takes at least three calls. A successful call that writes nothing
// counts as failure rather than looping forever.
bool WriteFully(HANDLE handle, const char* data, size_t size, DWORD* error) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) {
            *error = GetLastError();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A bare name such as "out.txt" gives ".", and "C:\a\b.txt" gives "C:\a".
std::wstring DirectoryOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    return path.substr(0, slash);
}

// Everything after the last slash or backslash, or the whole path when there is none.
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
    // A buffer that is too small makes the call return the size it needs, terminating null
    // included, so the buffer grows to that and the call is retried. For a 300-character path, the
    // first call with 260 returns 301, the buffer becomes 302, and the second call returns 300,
    // which fits.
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

// Creates "DIR\.NAME.XXXXXXXXXX.tmp"; CREATE_NEW fails on any existing name,
// a planted link included. Deleting is shared so an interrupt can remove it.
HANDLE CreateTemp(const std::wstring& target, std::wstring* tempPath, DWORD* error) {
    // Ten characters drawn from these 36 digits and letters make each name.
    static const wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    const std::wstring prefix = DirectoryOf(target) + L"\\." + BaseNameOf(target) + L".";
    // Only a name collision leads to another attempt; any other error is returned at once, and 100
    // collisions in a row report ERROR_FILE_EXISTS.
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::wstring name = prefix;
        for (int i = 0; i < 10; ++i) name += kDigits[random() % 36];
        name += L".tmp";
        // With delete as the only sharing, no other process can open the temporary file for
        // reading or writing while it is held.
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            *tempPath = std::move(name);
            return handle;
        }
        *error = GetLastError();
        if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    *error = ERROR_FILE_EXISTS;
    return INVALID_HANDLE_VALUE;
}

// Accepts a null failure, so callers need not check it.
void SetFailure(OutputFailure* failure, DWORD error) {
    if (failure != nullptr) failure->systemError = int(error);
}

// The volume serial and the 64-bit file index split across two words name one file whatever path
// reaches it. The outputs are left untouched when the information cannot be read.
bool Identity(HANDLE handle, DWORD* volume, DWORD* high, DWORD* low) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    *volume = info.dwVolumeSerialNumber;
    *high = info.nFileIndexHigh;
    *low = info.nFileIndexLow;
    return true;
}

}  // namespace

// The || evaluates Fail only when WriteFully fails, so the first error is kept and false returned.
bool OutputFile::State::WriteThrough(const char* data, size_t size) {
    DWORD systemError = 0;
    return WriteFully(handle, data, size, &systemError) || Fail(systemError);
}

bool OutputFile::State::Drain() {
    return pending.Drain([this](const char* bytes, size_t count) { return WriteThrough(bytes, count); });
}

// FormatMessageW allocates the text, which is released with LocalFree. It is converted to UTF-8 in
// two passes, one to size and one to convert, and trailing newlines, carriage returns and periods
// are stripped, so "Access is denied.\r\n" becomes "Access is denied". An error of zero gives an
// empty string.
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

OutputFile::OutputFile() = default;
OutputFile::OutputFile(std::unique_ptr<State> state) : _state(std::move(state)) {}
OutputFile::~OutputFile() { Abandon(); }
OutputFile::OutputFile(OutputFile&& other) noexcept = default;
// The current file is abandoned first, deleting its temporary file, before the other's state takes
// its place; a self-move does nothing.
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        Abandon();
        _state = std::move(other._state);
    }
    return *this;
}

OutputFile OutputFile::Open(const std::u16string& path, OutputFailure* failure) {
    // Cleared first so a success leaves systemError at zero.
    SetFailure(failure, 0);
    const std::wstring native = win32::ToSystem(path);
    // An empty result means the path could not be converted, or was empty.
    if (native.empty()) {
        SetFailure(failure, ERROR_PATH_NOT_FOUND);
        return OutputFile();
    }
    auto state = std::make_unique<State>();
    // Look at what the path names without writing to it (links followed).
    HANDLE probe = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            SetFailure(failure, error);
            return OutputFile();
        }
        // A dangling link is not followed: it could point anywhere.
        const DWORD attributes = GetFileAttributesW(native.c_str());
        // GetFileAttributesW looks at the name without following it; if the name exists while the
        // followed open found nothing, it is a dangling link.
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            SetFailure(failure, ERROR_FILE_NOT_FOUND);
            return OutputFile();
        }
        // A new name: targetExisted stays false, so IsSameFileAs answers false and Commit uses
        // MoveFileExW.
        state->target = native;
    } else {
        const DWORD type = GetFileType(probe);
        BY_HANDLE_FILE_INFORMATION info{};
        // A disk file whose information cannot be read is also written straight through.
        const bool isDisk = type == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &info);
        if (isDisk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            CloseHandle(probe);
            SetFailure(failure, ERROR_DIRECTORY);
            return OutputFile();
        }
        if (!isDisk) {
            // A device, pipe or console: written through, never created or replaced.
            CloseHandle(probe);
            HANDLE handle = CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                SetFailure(failure, GetLastError());
                return OutputFile();
            }
            state->handle = handle;
            // A failure here is ignored, and the identity fields stay zero.
            Identity(handle, &state->volume, &state->indexHigh, &state->indexLow);
            state->pending.Reserve();
            return OutputFile(std::move(state));
        }
        // A read-only file is not replaced either.
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            CloseHandle(probe);
            SetFailure(failure, ERROR_ACCESS_DENIED);
            return OutputFile();
        }
        // A link is resolved so the file it points to is the one replaced.
        const DWORD attributes = GetFileAttributesW(native.c_str());
        const bool isLink =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        state->target = isLink ? FinalPath(probe) : native;
        state->targetExisted = true;
        // The target's identity is recorded so IsSameFileAs can detect an input that is also the
        // output before anything is replaced.
        state->volume = info.dwVolumeSerialNumber;
        state->indexHigh = info.nFileIndexHigh;
        state->indexLow = info.nFileIndexLow;
        CloseHandle(probe);
        if (state->target.empty()) {
            SetFailure(failure, GetLastError());
            return OutputFile();
        }
    }

    DWORD error = 0;
    // The temporary file goes in the target's own folder, so Commit renames within one folder.
    HANDLE handle = CreateTemp(state->target, &state->temp, &error);
    if (handle == INVALID_HANDLE_VALUE) {
        SetFailure(failure, error);
        return OutputFile();
    }
    state->handle = handle;
    // Registered so the console handler can delete it on an interrupt; the slot is kept for
    // unregistering.
    state->registrySlot = RegisterTempFile(state->temp);
    state->replacing = true;
    state->pending.Reserve();
    return OutputFile(std::move(state));
}

// No temporary file: OPEN_EXISTING makes a missing file fail, and bytes beyond what is written are
// cut off at Commit.
OutputFile OutputFile::OpenInPlace(const std::u16string& path, OutputFailure* failure) {
    SetFailure(failure, 0);
    const std::wstring native = win32::ToSystem(path);
    if (native.empty()) {
        SetFailure(failure, ERROR_PATH_NOT_FOUND);
        return OutputFile();
    }
    // Shared for reading and writing, so a target that another process holds
    // open (without delete sharing, which a rename needs) can still be written.
    HANDLE handle = CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetFailure(failure, GetLastError());
        return OutputFile();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // A device, pipe or directory cannot be written in place and is refused as
    // ERROR_INVALID_FUNCTION.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        SetFailure(failure, ERROR_INVALID_FUNCTION);
        return OutputFile();
    }
    auto state = std::make_unique<State>();
    state->handle = handle;
    state->inPlace = true;
    state->targetExisted = true;
    state->volume = info.dwVolumeSerialNumber;
    state->indexHigh = info.nFileIndexHigh;
    state->indexLow = info.nFileIndexLow;
    state->pending.Reserve();
    return OutputFile(std::move(state));
}

// Marked as standard output so Commit and Abandon never close the process's own handle. When there
// is no handle, the state is dropped and a closed OutputFile returned.
OutputFile OutputFile::StandardOutput() {
    auto state = std::make_unique<State>();
    state->handle = GetStdHandle(STD_OUTPUT_HANDLE);
    state->standardOutput = true;
    if (state->handle == nullptr || state->handle == INVALID_HANDLE_VALUE) {
        state->handle = INVALID_HANDLE_VALUE;
        return OutputFile();
    }
    Identity(state->handle, &state->volume, &state->indexHigh, &state->indexLow);
    state->pending.Reserve();
    return OutputFile(std::move(state));
}

bool OutputFile::IsOpen() const { return _state != nullptr && _state->handle != INVALID_HANDLE_VALUE; }

bool OutputFile::IsReplacing() const { return IsOpen() && _state->replacing; }

bool OutputFile::IsSameFileAs(const std::u16string& path) const {
    // A replacement of a new name has no recorded identity to compare.
    if (!IsOpen() || (_state->replacing && !_state->targetExisted)) return false;
    const std::wstring native = win32::ToSystem(path);
    if (native.empty()) return false;
    HANDLE other = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    DWORD volume = 0, high = 0, low = 0;
    const bool known = Identity(other, &volume, &high, &low);
    CloseHandle(other);
    return known && volume == _state->volume && high == _state->indexHigh && low == _state->indexLow;
}

bool OutputFile::CanSeek() const { return IsOpen() && GetFileType(_state->handle) == FILE_TYPE_DISK; }

bool OutputFile::Write(const void* data, size_t size) {
    if (!IsOpen()) return false;
    State& s = *_state;
    if (s.error != 0) return false;
    // The position advances even when Append fails; the error kept then fails every later call.
    s.position += size;
    return s.pending.Append(static_cast<const char*>(data), size,
                            [&s](const char* bytes, size_t count) { return s.WriteThrough(bytes, count); });
}

bool OutputFile::SeekTo(uint64_t position) {
    if (!IsOpen()) return false;
    State& s = *_state;
    if (s.error != 0) return false;
    // Pending bytes are drained first so they land at the old position, not the new one.
    if (!s.Drain()) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(position);
    // LONGLONG is signed, so a position above INT64_MAX is refused before it is cast.
    if (position > uint64_t(INT64_MAX) || !SetFilePointerEx(s.handle, distance, nullptr, FILE_BEGIN))
        return s.Fail(position > uint64_t(INT64_MAX) ? ERROR_INVALID_PARAMETER : GetLastError());
    s.position = position;
    return true;
}

uint64_t OutputFile::Position() const { return _state != nullptr ? _state->position : 0; }

bool OutputFile::Commit() {
    if (!IsOpen()) return false;
    State& s = *_state;
    // Pending bytes are drained only when nothing has failed yet, and discarded either way.
    if (s.error == 0) s.Drain();
    s.pending.Discard();
    // The standard output is only forgotten, not closed; a second Commit returns false because
    // IsOpen is then false.
    if (s.standardOutput) {
        s.handle = INVALID_HANDLE_VALUE;
        return s.error == 0;
    }
    // Written in place: the file ends where the writing stopped.
    if (s.inPlace && s.error == 0 && !SetEndOfFile(s.handle)) s.Fail(GetLastError());
    // The flush comes before the rename, so the content is written out before the name points at
    // it.
    if ((s.replacing || s.inPlace) && s.error == 0 && !FlushFileBuffers(s.handle)) s.Fail(GetLastError());
    // A failure to close is recorded too, and the handle is marked invalid regardless.
    if (!CloseHandle(s.handle)) s.Fail(GetLastError());
    s.handle = INVALID_HANDLE_VALUE;
    if (s.replacing && s.error == 0) {
        // ReplaceFileW keeps the target's attributes and security; a new
        // target (or a file system without it) takes the plain rename.
        bool moved = s.targetExisted && ReplaceFileW(s.target.c_str(), s.temp.c_str(), nullptr,
                                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        // When ReplaceFileW is skipped or fails, the plain rename is tried.
        if (!moved)
            moved = MoveFileExW(s.temp.c_str(), s.target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!moved) {
            s.Fail(GetLastError());
            // Lets LastFailure report that the failure came at the rename.
            s.renameRefused = true;
        }
    }
    // The temporary file is deleted only on failure, since a success already renamed it; it is
    // unregistered in both cases.
    if (s.replacing) {
        if (s.error != 0) DeleteFileW(s.temp.c_str());
        UnregisterTempFile(s.registrySlot);
        s.registrySlot = -1;
        s.temp.clear();
    }
    return s.error == 0;
}

void OutputFile::Abandon() {
    // This does nothing once Commit or an earlier Abandon has marked the handle invalid, so the
    // destructor's call after a commit leaves the renamed file alone. An in-place file keeps
    // whatever was written, without being cut.
    if (!IsOpen()) return;
    State& s = *_state;
    if (!s.standardOutput) CloseHandle(s.handle);
    s.handle = INVALID_HANDLE_VALUE;
    s.pending.Discard();
    if (s.replacing) {
        DeleteFileW(s.temp.c_str());
        UnregisterTempFile(s.registrySlot);
        s.registrySlot = -1;
        s.temp.clear();
    }
}

// A systemError of zero means nothing has failed.
OutputFailure OutputFile::LastFailure() const {
    OutputFailure failure;
    if (_state != nullptr) {
        failure.systemError = _state->error;
        failure.atRename = _state->renameRefused;
    }
    return failure;
}

}  // namespace quenzil::platform
