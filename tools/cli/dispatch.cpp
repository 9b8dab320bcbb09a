/*
 * Turns one command line into a single command run and its exit status. Main sets up the standard
 * streams and interrupt cleanup, drops the program name and passes the rest to RunCommandLine.
 * RunCommandLine answers help and --version itself; otherwise it finds the command by name in
 * AllCommands and runs that command's argument parsing and run function inside RunReported. The
 * overview text and help lookups read the same table, so the listing order is the table's order.
 * CheckStandardOutput has the last word: if standard output cannot be flushed, a success becomes a
 * failure.
 */
#include "quenzil/exports/library_identity.h"
#include "quenzil/platform/interrupt_cleanup.h"
#include "tools/cli/commands.h"
#include "tools/cli/error_report.h"
#include "tools/cli/terminal.h"
#include "tools/cli/text.h"

#include <cstdio>

namespace quenzil::cli {
namespace {

std::string Overview() {
    std::string text =
        "usage: quenzil <command> [arguments]\n"
        "       quenzil help [COMMAND] | --help | --version\n"
        "\n"
        "Reads and writes project files.\n"
        "\n"
        "Commands:\n";
    // Prints each command's synopsis on its own line, indented by two spaces, in table order.
    for (const Command& command : AllCommands()) text += "  " + std::string(command.synopsis) + "\n";
    return text +
           "\n"
           "Run 'quenzil help <command>' or 'quenzil <command> --help' for the options of a command.\n"
           "Exit status: 0 success, 1 bad input (the error is printed on stderr), 2 usage error.\n";
}

// Compares names exactly, including case; returns nullptr when no name matches.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : AllCommands())
        if (name == command.name) return &command;
    return nullptr;
}

int UnknownCommand(const std::string& name) {
    PrintError("unknown command '" + ShownArg(name) + "'");
    std::fputs("Run 'quenzil --help' for the list of commands.\n", stderr);
    return kExitUsage;
}

}  // namespace

const std::vector<Command>& AllCommands() {
    // Built once, on the first call, from each command's static record; the Command values are
    // copied into the vector.
    static const std::vector<Command> commands = {VersionCommand(), ExtractCommand(), ConvertCommand(),
                                                  InfoCommand(),    DumpCommand(),    PackCommand(),
                                                  TestCommand(),    CatCommand(),     UnpackCommand()};
    return commands;
}

namespace {

int RunCommandLine(const std::vector<std::string>& args) {
    // With no arguments the overview goes to stderr as a usage error. An explicit help request
    // prints it to stdout with status 0.
    if (args.empty()) {
        std::fputs(Overview().c_str(), stderr);
        return kExitUsage;
    }
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        // Only "help" looks at a second argument, and anything after the name is ignored. "help
        // version" prints that command's help, while "--help version" prints the overview.
        if (first == "help" && args.size() > 1) {
            const Command* command = FindCommand(args[1]);
            if (command == nullptr) return UnknownCommand(args[1]);
            PrintText(command->help);
            return kExitOk;
        }
        PrintText(Overview());
        return kExitOk;
    }
    if (first == "--version") {
        // The tool's own version and real build type first: the library's
        // identity record below keeps the fixed text its callers compare.
        Print("quenzil %s\n%s\nbuild type: %s\n", QUENZIL_VERSION,
              Utf8(Quenzil_02_00_00_00::__g_korlibrary_info).c_str(),
              QUENZIL_BUILD_TYPE[0] != '\0' ? QUENZIL_BUILD_TYPE : "none");
        return kExitOk;
    }
    const Command* command = FindCommand(first);
    if (command == nullptr) return UnknownCommand(first);

    const std::vector<std::string> rest(args.begin() + 1, args.end());
    return RunReported(command->name, {}, [&] {
        // Parsing runs inside RunReported, so a bad option is reported under the command's name
        // like any other error from the command.
        const ParsedArgs parsed = ParseArgs(rest, command->options);
        if (parsed.help) {
            PrintText(command->help);
            return kExitOk;
        }
        return command->run(parsed);
    });
}

// Every byte printed must have arrived: a full disk or a closed descriptor
// behind standard output is a failure like any other.
int CheckStandardOutput(int status) {
    if (FlushStandardOutput()) return status;
    const std::string reason = TakeStandardOutputFailure();
    std::clearerr(stdout);
    std::fprintf(stderr, "quenzil: standard output: cannot write%s%s\n", reason.empty() ? "" : ": ",
                 reason.c_str());
    // A status that is already a failure is kept; only success is turned into kExitBadInput.
    return status == kExitOk ? kExitBadInput : status;
}

}  // namespace

int Main(int argc, char** argv) {
    // An interrupted write leaves no temporary file behind.
    HoldClosedStandardStreams();
    quenzil::platform::InstallInterruptCleanup();
    // With argc 0 the list is empty; otherwise argv[0], the program name, is skipped.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return CheckStandardOutput(RunCommandLine(args));
}

}  // namespace quenzil::cli
