#pragma once
// The integrity check behind `quenzil test`: every entry of a project file's
// container read whole against its CRC-32, the descriptor read and its level
// known, the document parsed to its end, and every blob value that names an
// existing entry lying inside that entry.

#include "tools/cli/error_report.h"

#include <cstdint>
#include <string>

namespace quenzil::cli {

struct IntegrityResult {
    bool ok = true;
    std::string problem;           // the first problem found, UTF-8; empty when ok
    std::string entry;             // the entry it concerns, as stored; empty when none
    int32_t encryptionLevel = -1;  // the descriptor's level once known
    FileError error;               // the problem's parts, for --json; unset when ok
};

// Checks the project file named by a command-line argument. Never throws: a
// failure of any kind becomes the result's problem. Safe to run on several
// files at once from different threads.
IntegrityResult CheckProjectFile(const std::string& path);

}  // namespace quenzil::cli
