#include "tools/cli/output_target.h"

#include "tools/cli/terminal.h"
#include "tools/cli/text.h"

namespace qcli {
namespace {

InputError CannotWrite(const std::string& arg, const platform::OutputFailure& failure) {
    const std::string shown = arg == "-" ? "standard output" : "'" + arg + "'";
    const std::string reason = failure.Reason();
    return InputError{"cannot write " + shown + (reason.empty() ? "" : ": " + reason)};
}

}  // namespace

platform::OutputFile OpenOutputArg(const std::string& arg) {
    if (arg == "-") {
        SetBinaryMode(StandardStream::kOutput);
        return platform::OutputFile::StandardOutput();
    }
    platform::OutputFailure failure;
    platform::OutputFile output = platform::OutputFile::Open(WidenArg(arg), &failure);
    if (!output.IsOpen()) throw CannotWrite(arg, failure);
    return output;
}

void CommitOutput(platform::OutputFile& output, const std::string& arg) {
    if (!output.Commit()) throw CannotWrite(arg, output.LastFailure());
}

InputError WriteError(const platform::OutputFile& output, const std::string& arg) {
    return CannotWrite(arg, output.LastFailure());
}

}  // namespace qcli
