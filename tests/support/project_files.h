#pragma once
// Project files made by the writer for tests (and entries read back whole).

#include "quenzil/writer/project_writer.h"
#include "tests/support/read_entry.h"

#include <string>
#include <string_view>

namespace qtest {

// Writes the project file the writer makes for document at path (UTF-8);
// returns the path as UTF-16.
std::u16string WriteProject(const std::string& path, std::string_view document,
                            const quenzil::writer::ProjectFileOptions& options = {});

// The bytes of that project file, made in a temporary directory.
std::string ProjectBytes(std::string_view document, const quenzil::writer::ProjectFileOptions& options = {});

}  // namespace qtest
