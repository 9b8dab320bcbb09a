#include "quenzil/exports/file_version.h"

#include "quenzil/errors/sax_error.h"
#include "quenzil/exports/version_extractor.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/reader/sax_reader.h"

#include <string>

void FileVersion(const char* path, int32_t* major, int32_t* minor, int32_t* fixed, int32_t* build) {
    // Without a path there is no file to open: fail as an unopenable file.
    if (path == nullptr) throw MSAXError::MFileOpenRead(u"");
    const std::u16string widePath =
        quenzil::platform::MultiByteToWide(quenzil::platform::kCodePageThreadAnsi, path);

    MSAXReader reader;
    // The extractor looks no id up: the parse keeps no memory per id.
    reader.SetKeepIds(false);
    ILBVersionExtractor extractor;
    reader.Parse(widePath, &extractor);

    auto store = [](int32_t* out, int32_t value) {
        if (out != nullptr) *out = value;
    };
    store(major, extractor.major);
    store(minor, extractor.minor);
    store(fixed, extractor.fixed);
    store(build, extractor.build);
}
