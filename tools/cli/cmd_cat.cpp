// quenzil cat: the bytes of one entry of a project file.
#include "tools/cli/commands.h"
#include "tools/cli/entry_copy.h"
#include "tools/cli/error_report.h"
#include "tools/cli/output_target.h"
#include "tools/cli/text.h"

namespace quenzil::cli {
namespace {

// "the entries are: a, b, c", at most a screen line's worth.
std::string EntryList(const std::vector<std::string>& names) {
    // With no names the text is a different sentence, not an empty list.
    if (names.empty()) return "the container holds no entries";
    constexpr size_t kShown = 8;
    std::string text = names.size() == 1 ? "the one entry is: " : "the entries are: ";
    for (size_t i = 0; i < names.size() && i < kShown; ++i) text += (i == 0 ? "" : ", ") + ShownArg(names[i]);
    if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
    return text;
}

int CatOf(const ParsedArgs& args) {
    // Cat's RequirePositional(args, 2, 2) guarantees both positional arguments exist.
    const std::string& entry = args.positional[1];
    EntryReader reader(PathArg(args.positional[0]));
    const std::vector<std::string> names = reader.Names();
    // An index equal to names.size() means no match; the error also covers a match that Select
    // refuses.
    const size_t index = FindEntry(names, entry);
    if (index == names.size() || !reader.Select(index))
        throw InputError("no entry '" + ShownArg(entry) + "'; " + EntryList(names), args.positional[0],
                         "MZipArchiveError::MFileNotFound");
    // The bytes go to standard output; CommitOutput comes only after CopyTo has written them all.
    quenzil::platform::OutputFile output = OpenOutputArg("-");
    reader.CopyTo(output, "-");
    CommitOutput(output, "-");
    return kExitOk;
}

// Failures name the project file.
int Cat(const ParsedArgs& args) {
    RequirePositional(args, 2, 2);
    // Any failure thrown inside CatOf is reported by RunReported under "cat" and the project
    // file's name.
    return RunReported("cat", args.positional[0], [&] { return CatOf(args); });
}

}  // namespace

const Command& CatCommand() {
    // Built once on the first call; later calls return the same object.
    static const Command command{
        "cat",
        "cat FILE ENTRY                  write the bytes of one entry",
        "usage: quenzil cat FILE ENTRY\n"
        "\n"
        "Writes the bytes of the entry ENTRY of the project file FILE to standard\n"
        "output: a deflated entry inflated, nothing deciphered (\"header.xml\" of an\n"
        "enciphered file comes out enciphered; 'quenzil extract' deciphers it).\n"
        "ENTRY is matched exactly, else without regard to ASCII case. The bytes are\n"
        "checked against the entry's recorded size and CRC; a mismatch is reported\n"
        "and the exit status is 1. Works on files with \"KR\" records, which common\n"
        "zip tools cannot open.\n",
        {},
        Cat};
    return command;
}

}  // namespace quenzil::cli
