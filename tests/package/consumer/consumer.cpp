// A program outside the project, built against the installed package: it
// includes every installed header, calls the installer entry point, parses a
// file with its own handler and catches the library's errors by type; it
// takes the timing report through the debug-output sink, passes UTF-8 paths
// and prints an error through the library's text helper.
#include <quenzil/archive/blob_file_info.h>
#include <quenzil/archive/blob_read.h>
#include <quenzil/archive/compression_level.h>
#include <quenzil/archive/zip_archive.h>
#include <quenzil/crypt/encryption_level.h>
#include <quenzil/errors/sax_error.h>
#include <quenzil/errors/zip_archive_error.h>
#include <quenzil/exports/convert_to_unicode.h>
#include <quenzil/exports/diagnostic_hooks.h>
#include <quenzil/exports/error_text.h>
#include <quenzil/exports/file_version.h>
#include <quenzil/exports/kor_library_version.h>
#include <quenzil/exports/library_identity.h>
#include <quenzil/platform/api.h>
#include <quenzil/platform/file_handle.h>
#include <quenzil/reader/sax_persist.h>
#include <quenzil/reader/sax_reader.h>
#include <quenzil/sibling/korsax_info.h>
#include <quenzil/xml/tag_stack.h>

// The CMake consumer asks for C++14 only; the package's target must raise it.
static_assert(__cplusplus >= 201703L, "the Quenzil package did not bring C++17 along");
#include <quenzil/xml/xml_expat.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The paths given to this program are ASCII.
std::u16string Widen(const char* text) {
    std::u16string out;
    for (; *text != '\0'; ++text) out += char16_t(static_cast<unsigned char>(*text));
    return out;
}

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != u'\0'; ++text) out += *text < 0x80 ? char(*text) : '?';
    return out;
}

class ElementCounter : public ISAXPersist {
public:
    bool HandleTag(const std::u16string&, MSAXReader*) override {
        ++count;
        return true;
    }
    int count = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: consumer PROJECT-FILE MISSING-FILE\n");
        return 2;
    }
    int32_t major = -1, minor = -1, fixed = -1, build = -1;
    FileVersion(argv[1], &major, &minor, &fixed, &build);
    std::printf("version %d.%d.%d.%d\n", major, minor, fixed, build);

    std::u16string report;
    quenzil::SetDebugOutputSink([&report](std::u16string_view text) { report += text; });
    MSAXReader reader;
    ElementCounter counter;
    reader.Parse(Widen(argv[1]), &counter);
    std::printf("elements %d\n", counter.count);
    quenzil::SetDebugOutputSink({});
    std::printf("timing report %s\n",
                report.find(u"Parsing:") != std::u16string::npos ? "received" : "missing");

    // UTF-8 path and the error text helper.
    ElementCounter again;
    reader.Parse(std::string(argv[1]), &again);
    try {
        reader.Parse(std::string(argv[2]), &again);
    } catch (...) {
        std::printf("error text %s\n", quenzil::ErrorText(std::current_exception()).c_str());
    }

    // The error types cross the library boundary and are caught by type.
    try {
        FileVersion(argv[2], &major, &minor, &fixed, &build);
        std::printf("missing file: no error\n");
    } catch (const MSAXError::MFileOpenRead& e) {
        std::printf("missing file: MSAXError::MFileOpenRead %u\n", e.code);
    } catch (...) {
        std::printf("missing file: some other error\n");
    }
    std::printf("identity %s\n", Narrow(Quenzil_02_00_00_00::__g_korlibrary_info).c_str());
    return 0;
}
