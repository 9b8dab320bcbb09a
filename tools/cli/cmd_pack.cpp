// quenzil pack: writes a project file from a header document and blob files.
#include "quenzil/reader/blob_value.h"
#include "quenzil/archive/zip/zip_name_fold.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/platform/file_problem.h"
#include "quenzil/reader/header_stream.h"
#include "quenzil/writer/blob_entries.h"
#include "quenzil/writer/entry_name_rules.h"
#include "quenzil/writer/header_entry_writer.h"
#include "quenzil/writer/project_writer.h"
#include "tools/cli/commands.h"
#include "tools/cli/entry_date.h"
#include "tools/cli/error_report.h"
#include "tools/cli/header_check.h"
#include "tools/cli/output_target.h"
#include "tools/cli/placeholder_stream.h"
#include "tools/cli/progress.h"
#include "tools/cli/text.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace quenzil::cli {
namespace {

constexpr size_t kReadBlock = 256 * 1024;

// One --blob NAME=FILE.
struct BlobArg {
    std::string name;
    std::string file;
};

// Entry names are looked up without regard to ASCII case, and a blob value
// ends its name at white space, so such names could never be read back. Names
// that would lead an unzip tool outside its folder are refused too.
BlobArg ParseBlobArg(const std::string& text, const std::vector<BlobArg>& earlier) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw UsageError{"--blob needs NAME=FILE, not '" + text + "'"};
    BlobArg blob{text.substr(0, equals), text.substr(equals + 1)};
    const std::string unusable = quenzil::writer::UnusableBlobNameReason(blob.name);
    if (!unusable.empty()) throw UsageError{"blob name '" + blob.name + "' " + unusable};
    for (const BlobArg& other : earlier)
        if (quenzil::zip::FoldedNamesEqual(other.name, blob.name))
            throw UsageError{"blob name '" + blob.name + "' given twice (names ignore case)"};
    return blob;
}

// Text as XML character data: a blob name such as "R&D" must reach the
// reader as it was given.
std::string EscapeXmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Everything a pack needs, checked and with every input open, before the
// output is touched.
struct PackPlan {
    std::string output;
    std::string headerPath;
    InputFile header;
    std::vector<BlobArg> blobs;
    std::vector<InputFile> blobFiles;
    quenzil::writer::ProjectFileOptions options;
    std::optional<int64_t> epoch;  // SOURCE_DATE_EPOCH: the date of every entry
    uint64_t totalBytes = 0;       // for the progress line; 0 when a size is unknown
    bool check = true;             // the document is checked as it is written (--no-check: not)
};

// The size of a regular file; nothing for a pipe or device.
std::optional<uint64_t> RegularFileSize(const std::string& path) {
    std::error_code error;
    const std::filesystem::path native(path);  // the argument as the system spells it
    if (!std::filesystem::is_regular_file(native, error)) return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(native, error);
    if (error) return std::nullopt;
    return uint64_t(size);
}

PackPlan MakePlan(const ParsedArgs& args) {
    RequirePositional(args, 1, 1);
    PackPlan plan;
    plan.output = args.positional[0];
    if (!args.Has("header")) throw UsageError{"--header FILE is required"};

    int level = 0;
    if (args.Has("level")) {
        const std::string text = args.Value("level");
        if (text != "0" && text != "1" && text != "2")
            throw UsageError{"--level must be 0, 1 or 2, not '" + text + "'"};
        level = text[0] - '0';
    }
    uint32_t key = 0;
    if (args.Has("key")) {
        if (level != 1) throw UsageError{"--key applies to --level 1 only (level 2 has a fixed key)"};
        key = ParseUnsigned(args.Value("key"), "key", true);
    } else if (level == 1) {
        throw UsageError{"--level 1 needs --key K"};
    }
    for (const std::string& text : args.Values("blob")) plan.blobs.push_back(ParseBlobArg(text, plan.blobs));
    plan.options.level = level;
    plan.options.key = key;
    plan.options.alternativeSignatures = args.Has("alt-signatures");
    plan.check = !args.Has("no-check");
    plan.epoch = SourceDateEpoch();

    plan.headerPath = args.Value("header");
    plan.header = OpenInputFile(plan.headerPath);
    std::optional<uint64_t> total = RegularFileSize(plan.headerPath);
    for (const BlobArg& blob : plan.blobs) {
        plan.blobFiles.push_back(OpenInputFile(blob.file));
        const std::optional<uint64_t> size = RegularFileSize(blob.file);
        total = total && size ? std::optional<uint64_t>(*total + *size) : std::nullopt;
    }
    plan.totalBytes = total.value_or(0);
    return plan;
}

// Writes a project file into the output a block at a time, never holding a
// whole document or blob: the descriptor, then "header.xml" with its
// placeholders replaced, then the blobs. The document needs the blobs' sizes:
// they are the sizes of the files when every blob is a regular file (each is
// checked while it is read); otherwise (a pipe, a device) the blobs are
// written first, so their sizes are known when the document follows.
class PackWriter {
public:
    PackWriter(PackPlan& plan, quenzil::platform::OutputFile& output)
        : _plan(plan), _output(output), _progress("pack " + ShownArg(plan.output)) {}

    // A write that fails inside the container's writer surfaces as its error
    // about the entry being written; it is the output that failed.
    std::vector<quenzil::writer::BlobPlacement> Write() {
        try {
            return WriteAll();
        } catch (const MZipArchiveError::MGeneric&) {
            if (_output.LastFailure().systemError != 0) throw WriteError(_output, _plan.output);
            throw;
        }
    }

private:
    std::vector<quenzil::writer::BlobPlacement> WriteAll() {
        if (!_output.CanSeek())
            throw InputError{"cannot write: a project file cannot be written to a pipe", _plan.output};
        MZipArchive archive(_plan.options.alternativeSignatures);
        if (!archive.Create(_output)) throw WriteError(_output, _plan.output);
        if (_plan.options.level != 0) WriteDescriptor(archive);

        std::vector<std::optional<uint64_t>> sizes;
        bool allKnown = true;
        for (const BlobArg& blob : _plan.blobs) {
            sizes.push_back(RegularFileSize(blob.file));
            allKnown = allKnown && sizes.back().has_value();
        }
        if (allKnown) {
            for (size_t i = 0; i < _plan.blobs.size(); ++i) {
                if (*sizes[i] > uint64_t(INT32_MAX))
                    throw InputError{"blob entry larger than 2^31-1 bytes: " + _plan.blobs[i].name};
                _placements.push_back({_plan.blobs[i].name, 0, int32_t(*sizes[i])});
            }
            WriteHeader(archive);
            WriteBlobs(archive, sizes);
        } else {
            WriteBlobs(archive, sizes);
            WriteHeader(archive);
        }
        if (!archive.Close()) throw WriteError(_output, _plan.output);
        CommitOutput(_output, _plan.output);
        _progress.Clear();
        return _placements;
    }

    // Entries carry the date of the file they come from, and non-ASCII names
    // the UTF-8 flag (names are given in UTF-8 here).
    void StampFrom(MZipArchive& archive, const InputFile& input) {
        archive.StampNewEntries(EntryDosDateTime(input.get(), _plan.epoch), true);
    }

    void WriteDescriptor(MZipArchive& archive) {
        StampFrom(archive, _plan.header);
        const std::string descriptor =
            quenzil::writer::DescriptorBytes(_plan.options.level, _plan.options.key);
        MZipFile entry = archive.OpenNewFile("blob_0000", eSAXCompressionDefault);
        archive.WriteFile(entry, descriptor.data(), uint32_t(descriptor.size()));
        if (archive.CloseNewFile(entry) != 0) throw WriteError(_output, _plan.output);
    }

    // Streams each blob; a size known beforehand must be met exactly.
    void WriteBlobs(MZipArchive& archive, const std::vector<std::optional<uint64_t>>& sizes) {
        const bool placed = !_placements.empty();
        for (size_t i = 0; i < _plan.blobs.size(); ++i) {
            const BlobArg& blob = _plan.blobs[i];
            const InputFile& file = _plan.blobFiles[i];
            StampFrom(archive, file);
            _progress.Update(_done, _plan.totalBytes, ShownArg(blob.name));
            quenzil::writer::BlobPlacement written;
            try {
                written = quenzil::writer::WriteBlobStream(
                    archive, blob.name, eSAXCompressionDefault, [&](char* buffer, size_t size) {
                        const size_t got = ReadSome(file, blob.file, buffer, size);
                        _done += got;
                        _progress.Update(_done, _plan.totalBytes, ShownArg(blob.name));
                        return got;
                    });
            } catch (const std::length_error& e) {
                throw InputError{e.what()};
            }
            if (sizes[i] && uint64_t(written.size) != *sizes[i])
                throw InputError{"changed its size while it was packed", blob.file};
            if (!placed) _placements.push_back(written);
        }
    }

    void WriteHeader(MZipArchive& archive) {
        // Names are matched as the container matches them, ASCII case ignored
        // (so no two --blob names differ only so); the value names the entry
        // as it is stored.
        PlaceholderStream placeholders([&](const std::string& name, bool inCData) {
            size_t index = 0;
            while (index < _plan.blobs.size() &&
                   !quenzil::zip::FoldedNamesEqual(_plan.blobs[index].name, name))
                ++index;
            if (index == _plan.blobs.size())
                throw InputError{"the header refers to blob '" + Shown(name) + "', which no --blob gives"};
            const std::string value = quenzil::writer::BlobValueText(_placements[index]);
            if (!inCData) return EscapeXmlText(value);
            // A CDATA section takes the name as written, up to its end mark.
            if (value.find("]]>") != std::string::npos)
                throw InputError{"blob '" + Shown(name) +
                                 "' is named inside a CDATA section, which its name would end"};
            return value;
        });
        StampFrom(archive, _plan.header);
        quenzil::writer::HeaderEntryWriter header(
            archive, _plan.options.headerLevel,
            quenzil::writer::HeaderKey(_plan.options.level, _plan.options.key));
        std::optional<HeaderCheck> check;
        if (_plan.check) check.emplace(_plan.headerPath);
        std::vector<char> block(kReadBlock);
        std::string text;
        try {
            for (;;) {
                _progress.Update(_done, _plan.totalBytes, quenzil::kHeaderEntryName);
                const size_t got = ReadSome(_plan.header, _plan.headerPath, block.data(), block.size());
                text.clear();
                if (got == 0) {
                    placeholders.Finish(&text);
                } else {
                    placeholders.Feed({block.data(), got}, &text);
                }
                if (check) check->Feed(text);
                header.Write(text);
                _done += got;
                if (got == 0) break;
            }
        } catch (...) {
            // The check runs behind the writing: a malformed part of the
            // document before the point of this failure is reported instead.
            if (check) check->ThrowEarlierFailure();
            throw;
        }
        if (check) check->Finish();
        if (!header.Finish()) throw WriteError(_output, _plan.output);
    }

    PackPlan& _plan;
    quenzil::platform::OutputFile& _output;
    ProgressLine _progress;
    uint64_t _done = 0;
    std::vector<quenzil::writer::BlobPlacement> _placements;
};

int Pack(const ParsedArgs& args) {
    PackPlan plan = MakePlan(args);
    // Written to a temporary file beside the target and renamed over it at
    // the end, so a failed pack leaves no half-written file and an existing
    // one untouched.
    quenzil::platform::OutputFile output = OpenOutputArg(plan.output == "-" ? "./-" : plan.output);
    const std::vector<quenzil::writer::BlobPlacement> placements = PackWriter(plan, output).Write();

    if (!args.Has("quiet"))
        for (const quenzil::writer::BlobPlacement& placement : placements)
            Print("%s\n", ShownArg(quenzil::writer::BlobValueText(placement)).c_str());
    return kExitOk;
}

}  // namespace

const Command& PackCommand() {
    static const Command command{
        "pack",
        "pack OUT --header FILE [...]    write a project file",
        "usage: quenzil pack OUT --header FILE [--level 0|1|2] [--key K]\n"
        "                    [--alt-signatures] [--blob NAME=FILE ...] [--quiet]\n"
        "                    [--no-check]\n"
        "\n"
        "Writes the project file OUT: the document FILE as \"header.xml\", the\n"
        "encryption descriptor \"blob_0000\" for levels 1 and 2, and one blob entry\n"
        "per --blob. OUT is replaced only once it has been written completely.\n"
        "\n"
        "Options:\n"
        "  --header FILE      the XML document to store (required)\n"
        "  --level 0|1|2      encryption level: 0 plain (default), 1 enciphered with\n"
        "                     --key, 2 enciphered with the fixed key\n"
        "  --key K            the 32-bit key of level 1, decimal or 0x-hexadecimal\n"
        "  --alt-signatures   write every zip record with the alternative \"KR\" signature\n"
        "  --blob NAME=FILE   store the bytes of FILE as the blob entry NAME (deflated,\n"
        "                     the whole file as one value at offset 0); repeatable.\n"
        "                     NAME may not hold white space, is compared without regard\n"
        "                     to ASCII case, and may not be \"header.xml\" or \"blob_0000\",\n"
        "                     absolute, hold a drive letter, a backslash, a \"..\"\n"
        "                     component or control characters.\n"
        "  --quiet            print nothing on success\n"
        "  --no-check         store the document without first checking that it is\n"
        "                     well-formed XML with the root element <kor:ProjectFile>\n"
        "                     (by default a failed check names FILE:LINE:COLUMN and\n"
        "                     nothing is written)\n"
        "\n"
        "Blob references: every \"{{blob:NAME}}\" in the document is replaced by the\n"
        "blob value text \"offset size NAME\" of that blob, so an element can refer to\n"
        "it, e.g. <Image>{{blob:logo}}</Image>. NAME is matched without regard to\n"
        "ASCII case; the value names the entry as --blob gave it. A placeholder\n"
        "naming no --blob is an error; \"{{blob:\" without \"}}\" within 4096 bytes is\n"
        "text. After writing, the value text of each blob is printed on stdout, one\n"
        "line per --blob, in command-line order:\n"
        "  0 5120 logo\n"
        "\n"
        "Each entry is dated with its input file's modification time (UTC), or with\n"
        "SOURCE_DATE_EPOCH (seconds since 1970) when that is set, never before 1980.\n",
        {{"header", true, false},
         {"level", true, false},
         {"key", true, false},
         {"alt-signatures", false, false},
         {"blob", true, true},
         {"quiet", false, false},
         {"no-check", false, false}},
        Pack};
    return command;
}

}  // namespace quenzil::cli
