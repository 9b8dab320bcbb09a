// Writing the deciphered document of a project file to a file, without parsing.
#include "quenzil/reader/header_extraction.h"

#include "quenzil/crypt/decryptor.h"
#include "quenzil/crypt/decryptor_factory.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/reader/header_stream.h"
#include "quenzil/reader/sax_reader.h"

#include <memory>
#include <vector>

namespace quenzil {

void ExtractHeaderInto(const std::u16string& projectPath, const std::u16string& outputName,
                       const std::function<quenzil::platform::OutputFile()>& openOutput,
                       quenzil::platform::OutputFailure* writeFailure) {
    // The archive and the decryptor are released on every way out.
    MZipArchive archive(false);
    if (!archive.Open(projectPath)) {
        throw MSAXError::MFileOpenRead(projectPath);
    }
    const std::unique_ptr<ISAXDecryptor> decryptor = LoadDecryptor(archive);
    MHeaderStream header;
    header.Open(archive, *decryptor);

    // Writing into the project file itself would destroy the document while
    // it is read (also through a hard or symbolic link).
    quenzil::platform::OutputFile output = openOutput();
    if (!output.IsOpen() || output.IsSameFileAs(projectPath)) {
        throw MSAXError::MFileOpenWrite(outputName);
    }

    // Until the commit, a read error leaves the output's target as it was:
    // the output is abandoned with this scope.
    std::vector<char> buffer(kHeaderChunkSize);
    uint32_t count = 0;
    do {
        count = header.ReadChunk(buffer.data());
        if (count == 0) {
            break;
        }
        if (!output.Write(buffer.data(), count)) {
            if (writeFailure != nullptr) *writeFailure = output.LastFailure();
            throw MSAXError::MFileOpenWrite(outputName);
        }
    } while (count == kHeaderChunkSize);
    if (!output.Commit()) {
        if (writeFailure != nullptr) *writeFailure = output.LastFailure();
        throw MSAXError::MFileOpenWrite(outputName);
    }
}

}  // namespace quenzil

bool MSAXReader::ExtractXMLHeader(const char16_t* projectFile, const char16_t* outputFile) {
    const std::u16string projectPath(projectFile != nullptr ? projectFile : u"");
    const std::u16string outputPath(outputFile != nullptr ? outputFile : u"");
    quenzil::ExtractHeaderInto(projectPath, outputPath,
                               [&] { return quenzil::platform::OutputFile::Open(outputPath); });
    return true;
}
