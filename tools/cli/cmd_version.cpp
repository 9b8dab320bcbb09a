// quenzil version: the version stored in project files, through FileVersion.
#include "quenzil/exports/file_version.h"
#include "tools/cli/commands.h"
#include "tools/cli/error_report.h"
#include "tools/cli/json_writer.h"
#include "tools/cli/text.h"

#include <cstdint>
#include <cstdio>

namespace quenzil::cli {
namespace {

int Version(const ParsedArgs& args) {
    RequirePositional(args, 1, SIZE_MAX);
    const bool several = args.positional.size() > 1;
    const bool json = args.Has("json");
    int status = kExitOk;
    for (const std::string& file : args.positional) {
        // One failing file is reported and the others are still answered.
        const int result = RunReported("version", file, [&] {
            int32_t major = 0, minor = 0, fixed = 0, build = 0;
            RequireAnsiPath(file);
            FileVersion(file.c_str(), &major, &minor, &fixed, &build);
            const std::string text = std::to_string(major) + "." + std::to_string(minor) + "." +
                                     std::to_string(fixed) + "." + std::to_string(build);
            if (json) {
                // One object per line, so several files stream as JSON lines.
                std::string line =
                    "{\"file\": " + JsonWriter::Quote(Utf8(WidenArg(file))) +
                    ", \"major\": " + std::to_string(major) + ", \"minor\": " + std::to_string(minor) +
                    ", \"fixed\": " + std::to_string(fixed) + ", \"build\": " + std::to_string(build) +
                    ", \"text\": \"" + text + "\"}\n";
                std::fputs(line.c_str(), stdout);
            } else if (several) {
                std::printf("%s: %s\n", ShownArg(file).c_str(), text.c_str());
            } else {
                std::printf("%s\n", text.c_str());
            }
            return kExitOk;
        });
        if (result != kExitOk) status = result;
    }
    return status;
}

}  // namespace

const Command& VersionCommand() {
    static const Command command{
        "version",
        "version FILE... [--json]        print the version stored in project files",
        "usage: quenzil version FILE... [--json]\n"
        "\n"
        "Prints the four version numbers that each project file stores (the\n"
        "\"Major\", \"Minor\", \"Fixed\" and \"Build\" elements under \"Version\") as\n"
        "major.minor.fixed.build, exactly as an installer's FileVersion call gets\n"
        "them; numbers the document lacks are 0. With several files, each line\n"
        "starts with the file name and a colon. A file that cannot be read is\n"
        "reported on stderr and the others are still answered; the exit status is\n"
        "then 1.\n"
        "\n"
        "Options:\n"
        "  --json   print one JSON object per file and line: file, major, minor,\n"
        "           fixed, build and text (\"major.minor.fixed.build\")\n",
        {{"json", false, false}},
        Version};
    return command;
}

}  // namespace quenzil::cli
