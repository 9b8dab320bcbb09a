// quenzil unpack: every entry of a project file written below a folder.
#include "quenzil/archive/zip/zip_name_index.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/platform/folder.h"
#include "quenzil/platform/replace_batch.h"
#include "quenzil/reader/header_extraction.h"
#include "quenzil/reader/header_stream.h"
#include "tools/cli/commands.h"
#include "tools/cli/entry_copy.h"
#include "tools/cli/error_report.h"
#include "tools/cli/output_target.h"
#include "tools/cli/text.h"
#include "quenzil/writer/entry_name_rules.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quenzil::cli {
namespace {

namespace fs = std::filesystem;
using quenzil::platform::Folder;
using quenzil::platform::OutputFailure;
using quenzil::platform::OutputFile;

// Files written before the batch replaces their targets: enough for one
// flush to the disk to cover many files, few enough to bound the temporary
// files and the folder handles the batch holds.
constexpr size_t kBatchFiles = 8192;
constexpr size_t kBatchFolders = 256;

// The path components of a safe relative name, "." components dropped.
std::vector<std::string> Components(const std::string& relative) {
    std::vector<std::string> components;
    size_t start = 0;
    for (;;) {
        const size_t slash = relative.find('/', start);
        const std::string component =
            relative.substr(start, slash == std::string::npos ? slash : slash - start);
        if (component != ".") components.push_back(component);
        if (slash == std::string::npos) return components;
        start = slash + 1;
    }
}

// Writes the entries of one project file below one folder.
class Unpacker {
public:
    // Opens the project file; throws as EntryReader does.
    explicit Unpacker(const std::string& projectArg)
        : _projectArg(projectArg),
          _projectPath(PathArg(projectArg)),
          _reader(_projectPath),
          _names(_reader.Names()) {
        // The document is the entry the reader takes: the first whose name
        // equals "header.xml" with ASCII case ignored. Only it is deciphered.
        _document = _names.size();
        for (size_t i = 0; i < _names.size() && _document == _names.size(); ++i)
            if (quenzil::zip::FoldedNamesEqual(_names[i], quenzil::kHeaderEntryName)) _document = i;
    }

    // Writes every entry below root; the exit status.
    int Run(std::shared_ptr<const Folder> root) {
        _root = std::move(root);
        for (size_t index = 0; index < _names.size(); ++index) {
            const std::string problem = Unpack(index);
            if (!problem.empty()) Fail("refused entry '" + ShownArg(_names[index]) + "': " + problem);
            if (_batch.Size() >= kBatchFiles || _batch.FolderCount() >= kBatchFolders) Flush();
        }
        Flush();
        return _status;
    }

private:
    // Who took a file or folder path first: the entry, and whether as a file.
    struct Claim {
        size_t entry;
        bool file;
    };

    void Fail(const std::string& line) {
        PrintError(line);
        _status = kExitBadInput;
    }

    // Writes one entry; the reason it is refused, or empty (a failure while
    // writing is reported here).
    std::string Unpack(size_t index) {
        const std::string& name = _names[index];
        // A folder entry ends in '/': its name without that is checked.
        const bool folder = !name.empty() && name.back() == '/';
        const std::string relative = folder ? name.substr(0, name.size() - 1) : name;
        std::string problem = quenzil::writer::UnsafeEntryNameReason(relative);
        if (!problem.empty()) return problem;
        const std::vector<std::string> components = Components(relative);
        if (components.empty()) return folder ? std::string() : "it names the folder itself";

        // The path keys of the folders on the way and of the entry itself:
        // entries whose keys are equal name the same file on this system.
        std::vector<std::u16string> wide, keys;
        for (const std::string& component : components) {
            wide.push_back(WidenArg(component));
            const std::u16string key = Folder::NameKey(wide.back());
            keys.push_back(keys.empty() ? key : keys.back() + u'/' + key);
        }
        const size_t folders = folder ? components.size() : components.size() - 1;
        for (size_t i = 0; i < keys.size(); ++i) {
            const auto claim = _claims.find(keys[i]);
            if (claim == _claims.end()) continue;
            const std::string other = "entry '" + ShownArg(_names[claim->second.entry]) + "'";
            if (i < folders && claim->second.file) return "it needs a folder where " + other + " is a file";
            if (i == folders && claim->second.file) return "it names the same file as " + other;
            if (i == folders) return "it names a file where " + other + " has a folder";
        }

        const std::shared_ptr<const Folder> at = Walk(wide, folders, &problem);
        if (!at) return problem;
        for (size_t i = 0; i < folders; ++i) _claims.emplace(keys[i], Claim{index, false});
        if (folder) return {};
        _claims.emplace(keys.back(), Claim{index, true});
        return Write(index, at, wide.back(), &problem) ? std::string() : problem;
    }

    // Opens the first count folders of a path below the root, making those
    // that are missing, through the folders the last entry opened as far as
    // the paths agree. Null and *problem set when one cannot be used.
    std::shared_ptr<const Folder> Walk(const std::vector<std::u16string>& wide, size_t count,
                                       std::string* problem) {
        std::shared_ptr<const Folder> at = _root;
        for (size_t i = 0; i < count; ++i) {
            const std::u16string key = Folder::NameKey(wide[i]);
            if (i < _chain.size() && _chain[i].first == key) {
                at = _chain[i].second;
                continue;
            }
            _chain.resize(i);
            OutputFailure failure;
            std::shared_ptr<const Folder> child = at->OpenChild(wide[i], &failure);
            if (!child) {
                const std::string path = "'" + Shown(at->ShownPath() + "/" + Utf8(wide[i])) + "'";
                switch (at->KindOf(wide[i])) {
                    case Folder::Kind::kLink:
                        *problem = path + " is a symbolic link";
                        break;
                    case Folder::Kind::kFile:
                    case Folder::Kind::kOther:
                        *problem = path + " is not a folder";
                        break;
                    default:
                        *problem = "cannot create folder " + path + ": " + failure.Reason();
                }
                return nullptr;
            }
            _chain.emplace_back(key, child);
            at = std::move(child);
        }
        return at;
    }

    // Writes the entry index as the file name inside folder; false with
    // *problem set when the place is refused. A failure of the writing itself
    // is reported here (true).
    bool Write(size_t index, const std::shared_ptr<const Folder>& folder, const std::u16string& name,
               std::string* problem) {
        const std::string target = folder->ShownPath() + "/" + Utf8(name);
        OutputFailure failure;
        OutputFile output = OutputFile::OpenIn(folder, name, &_batch, &failure);
        if (!output.IsOpen()) {
            // What lies there says why, when it is not a regular file.
            const Folder::Kind kind = folder->KindOf(name);
            if (kind == Folder::Kind::kLink) {
                *problem = "'" + Shown(target) + "' is a symbolic link";
                return false;
            }
            if (kind != Folder::Kind::kMissing && kind != Folder::Kind::kFile) {
                *problem = "'" + Shown(target) + "' exists and is not a regular file";
                return false;
            }
        }
        const int result = RunReported("unpack", _projectArg, [&] {
            if (!output.IsOpen()) throw CannotWrite(target, failure);
            if (index == _document) {
                try {
                    quenzil::ExtractHeaderInto(
                        _projectPath, WidenArg(target), [&] { return std::move(output); }, &failure);
                } catch (const MSAXError::MFileOpenWrite&) {
                    throw CannotWrite(target, failure);
                }
                return kExitOk;
            }
            if (!_reader.Select(index)) throw InputError{"the container's directory cannot be read"};
            _reader.CopyTo(output, target);
            CommitOutput(output, target);
            return kExitOk;
        });
        if (result != kExitOk) _status = result;
        // A committed file waits in the batch; its name is kept for a report.
        while (_written.size() < _batch.Size()) _written.push_back(target);
        return true;
    }

    // Replaces the targets of the files written so far.
    void Flush() {
        for (const auto& [place, failure] : _batch.Commit()) {
            const std::string& target = _written[place];
            const int result =
                RunReported("unpack", target, [&]() -> int { throw CannotWrite(target, failure); });
            _status = result;
        }
        _written.clear();
    }

    const std::string _projectArg;
    const std::u16string _projectPath;
    EntryReader _reader;
    const std::vector<std::string> _names;
    size_t _document;
    std::shared_ptr<const Folder> _root;
    // The folders the last entry passed through, by their name keys.
    std::vector<std::pair<std::u16string, std::shared_ptr<const Folder>>> _chain;
    std::map<std::u16string, Claim> _claims;  // by path key
    quenzil::platform::ReplaceBatch _batch;
    std::vector<std::string> _written;  // the targets of the files in the batch, in its order
    int _status = kExitOk;
};

int Unpack(const ParsedArgs& args) {
    RequirePositional(args, 2, 2);
    // The project file is opened before any folder is made for it.
    Unpacker unpacker(args.positional[0]);
    OutputFailure failure;
    const std::u16string rootPath = PathArg(args.positional[1]);
    std::shared_ptr<const Folder> root = Folder::Open(rootPath, &failure);
    if (!root) {
        // What lies at DIR says which step failed: something there that is
        // no folder (a link to nothing gives the system's reason), or none.
        const std::string shown = "'" + ShownArg(args.positional[1]) + "'";
        std::error_code error;
        const fs::file_status status = fs::symlink_status(FileSystemPath(rootPath), error);
        if (fs::exists(status) && !fs::is_symlink(status))
            throw InputError{"cannot unpack into " + shown + ": it is not a folder"};
        if (fs::exists(status)) throw InputError{"cannot unpack into " + shown + ": " + failure.Reason()};
        throw InputError{"cannot create the folder " + shown + ": " + failure.Reason()};
    }
    return unpacker.Run(std::move(root));
}

}  // namespace

const Command& UnpackCommand() {
    static const Command command{
        "unpack",
        "unpack FILE DIR                 write every entry below a folder",
        "usage: quenzil unpack FILE DIR\n"
        "\n"
        "Writes every entry of the project file FILE below the folder DIR (created\n"
        "when missing): the document (\"header.xml\") deciphered, the others as their\n"
        "bytes, each checked against its recorded size and CRC. Entry names that are\n"
        "absolute, hold a drive letter, a ':', a backslash, a \"..\" component,\n"
        "control characters, a Windows device name (NUL, CON, COM1, ...) or a\n"
        "component ending in a dot or a space are refused, as are paths that pass\n"
        "through a symbolic link or end at something other than a regular file:\n"
        "nothing is written outside DIR, and a name means the same file on every\n"
        "system. An entry that names the same file as an earlier one is refused;\n"
        "the earlier one is kept. The other entries are still written; each refused\n"
        "or damaged entry is named on stderr and the exit status is then 1.\n",
        {},
        Unpack};
    return command;
}

}  // namespace quenzil::cli
