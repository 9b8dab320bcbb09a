/*
 * Turns a caught exception into the report line, the exit status and the fields of the --json
 * output. DescribeCurrentException rethrows the exception to sort it: the tool's own UsageError
 * and InputError carry their words, other errors that are not the library's keep their message,
 * and library errors (MSAXError or MZipArchiveError types) go through LibraryFinding.
 * LibraryFinding examines the file again to say why it did not open, why it is not a project file
 * or where its document breaks. RunReported wraps a command body in this, and PrintError writes
 * the line to stderr.
 */
#include "tools/cli/error_report.h"

#include "quenzil/archive/zip/zip_open_problem.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/exports/error_text.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/platform/file_problem.h"
#include "quenzil/platform/native_path.h"
#include "quenzil/reader/header_stream.h"
#include "quenzil/reader/sax_reader.h"
#include "tools/cli/args.h"
#include "tools/cli/container_listing.h"
#include "tools/cli/text.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

namespace quenzil::cli {
namespace {

std::u16string FromUtf8(const std::string& text) {
    return quenzil::platform::MultiByteToWide(quenzil::platform::kCodePageUtf8, text);
}

// Plain words for an error and what they mean for the file (FileError::status).
struct Finding {
    std::string words;
    // The status when a finding names none; LibraryFinding can still turn it into "missing".
    std::string status = "damaged";
};

// Why a project file does not open as a zip container.
Finding OpenReadFinding(const std::u16string& path) {
    // A system reason means the file itself could not be opened, so its zip structure is not
    // examined and the file counts as unreadable.
    const std::string reason = quenzil::platform::ReadProblem(path);
    if (!reason.empty()) return {"cannot open: " + reason, "unreadable"};
    const quenzil::zip::EZipOpenProblem problem = quenzil::zip::DiagnoseZipOpen(path);
    switch (problem) {
        case quenzil::zip::EZipOpenProblem::kNotZip:
            // The file did open: the library reports a foreign file as an open failure.
            return {"not a project file: the file opens but is not a zip container", "notProjectFile"};
        case quenzil::zip::EZipOpenProblem::kEmpty:
            return {std::string("not a project file: ") + quenzil::zip::ZipOpenProblemText(problem),
                    "notProjectFile"};
        // When the diagnosis finds nothing wrong, the words stay general and the status stays
        // "damaged".
        case quenzil::zip::EZipOpenProblem::kNone:
            return {"cannot be read as a zip container"};
        case quenzil::zip::EZipOpenProblem::kZip64:
        case quenzil::zip::EZipOpenProblem::kMultiDisk:
            return {quenzil::zip::ZipOpenProblemText(problem), "unsupported"};
        // Every other diagnosed problem keeps the default status "damaged".
        default:
            return {std::string("not a project file: ") + quenzil::zip::ZipOpenProblemText(problem)};
    }
}

// Why an opened container is not a project file: no "header.xml", a
// "header.xml" the record layer cannot open, or a document with a foreign
// root element.
Finding NotProjectFinding(const std::u16string& path) {
    const quenzil::zip::EZipOpenProblem problem = quenzil::zip::DiagnoseZipOpen(path);
    // Checked before listing, so a ZIP64 container is reported as unsupported rather than examined
    // as a damaged one.
    if (problem == quenzil::zip::EZipOpenProblem::kZip64)
        return {quenzil::zip::ZipOpenProblemText(problem), "unsupported"};
    try {
        const ContainerListing listing = ListContainer(path);
        const EntryListing* header = nullptr;
        // When the listing holds several "header.xml" entries, the last one is kept.
        for (const EntryListing& entry : listing.entries)
            if (entry.name == quenzil::kHeaderEntryName) header = &entry;
        // Without a header entry, damage found while listing is reported instead of the plain
        // absence of the header.
        if (header == nullptr && !listing.damage.empty()) return {listing.damage};
        if (header == nullptr)
            return {"not a project file: the zip container holds no \"header.xml\"", "notProjectFile"};
        // The reader did not get to open the document at all.
        if (!EntryOpens(path, *header))
            return {EntryOpenProblem(header->name, header->method),
                    header->method == 0 || header->method == 8 ? "damaged" : "unsupported"};
    } catch (...) {
        // Any failure while examining falls back to the bare words, without a reason.
        return {"not a project file", "notProjectFile"};
    }
    // Reached when the header entry exists and opens, which leaves the root element as the reason.
    return {"not a project file: the root element of \"header.xml\" is not <kor:ProjectFile>",
            "notProjectFile"};
}

// Where the document of a project file is malformed, as "header.xml:LINE:COLUMN:
// REASON", found by reading the file once more.
std::string ParseWords(const std::u16string& path) {
    // Parses the file again with a handler that takes no elements, only to have the parser record
    // where it failed.
    MSAXReader reader;
    ISAXPersist skipAll;
    try {
        reader.Parse(path, &skipAll);
    } catch (const MSAXError::MParse&) {
        MXMLExpat::MParseFailure failure;
        if (reader.GetParseFailure(failure))
            return "header.xml:" + std::to_string(failure.line) + ":" + std::to_string(failure.column) +
                   ": " + failure.reason;
    } catch (...) {
    }
    // Reached when the parse raised something else, succeeded this time, or left no failure
    // position.
    return "\"header.xml\" is not well-formed XML";
}

std::string EntryWords(const std::string& what, const std::string& entry) {
    // An empty entry leaves the words alone, e.g. "no such entry" rather than "no such entry"
    // followed by empty quotes.
    return entry.empty() ? what : what + " \"" + Shown(entry) + "\"";
}

// The plain words for a library error; file is the path the error concerns.
std::string LibraryWords(const quenzil::ErrorParts& parts, const std::u16string& file) {
    const std::string& type = parts.type;
    if (type == "MSAXError::MFileOpenWrite") {
        // The system's reason is asked for the path, as for a failed read, and added only when
        // there is one.
        const std::string reason = quenzil::platform::WriteProblem(file);
        return "cannot open for writing" + (reason.empty() ? std::string() : ": " + reason);
    }
    if (type == "MSAXError::MParse")
        return file.empty() ? "the document is not well-formed XML" : ParseWords(file);
    if (type == "MSAXError::MDeflate") return "cannot read \"header.xml\" or a blob: its data is damaged";
    if (type == "MSAXError::MDecryptUnknownLevel") return "unknown encryption level in \"blob_0000\"";
    if (type == "MSAXError::MMissingReference")
        return "an object refers to an id that no object in the file has";
    // These two carry their own words; e.g. a tag "Item" with no message gives "reading stopped at
    // element <Item>".
    if (type == "MSAXError::MStopParsing" || type == "MSAXError::MSAXIncompatibleVersion") {
        std::string words = parts.message.empty() ? "reading stopped" : parts.message;
        if (!parts.tag.empty()) words += " at element <" + Shown(parts.tag) + ">";
        return words;
    }
    if (type == "MZipArchiveError::MFileNotFound") return EntryWords("no such entry", parts.entry);
    if (type == "MZipArchiveError::MDeflate") return EntryWords("damaged data in entry", parts.entry);
    if (type == "MZipArchiveError::MFileNotCreated") return EntryWords("cannot create entry", parts.entry);
    if (type == "MZipArchiveError::MInflate") return EntryWords("cannot compress entry", parts.entry);
    // Any other type falls back to the error's own message, with its detail in parentheses when it
    // has one.
    std::string words = Shown(parts.message);
    if (!parts.detail.empty()) words += " (" + Shown(parts.detail) + ")";
    return words;
}

// text after the file (as shown) when there is one.
std::string WithFile(const std::string& shownFile, const std::string& text) {
    return shownFile.empty() ? text : shownFile + ": " + text;
}

std::string ArgUtf8(const std::string& arg) { return Utf8(PathArg(arg)); }

bool Missing(const std::u16string& path) {
    // An empty path names no file, so it is never missing.
    if (path.empty()) return false;
    // The error_code form keeps status from throwing; a failure other than not_found does not
    // count as missing.
    std::error_code error;
    return std::filesystem::status(FileSystemPath(path), error).type() ==
           std::filesystem::file_type::not_found;
}

// The words for a library error and what they mean for the file.
Finding LibraryFinding(const quenzil::ErrorParts& parts, const std::u16string& file) {
    Finding finding = parts.type == "MSAXError::MFileOpenRead"         ? OpenReadFinding(file)
                      : parts.type == "MSAXError::MNotAKorProjectFile" ? NotProjectFinding(file)
                                                                       : Finding{LibraryWords(parts, file)};
    // A file that no longer exists is reported as missing, whatever the error itself said.
    if (Missing(file)) finding.status = "missing";
    return finding;
}

}  // namespace

ErrorDescription DescribeCurrentException(const std::string& file) {
    // Kept before rethrowing, so DescribeError can examine the same exception once the tool's own
    // types are ruled out.
    const std::exception_ptr error = std::current_exception();
    try {
        std::rethrow_exception(error);
    } catch (const UsageError& e) {
        // Usage errors name no file: the message is the whole text, and RunReported adds the
        // command in front.
        return {e.message, kExitUsage, e.message, {"damaged", "UsageError", false, 0, e.message, {}}};
    } catch (const InputError& e) {
        // An InputError that names its own file wins over the command's argument.
        const std::string& concerned = e.file.empty() ? file : e.file;
        // Messages quote names from files and the command line.
        const std::string message = Shown(e.message);
        // The tool's own kind ends the problem, e.g. message "bad value" with type "X" gives "bad
        // value [X]".
        const std::string problem = e.type.empty() ? message : message + " [" + e.type + "]";
        return {WithFile(ShownArg(concerned), problem),
                kExitBadInput,
                problem,
                {Missing(PathArg(concerned)) ? "missing" : "damaged",
                 e.type.empty() ? "InputError" : e.type,
                 false,
                 0,
                 message,
                 {}}};
    } catch (...) {
    }
    // Only exceptions that are neither UsageError nor InputError reach here.
    const quenzil::ErrorParts parts = quenzil::DescribeError(error);
    const bool library =
        parts.type.rfind("MSAXError::", 0) == 0 || parts.type.rfind("MZipArchiveError::", 0) == 0;
    if (!library) {
        const std::string problem = parts.message.empty() ? "unexpected error" : parts.message;
        return {WithFile(ShownArg(file), problem),
                kExitBadInput,
                problem,
                {"damaged", parts.type, false, 0, problem, {}}};
    }

    // The open errors carry their own path; the others concern the command's
    // file, examined by the path its argument names (not its UTF-8 text, which
    // may name another file).
    const bool ownPath = !parts.file.empty() && parts.file != ArgUtf8(file);
    std::string tag = parts.type;
    // E.g. MSAXError::MParse with code 528 gives the tag "MSAXError::MParse (528)".
    if (parts.hasCode) tag += " (" + std::to_string(parts.code) + ")";
    const std::u16string path = ownPath ? FromUtf8(parts.file) : PathArg(file);
    const Finding finding = LibraryFinding(parts, path);
    // The file goes in front separately (WithFile), so problem holds only the words and the tag.
    const std::string problem = finding.words + " [" + tag + "]";
    return {WithFile(ownPath ? Shown(parts.file) : ShownArg(file), problem),
            kExitBadInput,
            problem,
            {finding.status, parts.type, parts.hasCode, parts.code, finding.words, parts.entry}};
}

void PrintError(const std::string& text) {
    // Standard output is flushed first, so what the command already printed does not appear after
    // the error.
    FlushStandardOutput();
    std::fprintf(stderr, "quenzil: %s\n", text.c_str());
}

int RunReported(const std::string& command, const std::string& file, const std::function<int()>& body) {
    try {
        return body();
    } catch (...) {
        const ErrorDescription error = DescribeCurrentException(file);
        std::string text = error.text;
        // Only usage errors name the command, since their words concern its arguments rather than
        // a file.
        if (error.exitStatus == kExitUsage) text = command + ": " + text;
        PrintError(text);
        if (error.exitStatus == kExitUsage)
            std::fprintf(stderr, "Try 'quenzil %s --help'.\n", command.c_str());
        // The exit status is kExitUsage for usage errors and kExitBadInput for everything else.
        return error.exitStatus;
    }
}

}  // namespace quenzil::cli
