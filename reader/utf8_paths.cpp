// Parse and ExtractXMLHeader for programs that hold their paths as UTF-8 or
// as filesystem paths: the paths are turned into UTF-16 and passed on.
#include "quenzil/reader/sax_reader.h"

#include "quenzil/platform/code_page.h"

#include <stdexcept>

namespace {

// A null path becomes an empty UTF-16 string without calling the conversion. The const char* Parse
// rejects null before it gets here, but the ExtractXMLHeader overloads pass a null path on as
// empty text.
std::u16string FromUtf8(const char* path) {
    return path != nullptr ? quenzil::platform::MultiByteToWide(quenzil::platform::kCodePageUtf8, path)
                           : std::u16string();
}

}  // namespace

// Only the file is checked for null here. The root handler is passed on as it is.
void MSAXReader::Parse(const char* utf8File, ISAXPersist* root) {
    if (utf8File == nullptr) {
        throw std::invalid_argument("MSAXReader::Parse needs a file and a root handler");
    }
    Parse(FromUtf8(utf8File), root);
}

// The conversion goes through c_str(), so it ends at the first NUL byte inside the string.
void MSAXReader::Parse(const std::string& utf8File, ISAXPersist* root) {
    Parse(FromUtf8(utf8File.c_str()), root);
}

void MSAXReader::Parse(const std::filesystem::path& file, ISAXPersist* root) {
    Parse(file.u16string(), root);
}

// The two converted strings are temporaries that live until the end of the full expression, so
// their c_str() pointers stay valid for the whole inner call.
bool MSAXReader::ExtractXMLHeader(const char* utf8ProjectFile, const char* utf8OutputFile) {
    return ExtractXMLHeader(FromUtf8(utf8ProjectFile).c_str(), FromUtf8(utf8OutputFile).c_str());
}

bool MSAXReader::ExtractXMLHeader(const std::string& utf8ProjectFile, const std::string& utf8OutputFile) {
    return ExtractXMLHeader(utf8ProjectFile.c_str(), utf8OutputFile.c_str());
}

// The u16string temporaries also last until the call returns, so the pointers handed on stay
// valid.
bool MSAXReader::ExtractXMLHeader(const std::filesystem::path& projectFile,
                                  const std::filesystem::path& outputFile) {
    return ExtractXMLHeader(projectFile.u16string().c_str(), outputFile.u16string().c_str());
}
