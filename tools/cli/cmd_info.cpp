// quenzil info: what a project file holds, from the container to the document.
#include "quenzil/reader/blob_value.h"
#include "quenzil/archive/zip/zip_name_fold.h"
#include "quenzil/exports/version_extractor.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/platform/diagnostics.h"
#include "quenzil/reader/header_stream.h"
#include "quenzil/reader/sax_reader.h"
#include "tools/cli/commands.h"
#include "tools/cli/container_listing.h"
#include "tools/cli/entry_lookup.h"
#include "tools/cli/error_report.h"
#include "tools/cli/json_report.h"
#include "tools/cli/progress.h"
#include "tools/cli/text.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace quenzil::cli {
namespace {

const EntryListing* FindEntry(const ContainerListing& listing, std::string_view name) {
    for (const EntryListing& entry : listing.entries)
        if (quenzil::zip::FoldedNamesEqual(entry.name, name)) return &entry;
    return nullptr;
}

// A reader that reports its progress through "header.xml".
class ProgressReader : public MSAXReader {
public:
    ProgressReader(ProgressLine& progress, uint64_t documentSize)
        : _progress(progress), _size(documentSize) {}

protected:
    void _OnReadBlock() override {
        _done += quenzil::kHeaderChunkSize;
        _progress.Update(_done, _size);
    }

private:
    ProgressLine& _progress;
    uint64_t _size;
    uint64_t _done = 0;
};

// Root handler that takes every element and counts what it sees. The version
// comes from the installer's own extractor, so it is exactly what FileVersion
// answers.
class CountingHandler : public ISAXPersist {
public:
    explicit CountingHandler(const ContainerListing& listing) : _names(listing.entries), _pending(kBatch) {}

    bool HandleTag(const std::u16string& name, MSAXReader* reader) override {
        ++elements;
        // Text and blob value are members: their buffers serve every element.
        reader->ReadValue(_text);
        if (ParseBlobValue(_text, _blob) == ESAXBlobValueParse::eValid) {
            // Names are looked up a batch at a time, their memory fetched together.
            Pending& pending = _pending[_count];
            pending.name =
                quenzil::platform::WideToMultiByte(quenzil::platform::kCodePageAnsi, _blob.entryName);
            pending.hash = _names.Hash(pending.name);
            _names.PrefetchSlot(pending.hash);
            if (++_count == kBatch) CountPending();
        }
        version.HandleTag(name, reader);
        return true;
    }

    // Counts the values still waiting; call once the parse is over.
    void Finish() { CountPending(); }
    // "id" elements do not reach HandleTag; the reader reports them here.
    void SetId(uint32_t) override {
        ++elements;
        ++ids;
    }

    uint64_t elements = 0;  // "id" elements included
    uint64_t ids = 0;
    uint64_t blobValues = 0;
    ILBVersionExtractor version;

private:
    static constexpr size_t kBatch = 32;
    struct Pending {
        std::string name;
        uint64_t hash = 0;
    };

    void CountPending() {
        for (size_t i = 0; i < _count; ++i) _names.PrefetchRecord(_pending[i].hash);
        for (size_t i = 0; i < _count; ++i)
            if (_names.Find(_pending[i].name, _pending[i].hash)) ++blobValues;
        _count = 0;
    }

    EntryLookup _names;
    std::u16string _text;
    MSAXBlobValue _blob;
    std::vector<Pending> _pending;
    size_t _count = 0;  // values in _pending
};

// One "Name:value" line of the timing report.
struct TimingLine {
    std::string name;
    double milliseconds;
};

std::vector<TimingLine> SplitTimingReport(const std::string& report) {
    std::vector<TimingLine> lines;
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            lines.push_back({line.substr(0, colon), std::strtod(line.c_str() + colon + 1, nullptr)});
        start = end + 1;
    }
    return lines;
}

struct InfoReport {
    std::string file;
    ContainerListing listing;
    int32_t encryptionLevel = -1;
    std::string encryptionName;
    const CountingHandler* counts = nullptr;
    std::string timing;  // the reader's report, as written to the debugger output
    bool showTiming = false;
};

// The level with what it means next to the name the library reports: the
// library names level 2 "Invalid", though the reader reads it with its fixed key.
std::string EncryptionText(const InfoReport& r) {
    if (r.encryptionLevel == 2) return "2 (fixed key), library name: " + r.encryptionName;
    return std::to_string(r.encryptionLevel) + " (" + r.encryptionName + ")";
}

std::string VersionText(const ILBVersionExtractor& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.fixed) + "." +
           std::to_string(v.build);
}

// The file and the container's entries: what is known once the directory is read.
void PrintContainerText(const InfoReport& r) {
    Print("file: %s\n", ShownArg(r.file).c_str());
    const size_t count = r.listing.entries.size();
    Print("container: %zu %s, end record %s\n", count, count == 1 ? "entry" : "entries",
          SignatureName(r.listing.endAlternative));
    Print("  %-8s %10s %10s %-5s %s\n", "method", "packed", "size", "sig", "name");
    for (const EntryListing& e : r.listing.entries) {
        std::string signature = SignatureName(e.centralAlternative);
        if (e.localAlternative != e.centralAlternative)
            signature += std::string("/") + SignatureName(e.localAlternative);
        Print("  %-8s %10u %10u %-5s %s\n", MethodName(e.method).c_str(), e.compressedSize, e.size,
              signature.c_str(), ShownArg(e.name).c_str());
    }
}

void PrintDocumentText(const InfoReport& r) {
    Print("encryption: %s\n", EncryptionText(r).c_str());
    Print("elements: %llu\n", static_cast<unsigned long long>(r.counts->elements));
    Print("ids: %llu\n", static_cast<unsigned long long>(r.counts->ids));
    Print("blob values: %llu\n", static_cast<unsigned long long>(r.counts->blobValues));
    Print("version: %s\n", VersionText(r.counts->version).c_str());
    if (!r.showTiming) return;
    Print("timing (ms):\n");
    for (const TimingLine& line : SplitTimingReport(r.timing))
        Print("  %-14s %f\n", (line.name + ":").c_str(), line.milliseconds);
}

// The container's members; written after a failure too, when the directory was read.
void WriteContainerJson(JsonWriter& json, const InfoReport& r) {
    json.String("endRecordSignature", SignatureName(r.listing.endAlternative));
    json.BeginArray("entries");
    for (const EntryListing& e : r.listing.entries) {
        json.BeginObject();
        json.String("name", Utf8(WidenArg(e.name)));
        json.String("method", MethodName(e.method));
        json.Integer("compressedSize", e.compressedSize);
        json.Integer("size", e.size);
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08x", e.crc);
        json.String("crc32", crc);
        json.String("centralSignature", SignatureName(e.centralAlternative));
        json.String("localSignature", SignatureName(e.localAlternative));
        json.End();
    }
    json.End();
}

void WriteDocumentJson(JsonWriter& json, const InfoReport& r) {
    json.BeginObject("encryption");
    json.Integer("level", r.encryptionLevel);
    json.String("name", r.encryptionName);
    if (r.encryptionLevel == 2) json.String("key", "fixed");
    json.End();
    json.Integer("elements", int64_t(r.counts->elements));
    json.Integer("ids", int64_t(r.counts->ids));
    json.Integer("blobValues", int64_t(r.counts->blobValues));
    json.BeginObject("version");
    json.Integer("major", r.counts->version.major);
    json.Integer("minor", r.counts->version.minor);
    json.Integer("fixed", r.counts->version.fixed);
    json.Integer("build", r.counts->version.build);
    json.String("text", VersionText(r.counts->version));
    json.End();
    if (r.showTiming) {
        json.BeginObject("timingMs");
        for (const TimingLine& line : SplitTimingReport(r.timing)) {
            std::string key = line.name;
            if (!key.empty() && key[0] >= 'A' && key[0] <= 'Z') key[0] = char(key[0] - 'A' + 'a');
            json.Number(key, line.milliseconds);
        }
        json.End();
    }
}

// Reads the container's directory into the report; throws InputError for a
// directory that breaks off, once the entries before the break are there.
void ListInto(InfoReport& report) {
    report.listing = ListContainer(PathArg(report.file));
    if (!report.listing.damage.empty()) throw InputError{report.listing.damage};
}

// Reads the document into the report. Throws what the library throws.
void Collect(InfoReport& report, CountingHandler& counts);

int Info(const ParsedArgs& args) {
    RequirePositional(args, 1, 1);
    InfoReport report;
    report.file = args.positional[0];
    report.showTiming = args.Has("timing");
    std::optional<CountingHandler> counts;
    if (!args.Has("json")) {
        return RunReported("info", report.file, [&] {
            try {
                ListInto(report);
            } catch (const InputError&) {
                PrintContainerText(report);  // what could be read, before the error
                throw;
            }
            Collect(report, counts.emplace(report.listing));
            PrintContainerText(report);
            PrintDocumentText(report);
            return kExitOk;
        });
    }
    const std::optional<ErrorDescription> failure = TryFile(report.file, [&] {
        ListInto(report);
        Collect(report, counts.emplace(report.listing));
    });
    JsonWriter json;
    BeginFileObject(json, report.file, failure ? &failure->error : nullptr);
    if (!failure || !report.listing.damage.empty()) WriteContainerJson(json, report);
    if (!failure) WriteDocumentJson(json, report);
    json.End();
    PrintText(json.Text());
    return failure ? failure->exitStatus : kExitOk;
}

void Collect(InfoReport& report, CountingHandler& counts) {
    const std::u16string path = PathArg(report.file);
    const EntryListing* document = FindEntry(report.listing, quenzil::kHeaderEntryName);
    ProgressLine progress("info " + ShownArg(report.file));
    ProgressReader reader(progress, document != nullptr ? document->size : 0);
    // Ids are only counted, never looked up.
    reader.SetKeepIds(false);

    // The reader's one diagnostic, its timing report, goes to the debugger
    // output channel: catch it there for the report.
    std::u16string timing;
    struct SinkGuard {
        ~SinkGuard() { quenzil::platform::SetDebugOutputSink({}); }
    } guard;
    quenzil::platform::SetDebugOutputSink([&timing](std::u16string_view text) { timing += text; });
    reader.Parse(path, &counts);
    counts.Finish();
    progress.Clear();

    report.timing = Utf8(timing);
    report.encryptionLevel = reader.GetFileInfoEncryption();
    std::u16string name;
    reader.GetFileInfoEncryption(name);
    report.encryptionName = Utf8(name);
    report.counts = &counts;
}

}  // namespace

const Command& InfoCommand() {
    static const Command command{
        "info",
        "info FILE [--json] [--timing]   describe a project file",
        "usage: quenzil info FILE [--json] [--timing]\n"
        "\n"
        "Reads the project file FILE through the reader and reports:\n"
        "  - the container's entries in directory order: method, compressed and\n"
        "    uncompressed size, and the signature form of their records (\"PK\", or\n"
        "    the alternative \"KR\"; \"KR/PK\" when central and local header differ);\n"
        "  - the encryption level and its display name (level 2, read with the\n"
        "    fixed key, is shown as \"2 (fixed key)\" next to the library's name);\n"
        "  - the number of elements (\"id\" elements included), of \"id\" elements,\n"
        "    and of blob values (element texts \"offset size name\" that name an\n"
        "    entry of the container);\n"
        "  - the version (\"Major\", \"Minor\", \"Fixed\", \"Build\" under \"Version\");\n"
        "  - with --timing, the reader's timing report, in milliseconds.\n"
        "Names from the file are shown with control characters escaped (\\n, \\xHH).\n"
        "\n"
        "Options:\n"
        "  --json     print the same as one JSON object, with \"file\", \"status\"\n"
        "             and \"error\"; after a failure only these (and the entries,\n"
        "             when the directory was read)\n"
        "  --timing   add the reader's timing report (left out by default, so that\n"
        "             the output of one file is always the same)\n",
        {{"json", false, false}, {"timing", false, false}},
        Info};
    return command;
}

}  // namespace quenzil::cli
