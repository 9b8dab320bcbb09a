// quenzil convert: an ANSI text file to UTF-16 through ConvertToUnicode.
#include "quenzil/exports/convert_to_unicode.h"
#include "quenzil/exports/convert_to_unicode_into.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/platform/diagnostics.h"
#include "quenzil/platform/file_problem.h"
#include "tools/cli/commands.h"
#include "tools/cli/error_report.h"
#include "tools/cli/output_target.h"
#include "tools/cli/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace quenzil::cli {
namespace {

// Re-encodes a command-line path for the code page the conversion reads paths
// in; refuses a path that the code page cannot spell, or that holds bytes the
// arguments' code page does not read as text (the conversion would open a
// file of another name).
std::string PathInCodePage(const std::string& arg, uint32_t argCodePage, uint32_t codePage) {
    RequireAnsiPath(arg);
    if (codePage == argCodePage) return arg;
    const std::u16string wide = quenzil::platform::MultiByteToWide(argCodePage, arg);
    const std::string narrow = quenzil::platform::WideToMultiByte(codePage, wide);
    if (quenzil::platform::MultiByteToWide(codePage, narrow) != wide)
        throw InputError{"the path '" + arg + "' cannot be written in code page " + std::to_string(codePage)};
    return narrow;
}

// "PATH: WHAT[: REASON] [ConvertToUnicode: CAPTION]" for a conversion's message
// box; writeError is the system's error of the write that failed, if any.
std::string ConversionFailureLine(std::string_view caption, const std::u16string& path, int writeError) {
    std::string words = "cannot convert";
    std::string reason;
    if (caption == "Can`t open ANSI file") {
        words = "cannot open";
        reason = quenzil::platform::ReadProblem(path);
    } else if (caption == "Can`t create Unicode file") {
        words = "cannot open for writing";
        reason = quenzil::platform::WriteProblem(path);
    } else if (caption == "Can`t read ANSI file") {
        words = "cannot read";
    } else if (caption == "Can`t write Unicode file") {
        words = "cannot write";
        if (writeError != 0) reason = std::strerror(writeError);
    }
    if (!reason.empty()) words += ": " + reason;
    const std::string shownPath = path == u"-" ? "standard output" : Shown(Utf8(path));
    return shownPath + ": " + words + " [ConvertToUnicode: " + std::string(caption) + "]";
}

// How many characters of the input the conversion turned into U+FFFD because
// their bytes are not valid in the code page: the U+FFFD of the input read
// again, less those the input spells itself (in UTF-8 the bytes EF BF BD).
uint64_t ReplacedCharacters(const std::string& inputArg, uint32_t codePage) {
    const std::string spelled = quenzil::platform::WideToMultiByte(codePage, u"\uFFFD");
    const bool canSpell =
        !spelled.empty() && quenzil::platform::MultiByteToWide(codePage, spelled) == u"\uFFFD";
    const InputFile file = OpenInputFile(inputArg);
    quenzil::platform::CodePageDecoder decoder(codePage);
    std::u16string text;
    std::string carry;  // the end of the last block, for a spelled U+FFFD cut by a boundary
    std::vector<char> block(64 * 1024);
    uint64_t decoded = 0, literal = 0;
    const auto countDecoded = [&] {
        for (const char16_t c : text) decoded += c == u'\uFFFD';
        text.clear();
    };
    for (size_t got; (got = ReadSome(file, inputArg, block.data(), block.size())) > 0;) {
        decoder.Decode(std::string_view(block.data(), got), &text);
        countDecoded();
        if (!canSpell) continue;
        carry.append(block.data(), got);
        for (size_t at = carry.find(spelled); at != std::string::npos;
             at = carry.find(spelled, at + spelled.size()))
            ++literal;
        carry.erase(0, carry.size() - std::min(carry.size(), spelled.size() - 1));
    }
    decoder.Finish(&text);
    countDecoded();
    return decoded > literal ? decoded - literal : 0;
}

int Convert(const ParsedArgs& args) {
    RequirePositional(args, 2, 2);
    const uint32_t argCodePage = quenzil::platform::GetAnsiCodePage();
    uint32_t codePage = argCodePage;
    if (args.Has("codepage")) {
        codePage = ParseUnsigned(args.Value("codepage"), "codepage", false);
        if (codePage == quenzil::platform::kCodePageAnsi ||
            codePage == quenzil::platform::kCodePageThreadAnsi ||
            !quenzil::platform::IsCodePageSupported(codePage))
            throw UsageError{"code page " + args.Value("codepage") + " is not supported here"};
    }
    const std::string input = PathInCodePage(args.positional[0], argCodePage, codePage);
    const bool toStandardOutput = args.positional[1] == "-";
    const std::string output =
        toStandardOutput ? std::string("-") : PathInCodePage(args.positional[1], argCodePage, codePage);

    // The conversion reports failures in message boxes (caption: what failed,
    // text: the path in the chosen code page): show them on stderr in the
    // tool's error form.
    // A box follows the failed call at once, so errno still holds its reason.
    quenzil::platform::SetMessageBoxSink([codePage](std::string_view caption, std::string_view text) {
        const int error = errno;
        PrintError(ConversionFailureLine(caption, quenzil::platform::MultiByteToWide(codePage, text), error));
    });
    const uint32_t previous = quenzil::platform::SetAnsiCodePage(codePage);
    const bool converted = toStandardOutput ? quenzil::ConvertToUnicodeInto(input.c_str(), output.c_str(),
                                                                            [] { return OpenOutputArg("-"); })
                                            : ConvertToUnicode(input.c_str(), output.c_str());
    quenzil::platform::SetAnsiCodePage(previous);
    quenzil::platform::SetMessageBoxSink({});
    if (!converted) return kExitBadInput;
    // The result stands, as the library's call writes it; but the user hears
    // when bytes did not fit the code page.
    const uint64_t replaced = ReplacedCharacters(args.positional[0], codePage);
    if (replaced > 0)
        PrintError(ShownArg(args.positional[0]) + ": " + std::to_string(replaced) +
                   (replaced == 1 ? " character was" : " characters were") + " not valid in code page " +
                   std::to_string(quenzil::platform::ResolveCodePage(codePage)) +
                   " and became U+FFFD; --codepage N reads the file in another code page");
    return kExitOk;
}

}  // namespace

const Command& ConvertCommand() {
    static const Command command{
        "convert",
        "convert IN OUT|- [--codepage N] convert an ANSI text file to UTF-16",
        "usage: quenzil convert IN OUT|- [--codepage N]\n"
        "\n"
        "Converts the ANSI text file IN into the UTF-16 little-endian text file OUT\n"
        "(standard output for \"-\"): a byte-order mark FF FE, then the text with\n"
        "line ends written as CR LF. An existing OUT is replaced only once the\n"
        "conversion has succeeded; a device or FIFO is written straight through.\n"
        "\n"
        "Options:\n"
        "  --codepage N   read IN in code page N (for example 1252 or 65001);\n"
        "                 default: the system's ANSI code page, UTF-8 on Linux\n"
        "\n"
        "Bytes that are not valid in the code page become U+FFFD, as the library's\n"
        "call converts them; their number is then said on stderr (exit status 0).\n"
        "Failures are reported on stderr with the conversion's own message at the\n"
        "end, e.g. \"quenzil: in.txt: cannot open: No such file or directory\n"
        "[ConvertToUnicode: Can`t open ANSI file]\", and exit status 1.\n",
        {{"codepage", true, false}},
        Convert};
    return command;
}

}  // namespace quenzil::cli
