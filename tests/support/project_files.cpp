/*
 * Wraps the writer for tests: paths are taken as UTF-8 and widened, and ProjectBytes writes into a
 * throwaway directory to return the file's bytes.
 */
#include "tests/support/project_files.h"

#include "tests/support/temp_dir.h"

namespace qtest {

std::u16string WriteProject(const std::string& path, std::string_view document,
                            const quenzil::writer::ProjectFileOptions& options) {
    const std::u16string widePath = Widen(path);
    quenzil::writer::WriteProjectFile(widePath, document, options);
    return widePath;
}

std::string ProjectBytes(std::string_view document, const quenzil::writer::ProjectFileOptions& options) {
    TempDir dir;
    // The file is read back before dir's destructor removes the directory.
    WriteProject(dir.File("w.kor"), document, options);
    return ReadFileBytes(dir.File("w.kor"));
}

}  // namespace qtest
