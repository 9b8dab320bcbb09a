/*
 * Reads one archive entry whole in 8 KB reads, then checks that the entry ended and its CRC
 * matched before returning; the path overload opens and closes the container around that.
 */
#include "tests/support/read_entry.h"

#include "tests/support/temp_dir.h"

#include <stdexcept>

namespace qtest {

std::string ReadEntry(MZipArchive& archive, const std::string& name) {
    MZipFile file = archive.OpenFile(name);
    std::string content;
    char buffer[8192];
    for (int got; (got = archive.ReadFile(file, buffer, sizeof buffer)) > 0;)
        content.append(buffer, size_t(got));
    // Taken before CloseFile, which ends the handle; a CRC mismatch is reported ahead of a short
    // read.
    const bool whole = archive.IsEndOfFile(file);
    if (archive.CloseFile(file) != 0) throw std::runtime_error("entry " + name + ": CRC-32 differs");
    if (!whole) throw std::runtime_error("entry " + name + ": ends early");
    return content;
}

std::string ReadEntry(const std::u16string& path, const std::string& name) {
    MZipArchive archive;
    if (!archive.Open(path)) throw std::runtime_error("cannot open container " + Narrow(path));
    std::string content = ReadEntry(archive, name);
    archive.Close();
    return content;
}

}  // namespace qtest
