// quenzil version: the version stored in project files, through FileVersion.
#include "quenzil/exports/file_version.h"
#include "tools/cli/commands.h"
#include "tools/cli/error_report.h"
#include "tools/cli/json_report.h"
#include "tools/cli/text.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace quenzil::cli {
namespace {

struct StoredVersion {
    int32_t major = 0, minor = 0, fixed = 0, build = 0;
    std::string Text() const {
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(fixed) + "." +
               std::to_string(build);
    }
};

StoredVersion Read(const std::string& file) {
    StoredVersion v;
    RequireAnsiPath(file);
    // FileVersion's return value is not looked at; the result is whatever it left in the four
    // fields.
    FileVersion(file.c_str(), &v.major, &v.minor, &v.fixed, &v.build);
    return v;
}

// An array with one object per file, failures too.
int PrintJson(const std::vector<std::string>& files) {
    int status = kExitOk;
    JsonArrayOut array;
    for (const std::string& file : files) {
        StoredVersion v;
        // failure is set when reading this file did not succeed. v then keeps its zeros, and they
        // are not printed.
        const std::optional<ErrorDescription> failure = TryFile(file, [&] { v = Read(file); });
        JsonWriter json;
        BeginFileObject(json, file, failure ? &failure->error : nullptr);
        if (failure) {
            // The status is the last failing file's status; a later success does not reset it.
            status = failure->exitStatus;
        } else {
            json.Integer("major", v.major);
            json.Integer("minor", v.minor);
            json.Integer("fixed", v.fixed);
            json.Integer("build", v.build);
            json.String("text", v.Text());
        }
        json.End();
        // Every file gets an object in the array, whether it failed or not.
        array.Add(json);
    }
    return status;
}

int Version(const ParsedArgs& args) {
    // At least one file is required, with no upper limit.
    RequirePositional(args, 1, SIZE_MAX);
    if (args.Has("json")) return PrintJson(args.positional);
    // Whether lines are prefixed with the file name depends only on the number of files, not on
    // whether any of them fails.
    const bool several = args.positional.size() > 1;
    int status = kExitOk;
    for (const std::string& file : args.positional) {
        // One failing file is reported and the others are still answered.
        const int result = RunReported("version", file, [&] {
            const std::string text = Read(file).Text();
            if (several)
                Print("%s: %s\n", ShownArg(file).c_str(), text.c_str());
            else
                Print("%s\n", text.c_str());
            return kExitOk;
        });
        // Files a (ok), b (fails with 1) and c (ok) still print a and c, and the command returns
        // 1.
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
        "  --json   print a JSON array with one object per file, failures too:\n"
        "           \"file\", \"status\", \"error\", and major, minor, fixed, build and\n"
        "           text (\"major.minor.fixed.build\") when it was read\n",
        {{"json", false, false}},
        Version};
    return command;
}

}  // namespace quenzil::cli
