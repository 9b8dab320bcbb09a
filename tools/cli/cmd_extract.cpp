// quenzil extract: the deciphered "header.xml" of a project file.
#include "quenzil/errors/sax_error.h"
#include "quenzil/reader/header_extraction.h"
#include "tools/cli/commands.h"
#include "tools/cli/error_report.h"
#include "tools/cli/output_target.h"
#include "tools/cli/text.h"

#include <filesystem>
#include <system_error>

namespace quenzil::cli {
namespace {

int ExtractOf(const ParsedArgs& args) {
    const std::u16string project = PathArg(args.positional[0]);
    const std::string target = args.positional.size() == 2 ? args.positional[1] : "-";
    if (target != "-") {
        // Narrow paths: the arguments as the system spells them.
        std::error_code error;
        if (std::filesystem::equivalent(std::filesystem::path(args.positional[0]),
                                        std::filesystem::path(target), error))
            throw InputError{"is the project file itself; nothing was written", target};
    }
    // The output is opened only once the document has been found, and a file
    // is replaced only once the whole document has been written. Standard
    // output gets the document as it is read, with no copy in between.
    quenzil::platform::OutputFailure failure;
    try {
        quenzil::ExtractHeaderInto(
            project, PathArg(target), [&] { return OpenOutputArg(target); }, &failure);
    } catch (const MSAXError::MFileOpenWrite&) {
        if (failure.systemError == 0) throw;
        throw CannotWrite(target, failure);
    }
    return kExitOk;
}

int Extract(const ParsedArgs& args) {
    RequirePositional(args, 1, 2);
    return RunReported("extract", args.positional[0], [&] { return ExtractOf(args); });
}

}  // namespace

const Command& ExtractCommand() {
    static const Command command{
        "extract",
        "extract FILE [OUT|-]            write the deciphered \"header.xml\"",
        "usage: quenzil extract FILE [OUT|-]\n"
        "\n"
        "Writes the document \"header.xml\" of the project file FILE, deciphered but\n"
        "otherwise byte for byte, to OUT, or to standard output when OUT is \"-\" or\n"
        "missing. The document is not parsed or checked. An existing OUT is\n"
        "replaced only once the whole document has been written; a device or FIFO\n"
        "is written straight through.\n",
        {},
        Extract};
    return command;
}

}  // namespace quenzil::cli
