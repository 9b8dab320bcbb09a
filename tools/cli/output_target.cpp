#include "tools/cli/output_target.h"

#include "tools/cli/terminal.h"
#include "tools/cli/text.h"

namespace quenzil::cli {
InputError CannotWrite(const std::string& arg, const quenzil::platform::OutputFailure& failure) {
    const std::string reason = failure.Reason();
    return InputError{"cannot write" + (reason.empty() ? "" : ": " + reason),
                      arg == "-" ? "standard output" : arg};
}

quenzil::platform::OutputFile OpenOutputArg(const std::string& arg) {
    if (arg == "-") {
        SetBinaryMode(StandardStream::kOutput);
        return quenzil::platform::OutputFile::StandardOutput();
    }
    quenzil::platform::OutputFailure failure;
    quenzil::platform::OutputFile output = quenzil::platform::OutputFile::Open(PathArg(arg), &failure);
    if (!output.IsOpen()) throw CannotWrite(arg, failure);
    return output;
}

void CommitOutput(quenzil::platform::OutputFile& output, const std::string& arg) {
    if (!output.Commit()) throw CannotWrite(arg, output.LastFailure());
}

InputError WriteError(const quenzil::platform::OutputFile& output, const std::string& arg) {
    return CannotWrite(arg, output.LastFailure());
}

}  // namespace quenzil::cli
