#pragma once
// The tool's outputs: a path named on the command line, or standard output
// for "-", opened through the platform's output layer.

#include "quenzil/platform/output_file.h"
#include "tools/cli/text.h"

#include <string>

namespace quenzil::cli {

// Opens the output a command-line argument names ("-": standard output, put
// into binary mode). Throws InputError "ARG: cannot write: REASON" when it
// cannot be opened.
quenzil::platform::OutputFile OpenOutputArg(const std::string& arg);

// Commits output; throws InputError "ARG: cannot write: REASON" on failure.
void CommitOutput(quenzil::platform::OutputFile& output, const std::string& arg);

// The InputError "cannot write 'ARG': REASON" ("standard output" for "-").
InputError CannotWrite(const std::string& arg, const quenzil::platform::OutputFailure& failure);

// The InputError for a failed write to the output arg names.
InputError WriteError(const quenzil::platform::OutputFile& output, const std::string& arg);

}  // namespace quenzil::cli
