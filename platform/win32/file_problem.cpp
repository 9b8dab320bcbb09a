/*
 * Tells why a path cannot be read or written, as UTF-8 text, or returns an empty string when it
 * can be. Each check tries the open that the real access needs and turns the system error code
 * into the system's own message. WriteProblem probes a missing file by creating it with
 * delete-on-close, so a passing check leaves no file behind.
 */
#include "quenzil/platform/file_problem.h"

#include "quenzil/platform/code_page.h"
#include "quenzil/platform/win32/wide_string.h"

#include <windows.h>

namespace quenzil::platform {
namespace {

// The system's message for an error code, without its trailing line end.
std::string SystemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // FormatMessageW returns 0 on failure, so message is empty then and the numeric fallback below
    // applies.
    std::wstring message(text != nullptr ? text : L"", length);
    if (text != nullptr) LocalFree(text);
    // Strips trailing CR, LF and full stops, so "Access is denied.\r\n" becomes "Access is
    // denied".
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L'.'))
        message.pop_back();
    if (message.empty()) return "system error " + std::to_string(error);
    return WideToMultiByte(kCodePageUtf8, win32::FromSystem(message));
}

bool IsDirectory(const std::wstring& native) {
    const DWORD attributes = GetFileAttributesW(native.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string ReadProblem(const std::u16string& path) {
    const std::wstring native = win32::ToSystem(path);
    if (native.empty()) return SystemText(ERROR_FILE_NOT_FOUND);
    // Checked before opening, because CreateFileW without FILE_FLAG_BACKUP_SEMANTICS cannot open a
    // directory.
    if (IsDirectory(native)) return "Is a directory";
    HANDLE file = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return SystemText(GetLastError());
    CloseHandle(file);
    return {};
}

std::string WriteProblem(const std::u16string& path) {
    const std::wstring native = win32::ToSystem(path);
    if (native.empty()) return SystemText(ERROR_FILE_NOT_FOUND);
    if (IsDirectory(native)) return "Is a directory";
    HANDLE file = CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return {};
    }
    DWORD error = GetLastError();
    // Only a missing file goes on to the creation probe; any other refusal is reported as it is.
    if (error != ERROR_FILE_NOT_FOUND) return SystemText(error);
    // CREATE_NEW fails if the file appeared in the meantime, and FILE_FLAG_DELETE_ON_CLOSE removes
    // the file at CloseHandle.
    file = CreateFileW(native.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE) return SystemText(GetLastError());
    CloseHandle(file);
    return {};
}

}  // namespace quenzil::platform
