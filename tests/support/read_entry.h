#pragma once
// Entries of a container read back whole.

#include "quenzil/archive/zip/zip_archive.h"

#include <string>

namespace qtest {

// The whole content of entry name of an open archive, or of the container at
// path. Throws std::runtime_error when the entry ends early or its CRC-32
// differs; passes the archive's own errors.
std::string ReadEntry(MZipArchive& archive, const std::string& name);
std::string ReadEntry(const std::u16string& path, const std::string& name);

}  // namespace qtest
