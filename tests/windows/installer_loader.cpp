// Uses the library DLL as an installer does: LoadLibraryA, then FileVersion and
// ConvertToUnicode through GetProcAddress, on real project files and text
// files, catching the exceptions that the library throws across the DLL
// boundary; and reads the exported identity data by name. Prints one line per
// check and a closing "N passed, M failed".
//
// Usage: installer_loader <library DLL> <directory of the sample project files>

#include "quenzil/errors/sax_error.h"
#include "quenzil/exports/kor_library_version.h"
#include "tests/support/le_bytes.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using FileVersionFn = void (*)(const char*, int32_t*, int32_t*, int32_t*, int32_t*);
using ConvertToUnicodeFn = bool (*)(const char*, const char*);
using GetKorLibraryInfoFn = const char16_t* (*)();

// Goes through void* so one template serves the exported functions and the data exports read in
// CheckIdentity; an export the DLL lacks comes back as nullptr, which each caller tests.
template <typename T>
T Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

int g_passed = 0;
int g_failed = 0;

// Prints ok or FAIL before what and counts the result, so a failed check never stops the run and
// only g_failed decides the exit status.
void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    ++(ok ? g_passed : g_failed);
}

// The four out-parameters of FileVersion; callers preset them to sentinels (-1, or 7) so a field
// the call leaves alone shows.
struct Version {
    int32_t major, minor, fixed, build;
    bool operator==(const Version& o) const {
        return major == o.major && minor == o.minor && fixed == o.fixed && build == o.build;
    }
};

// A file that cannot be opened reads as empty, which fails any comparison with ExpectedUtf16,
// since that always starts with the byte-order mark.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// GetTempPathA returns the length without the terminator, or the needed size if the buffer is too
// small, or 0 on failure; the last two fall back to the current directory. The process id keeps
// parallel runs apart.
std::string TempFile(const char* name) {
    char dir[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof dir, dir);
    std::string base = (n > 0 && n < sizeof dir) ? std::string(dir, n) : std::string(".\\");
    return base + "quenzil-loader-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

// What the conversion must produce: the byte-order mark, then every input
// byte as the system's ANSI code page reads it, with LF written as CR LF.
std::string ExpectedUtf16(const std::string& ansi) {
    // The UTF-16LE byte-order mark, so the empty case expects just these two bytes.
    std::string out = "\xFF\xFE";
    for (char byte : ansi) {
        wchar_t unit = 0;
        // Each byte is converted on its own, so the expectation is built for single-byte ANSI code
        // pages.
        MultiByteToWideChar(CP_ACP, 0, &byte, 1, &unit, 1);
        // A CR unit goes in before each LF: the text A, LF, B expects FF FE 41 00 0D 00 0A 00 42
        // 00.
        if (unit == L'\n') out.append("\r\0", 2);
        qtest::AppendLe16(out, uint16_t(unit));
    }
    return out;
}

// Each sample in the directory given as the second argument must report its listed version; a
// throw counts as one failure instead of ending the run.
void CheckFileVersions(FileVersionFn fileVersion, const std::string& samples) {
    struct Case {
        const char* file;
        Version expected;
    } cases[] = {
        {"plain.kpf", {3, 1, 0, 27}},         {"level1.kpf", {3, 1, 0, 27}},
        {"level2.kpf", {3, 1, 0, 27}},        {"alt-signatures.kpf", {3, 1, 0, 27}},
        {"version-only.kpf", {1, 4, 2, 108}},
    };
    for (const Case& c : cases) {
        std::string path = samples + "\\" + c.file;
        Version v{-1, -1, -1, -1};
        try {
            fileVersion(path.c_str(), &v.major, &v.minor, &v.fixed, &v.build);
            Check(v == c.expected, std::string("FileVersion ") + c.file + " -> " + std::to_string(v.major) +
                                       "." + std::to_string(v.minor) + "." + std::to_string(v.fixed) + "." +
                                       std::to_string(v.build));
        } catch (...) {
            Check(false, std::string("FileVersion ") + c.file + " threw");
        }
    }
}

// The library's exceptions must reach the caller as their own types, with
// their texts, and leave the out-parameters alone.
void CheckFileVersionFailures(FileVersionFn fileVersion) {
    // A name in the temp directory that is never written, so the open fails.
    std::string missing = TempFile("missing.kpf");
    Version v{7, 7, 7, 7};
    try {
        fileVersion(missing.c_str(), &v.major, &v.minor, &v.fixed, &v.build);
        Check(false, "FileVersion on a missing file returned");
    } catch (const MSAXError::MFileOpenRead& e) {
        // The path is appended one byte per UTF-16 unit, so this matches only for an ASCII temp
        // path.
        std::u16string expected = u"Failed to open file for reading";
        expected.append(missing.begin(), missing.end());
        // Passes only with code 525, the fixed text followed by the path, and all four fields
        // still 7.
        Check(e.code == 525 && e.message == expected && v == Version{7, 7, 7, 7},
              "FileVersion on a missing file throws MFileOpenRead with the path");
    } catch (...) {
        Check(false, "FileVersion on a missing file threw something else");
    }

    std::string notZip = TempFile("not-a-container.kpf");
    WriteBytes(notZip, "plain text, no container");
    try {
        fileVersion(notZip.c_str(), &v.major, &v.minor, &v.fixed, &v.build);
        Check(false, "FileVersion on a text file returned");
    } catch (const MSAXError::MGeneric& e) {
        // Any MGeneric with a nonzero code and a text passes; v must still hold the 7s from
        // before, so a write by either call fails it.
        Check(e.code != 0 && !e.message.empty() && v == Version{7, 7, 7, 7},
              "FileVersion on a text file throws an MSAXError (code " + std::to_string(e.code) + ")");
    } catch (...) {
        Check(false, "FileVersion on a text file threw something else");
    }
    DeleteFileA(notZip.c_str());
}

void CheckConversions(ConvertToUnicodeFn convert) {
    struct Case {
        const char* name;
        std::string ansi;
    } cases[] = {
        {"empty", ""},
        {"line ends", "A\r\nB"},
        {"eleven bytes", "0123456789\n"},
        {"high bytes", "caf\xE9 \x80 \xA3\n"},
    };
    std::string in = TempFile("in.txt"), out = TempFile("out.txt");
    for (const Case& c : cases) {
        WriteBytes(in, c.ansi);
        // Removing the previous case's output keeps a stale file from passing a case whose
        // conversion writes nothing.
        DeleteFileA(out.c_str());
        bool ok = convert(in.c_str(), out.c_str());
        // CR LF is read as LF in text mode and written back as CR LF.
        std::string text = c.ansi;
        // "A\r\nB" becomes "A\nB", which ExpectedUtf16 turns back into CR LF, so the output must
        // hold one CR per line end, not two.
        for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
        Check(ok && ReadBytes(out) == ExpectedUtf16(text), std::string("ConvertToUnicode ") + c.name);
    }
    DeleteFileA(in.c_str());
    DeleteFileA(out.c_str());
}

// The identity data as a MinGW caller finds it: exported under the C++ names.
void CheckIdentity(HMODULE library) {
    // MinGW's mangled name of Quenzil_02_00_00_00::__g_korlibrary_info; the export is the pointer
    // variable itself, hence a pointer to the string pointer.
    auto info = Lookup<const char16_t* const*>(library, "_ZN19Quenzil_02_00_00_0019__g_korlibrary_infoE");
    auto version = Lookup<const KorLibraryVersion*>(library, "_ZN19Quenzil_02_00_00_0011__g_versionE");
    auto siblingInfo = Lookup<GetKorLibraryInfoFn>(library, "_ZN18KorSax_08_00_00_0019__GetKorLibraryInfoEv");
    Check(info != nullptr && version != nullptr && siblingInfo != nullptr,
          "GetProcAddress of the identity data and accessor");
    // Stops here so the checks below never dereference a missing export.
    if (info == nullptr || version == nullptr || siblingInfo == nullptr) return;

    const std::u16string prefix = u"<KorLibrary::Quenzil::02::00::00::00::Unicode-Intel-Release::Timestamp::";
    // A null string pointer gives empty text, and the && keeps back() from being called on it.
    std::u16string text = *info != nullptr ? std::u16string(*info) : std::u16string();
    Check(text.compare(0, prefix.size(), prefix) == 0 && text.back() == u'>',
          "__g_korlibrary_info is the library's identity string");
    // Compares pointer values, so __g_version must point to the very string __g_korlibrary_info
    // holds.
    Check(version->info == *info && version->name != nullptr && std::u16string(version->name) == u"Quenzil",
          "__g_version names the library and points to the identity string");

    // The sibling module came in with the library, as its import.
    HMODULE sibling = GetModuleHandleA("KorSAX.08.00.dll");
    // GetModuleHandleA only finds a module already loaded; null here fails the check below.
    auto siblingData = sibling == nullptr ? nullptr
                                          : Lookup<const char16_t* const*>(
                                                sibling, "_ZN18KorSax_08_00_00_0019__g_korlibrary_infoE");
    // Again a pointer comparison: the accessor must return the string stored in the sibling's own
    // export.
    Check(siblingData != nullptr && siblingInfo() == *siblingData,
          "__GetKorLibraryInfo returns KorSAX.08.00.dll's identity string");
}

}  // namespace

// Exit status: 2 for wrong usage, 1 if any check failed, 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: installer_loader <library DLL> <samples directory>\n");
        return 2;
    }
    HMODULE library = LoadLibraryA(argv[1]);
    Check(library != nullptr, std::string("LoadLibraryA ") + argv[1]);
    if (library != nullptr) {
        auto fileVersion = Lookup<FileVersionFn>(library, "FileVersion");
        auto convert = Lookup<ConvertToUnicodeFn>(library, "ConvertToUnicode");
        Check(fileVersion != nullptr, "GetProcAddress FileVersion");
        Check(convert != nullptr, "GetProcAddress ConvertToUnicode");
        // Each group runs only when its export resolved; CheckIdentity does its own lookups.
        if (fileVersion != nullptr) {
            CheckFileVersions(fileVersion, argv[2]);
            CheckFileVersionFailures(fileVersion);
        }
        if (convert != nullptr) CheckConversions(convert);
        CheckIdentity(library);
        // Runs after every check, so the module stays loaded while its exported pointers are
        // compared.
        Check(FreeLibrary(library) != 0, "FreeLibrary");
    }
    std::printf("installer_loader: %d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
