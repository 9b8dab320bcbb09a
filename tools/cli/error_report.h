#pragma once
// Turns whatever a command throws into one line on stderr and an exit status,
// so no library error ends the tool with a raw abort. Every command reports
// in one form:
//   quenzil: FILE: WHAT WENT WRONG[: SYSTEM'S REASON] [ERROR TYPE (CODE)]
// e.g. "quenzil: missing.kpf: cannot open: No such file or directory
// [MSAXError::MFileOpenRead (525)]", or for a malformed document
// "quenzil: bad.kpf: header.xml:3:7: mismatched tag [MSAXError::MParse (528)]".

#include <cstdint>
#include <functional>
#include <string>

namespace quenzil::cli {

// Exit statuses of every command.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// A failure as the --json outputs give it (json_report.h): what became of the
// file, and the error's parts.
struct FileError {
    std::string status;  // "missing", "unreadable", "unsupported", "notProjectFile" or "damaged"
    std::string type;    // the library's error type, e.g. "MSAXError::MParse", or the tool's own kind
    bool hasCode = false;
    int64_t code = 0;
    std::string message;  // the plain words, without the file and the [type (code)] ending
    std::string entry;    // the entry concerned (UTF-8); empty when none
};

// What the tool reports for a caught exception.
struct ErrorDescription {
    std::string text;     // the line after "quenzil: "
    int exitStatus;       // kExitBadInput, or kExitUsage for a UsageError
    std::string problem;  // text without the file it starts with, for lines that name the file already
    FileError error;
};

// Describes the exception being handled; call only inside a catch block.
// file is the command-line argument the command was working on (empty when
// none): it starts the line unless the error names its own file (the open
// errors do), and a library error about it is examined further (why it does
// not open, where its document is malformed). The library's error type and
// code end the line.
ErrorDescription DescribeCurrentException(const std::string& file = {});

// Runs body and returns its status; an exception is reported on stderr as
// "quenzil: <description>" and turned into its exit status. A usage error
// is prefixed by the command and adds a hint to run "quenzil <command> --help".
int RunReported(const std::string& command, const std::string& file, const std::function<int()>& body);

// Writes "quenzil: <text>" and a line end to stderr.
void PrintError(const std::string& text);

}  // namespace quenzil::cli
