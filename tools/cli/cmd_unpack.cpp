// quenzil unpack: every entry of a project file written below a folder.
#include "quenzil/reader/header_extraction.h"
#include "quenzil/reader/header_stream.h"
#include "tools/cli/commands.h"
#include "tools/cli/entry_copy.h"
#include "tools/cli/error_report.h"
#include "tools/cli/output_target.h"
#include "tools/cli/text.h"
#include "quenzil/writer/entry_name_rules.h"

#include <filesystem>
#include <system_error>

namespace quenzil::cli {
namespace {

namespace fs = std::filesystem;

// A name from a file, printable: control characters and backslashes escaped.
std::string Printable(const std::string& name) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool IsHeaderName(const std::string& name) {
    if (name.size() != sizeof quenzil::kHeaderEntryName - 1) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != quenzil::kHeaderEntryName[i]) return false;
    }
    return true;
}

// Creates the folders of relative below root, one at a time, never through a
// link (an existing link could lead outside root), and returns the full path
// of its last component. An empty string and *problem set when it cannot.
fs::path PrepareBelow(const fs::path& root, const std::string& relative, bool lastIsFolder,
                      std::string* problem) {
    fs::path at = root;
    size_t start = 0;
    for (;;) {
        const size_t slash = relative.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string component = relative.substr(start, last ? std::string::npos : slash - start);
        at /= fs::path(WidenArg(component));
        std::error_code error;
        const fs::file_status status = fs::symlink_status(at, error);
        if (fs::is_symlink(status)) {
            *problem = "'" + at.u8string() + "' is a symbolic link";
            return {};
        }
        if (!last || lastIsFolder) {
            if (!fs::exists(status)) {
                if (!fs::create_directory(at, error)) {
                    *problem = "cannot create folder '" + at.u8string() + "': " + error.message();
                    return {};
                }
            } else if (!fs::is_directory(status)) {
                *problem = "'" + at.u8string() + "' is not a folder";
                return {};
            }
        } else if (fs::exists(status) && !fs::is_regular_file(status)) {
            *problem = "'" + at.u8string() + "' exists and is not a regular file";
            return {};
        }
        if (last) return at;
        start = slash + 1;
    }
}

int Unpack(const ParsedArgs& args) {
    RequirePositional(args, 2, 2);
    const std::string& project = args.positional[0];
    const std::u16string projectPath = PathArg(project);
    const fs::path root(WidenArg(args.positional[1]));
    EntryReader reader(projectPath);
    const std::vector<std::string> names = reader.Names();

    std::error_code error;
    fs::create_directories(root, error);
    if (!fs::is_directory(root)) {
        std::error_code state;
        if (fs::exists(fs::symlink_status(root, state)))
            throw InputError{"cannot unpack into '" + ShownArg(args.positional[1]) + "': it is not a folder"};
        throw InputError{"cannot create the folder '" + ShownArg(args.positional[1]) + "'" +
                         (error ? ": " + error.message() : std::string())};
    }

    int status = kExitOk;
    for (size_t index = 0; index < names.size(); ++index) {
        const std::string& name = names[index];
        // A folder entry ends in '/': its name without that is checked.
        const bool folder = !name.empty() && name.back() == '/';
        const std::string relative = folder ? name.substr(0, name.size() - 1) : name;
        std::string problem = quenzil::writer::UnsafeEntryNameReason(relative);
        if (!problem.empty()) {
            PrintError("refused entry '" + Printable(name) + "': " + problem);
            status = kExitBadInput;
            continue;
        }
        const fs::path target = PrepareBelow(root, relative, folder, &problem);
        if (target.empty()) {
            PrintError("refused entry '" + Printable(name) + "': " + problem);
            status = kExitBadInput;
            continue;
        }
        if (folder) continue;
        const std::string targetArg = target.u8string();
        const int result = RunReported("unpack", "entry '" + Printable(name) + "'", [&] {
            if (IsHeaderName(name)) {
                quenzil::ExtractHeaderInto(projectPath, target.u16string(),
                                           [&] { return OpenOutputArg(targetArg); });
                return kExitOk;
            }
            if (!reader.Select(index)) throw InputError{"the container's directory cannot be read"};
            quenzil::platform::OutputFile output = OpenOutputArg(targetArg);
            reader.CopyTo(output, targetArg);
            CommitOutput(output, targetArg);
            return kExitOk;
        });
        if (result != kExitOk) status = result;
    }
    return status;
}

}  // namespace

const Command& UnpackCommand() {
    static const Command command{
        "unpack",
        "unpack FILE DIR                 write every entry below a folder",
        "usage: quenzil unpack FILE DIR\n"
        "\n"
        "Writes every entry of the project file FILE below the folder DIR (created\n"
        "when missing): \"header.xml\" deciphered, the others as their bytes, each\n"
        "checked against its recorded size and CRC. Entry names that are absolute,\n"
        "start with a drive letter, hold a backslash, a \"..\" component or control\n"
        "characters are refused, as are paths that pass through a symbolic link or\n"
        "end at something other than a regular file: nothing is written outside DIR.\n"
        "The other entries are still written; each refused or damaged entry is\n"
        "named on stderr and the exit status is then 1.\n",
        {},
        Unpack};
    return command;
}

}  // namespace quenzil::cli
