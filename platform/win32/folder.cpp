/*
 * Holds folders open by system handle and creates them when they are missing. Open takes a full
 * path and creates its directories when nothing exists there. OpenChild makes or reuses one named
 * subfolder without following reparse points. Held accepts a handle only if it is a real
 * directory. A child keeps a shared_ptr to its parent, so the whole chain stays open while any
 * descendant lives. Failures return null and store the system error in the optional OutputFailure.
 */
#include "quenzil/platform/folder.h"
#include "quenzil/platform/win32/folder_state.h"
#include "quenzil/platform/win32/io_fault_calls.h"

#include "quenzil/platform/code_page.h"
#include "quenzil/platform/win32/wide_string.h"

#include <filesystem>
#include <system_error>

namespace quenzil::platform {
namespace {

// Opens a folder for holding; with noFollow a reparse point there is opened
// itself (and then refused), not what it points to.
HANDLE OpenFolderHandle(const std::wstring& path, bool noFollow) {
    // FailsWithLastError can refuse the open for kOpen before CreateFileW runs; a true result
    // counts as a failed open.
    if (win32::FailsWithLastError(IoCall::kOpen)) return INVALID_HANDLE_VALUE;
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory at all.
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

std::shared_ptr<const Folder> Refused(OutputFailure* failure, DWORD error) {
    if (failure != nullptr) failure->systemError = int(error);
    return nullptr;
}

// Holds handle as a folder when it is one (and no reparse point).
std::shared_ptr<const Folder> Held(HANDLE handle, std::wstring path, std::shared_ptr<const Folder> parent,
                                   OutputFailure* failure) {
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD error = 0;
    // A reparse point is refused, and so is a file, as not a directory; the handle is closed here,
    // so a caller never owns it after a failure.
    if (!GetFileInformationByHandle(handle, &info))
        error = GetLastError();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        error = ERROR_CANT_RESOLVE_FILENAME;
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        error = ERROR_DIRECTORY;
    if (error != 0) {
        CloseHandle(handle);
        return Refused(failure, error);
    }
    auto state = std::make_unique<Folder::State>();
    state->handle = handle;
    state->path = std::move(path);
    state->parent = std::move(parent);
    return std::make_shared<const Folder>(std::move(state));
}

}  // namespace

Folder::Folder(std::unique_ptr<State> state) : _state(std::move(state)) {}

Folder::~Folder() { CloseHandle(_state->handle); }

std::shared_ptr<const Folder> Folder::Open(const std::u16string& path, OutputFailure* failure) {
    const std::wstring native = win32::ToSystem(path);
    if (native.empty()) return Refused(failure, ERROR_PATH_NOT_FOUND);
    HANDLE handle = OpenFolderHandle(native, false);
    DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    // Directories are created only when nothing exists at the path; an existing file or a denied
    // folder reports the first error.
    if (handle == INVALID_HANDLE_VALUE && GetFileAttributesW(native.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::error_code made;
        std::filesystem::create_directories(std::filesystem::path(native), made);
        handle = OpenFolderHandle(native, false);
        // create_directories' own error_code is not checked; the second open decides, and its
        // error is the one reported.
        error = GetLastError();
    }
    if (handle == INVALID_HANDLE_VALUE) return Refused(failure, error);
    return Held(handle, native, nullptr, failure);
}

std::shared_ptr<const Folder> Folder::OpenChild(std::u16string_view name, OutputFailure* failure) const {
    const std::wstring native = win32::ToSystem(name);
    // The name must be a single component, so a backslash, slash or colon is refused.
    if (native.empty() || native.find_first_of(L"\\/:") != std::wstring::npos)
        return Refused(failure, ERROR_INVALID_NAME);
    const std::wstring path = _state->path + L"\\" + native;
    // An existing directory is accepted, so OpenChild both makes and reopens; the noFollow open
    // then refuses a reparse point in its place.
    if ((win32::FailsWithLastError(IoCall::kMakeDirectory) || !CreateDirectoryW(path.c_str(), nullptr)) &&
        GetLastError() != ERROR_ALREADY_EXISTS)
        return Refused(failure, GetLastError());
    const HANDLE handle = OpenFolderHandle(path, true);
    if (handle == INVALID_HANDLE_VALUE) return Refused(failure, GetLastError());
    // The new folder holds this one (and so every folder above it) open.
    return Held(handle, path, shared_from_this(), failure);
}

Folder::Kind Folder::KindOf(std::u16string_view name) const {
    const std::wstring path = _state->path + L"\\" + win32::ToSystem(name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::kMissing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::kLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::kFolder;
    return attributes & FILE_ATTRIBUTE_DEVICE ? Kind::kOther : Kind::kFile;
}

std::string Folder::ShownPath() const {
    return WideToMultiByte(kCodePageUtf8, win32::FromSystem(_state->path));
}

std::u16string Folder::NameKey(std::u16string_view name) {
    std::wstring key = win32::ToSystem(name);
    // Upper-casing makes names that differ only in case give the same key, for example "a.txt" and
    // "A.TXT".
    if (!key.empty()) CharUpperBuffW(&key[0], DWORD(key.size()));
    return win32::FromSystem(key);
}

}  // namespace quenzil::platform
