/*
 * Opens and commits the tool's outputs and turns their failures into InputError values that name
 * the argument. "-" maps to standard output, put into binary mode and reported as "standard
 * output". When a path's parent folder does not exist, CannotWrite replaces the system's reason
 * with one that names that folder.
 */
#include "tools/cli/output_target.h"

#include "tools/cli/terminal.h"
#include "tools/cli/text.h"

#include <filesystem>
#include <system_error>

namespace quenzil::cli {
namespace {

// The folder that should hold the output, when it does not exist: the
// system's "No such file or directory" does not say which part is missing.
std::string MissingFolder(const std::string& arg) {
    const std::filesystem::path folder = std::filesystem::path(WidenArg(arg)).parent_path();
    std::error_code error;
    // A bare file name has no folder part. A folder whose status is anything other than not_found,
    // including a status that cannot be read, also leaves the system's reason in place.
    if (folder.empty() ||
        std::filesystem::status(folder, error).type() != std::filesystem::file_type::not_found)
        return {};
    return Utf8(folder.u16string());
}

}  // namespace

InputError CannotWrite(const std::string& arg, const quenzil::platform::OutputFailure& failure) {
    std::string reason = failure.Reason();
    if (arg != "-") {
        const std::string folder = MissingFolder(arg);
        if (!folder.empty()) reason = "the folder '" + Shown(folder) + "' does not exist";
    }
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
    // A failed open is thrown from here, so callers only ever receive an open output.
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
