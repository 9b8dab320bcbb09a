#pragma once
// Project files made by the writer for tests, and entries read back whole.

#include "quenzil/archive/zip_archive.h"
#include "quenzil/writer/project_writer.h"

#include <string>
#include <string_view>

namespace qtest {

// Writes the project file the writer makes for document at path (UTF-8);
// returns the path as UTF-16.
std::u16string WriteProject(const std::string& path, std::string_view document,
                            const quenzil::writer::ProjectFileOptions& options = {});

// The bytes of that project file, made in a temporary directory.
std::string ProjectBytes(std::string_view document, const quenzil::writer::ProjectFileOptions& options = {});

// The whole content of entry name of an open archive, or of the container at
// path. Throws std::runtime_error when the entry ends early or its CRC-32
// differs; passes the archive's own errors.
std::string ReadEntry(MZipArchive& archive, const std::string& name);
std::string ReadEntry(const std::u16string& path, const std::string& name);

}  // namespace qtest
