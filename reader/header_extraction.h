#pragma once
// Header extraction into any output of the platform's output layer, for
// ExtractXMLHeader and for the tool's streaming to standard output.

#include "quenzil/platform/output_file.h"

#include <functional>
#include <string>

namespace quenzil {

// Writes the deciphered "header.xml" of projectPath into the output that
// openOutput gives, called only once the document has been found (so no
// output is opened for a file that is not a project file). Commits the output
// at the end; abandons it when anything fails. Throws as
// MSAXReader::ExtractXMLHeader does; MSAXError::MFileOpenWrite carries
// outputName, and the system's reason goes to *writeFailure when given.
void ExtractHeaderInto(const std::u16string& projectPath, const std::u16string& outputName,
                       const std::function<quenzil::platform::OutputFile()>& openOutput,
                       quenzil::platform::OutputFailure* writeFailure = nullptr);

}  // namespace quenzil
