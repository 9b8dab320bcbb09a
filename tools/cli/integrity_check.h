#pragma once
// The integrity check behind `quenzil test`: every entry of a project file's
// container read whole against its CRC-32, the descriptor read and its level
// known, every local header agreeing with the directory on the entry's name
// and none marked as encrypted, the document parsed to its end, and every blob
// value that names an existing entry lying inside that entry.

#include "tools/cli/error_report.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quenzil::cli {

// How many warnings a result keeps the text of.
constexpr size_t kKeptWarnings = 16;

struct IntegrityResult {
    bool ok = true;
    std::string problem;           // the first problem found, UTF-8; empty when ok
    std::string entry;             // the entry it concerns, as stored; empty when none
    int32_t encryptionLevel = -1;  // the descriptor's level once known
    FileError error;               // the problem's parts, for --json; unset when ok
    // Texts that read as blob values but name no entry: they may be plain
    // text, so they do not make the file fail. How many, and the first
    // kKeptWarnings of them as UTF-8 lines.
    uint64_t warnings = 0;
    std::vector<std::string> keptWarnings;
};

// Checks the project file named by a command-line argument. Never throws: a
// failure of any kind becomes the result's problem. Safe to run on several
// files at once from different threads.
IntegrityResult CheckProjectFile(const std::string& path);

}  // namespace quenzil::cli
