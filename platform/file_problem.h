#pragma once
// Why a file cannot be opened, in the system's own words, so that an error
// report can say more than "failed to open".

#include <string>

namespace quenzil::platform {

// The system's text (UTF-8) for why path cannot be opened for reading, e.g.
// "No such file or directory", "Is a directory" or "Permission denied";
// empty when it can be opened.
std::string ReadProblem(const std::u16string& path);

// The same for writing: empty when path could be opened for writing or
// created. Nothing is changed: a file created for the test is removed again.
std::string WriteProblem(const std::u16string& path);

}  // namespace quenzil::platform
