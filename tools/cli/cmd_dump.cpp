// quenzil dump: the document of a project file as a stream of elements, for
// converters in other languages that link nothing.
#include "quenzil/reader/blob_value.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/reader/sax_reader.h"
#include "quenzil/xml/number_text.h"
#include "tools/cli/commands.h"
#include "tools/cli/container_listing.h"
#include "tools/cli/entry_lookup.h"
#include "tools/cli/error_report.h"
#include "tools/cli/json_report.h"
#include "tools/cli/text.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenzil::cli {
namespace {

// One element as dump reports it.
struct ElementRecord {
    size_t depth = 0;  // 0: the root element
    std::string name;
    const std::vector<std::pair<std::string, std::string>>* attributes = nullptr;
    std::string text;  // the text of an element without child elements; empty for the others
    bool isId = false;
    std::optional<uint32_t> id;  // "id" elements whose text holds a number: the id the reader takes
    std::optional<MSAXBlobValue> blob;
    std::string blobEntry;  // the blob's entry name, UTF-8
    bool entryFound = false;
    bool inside = false;  // the blob's bytes lie inside the entry
};

// The reader with a look at every element: its depth, text and attributes,
// which handlers do not get. One record per element is handed to emit as the
// reader takes the element (at its first child or its end), in document order.
// Ids are not kept and no blob is read, so memory stays flat however long the
// document is.
template <typename Emit>
class DumpReader : public MSAXReader {
public:
    DumpReader(const EntryLookup& entries, Emit emit) : _entries(entries), _emit(std::move(emit)) {
        SetKeepIds(false);
    }

protected:
    bool _HandleTag(const std::u16string& name) override {
        const bool enter = MSAXReader::_HandleTag(name);
        ElementRecord record;
        record.depth = _tagStack.size() - 1;
        record.name = Utf8(name);
        record.attributes = _open.empty() ? nullptr : &_open.back();
        record.text = Utf8(_text);
        record.isId = name == u"id";
        uint32_t id = 0;
        if (record.isId && quenzil::xml::ReadUInt32(_text, &id)) record.id = id;
        MSAXBlobValue blob;
        if (!record.isId && ParseBlobValue(_text, blob) == ESAXBlobValueParse::eValid) {
            record.blobEntry = Utf8(blob.entryName);
            const std::optional<EntryLookup::Found> entry = _entries.Find(
                quenzil::platform::WideToMultiByte(quenzil::platform::kCodePageAnsi, blob.entryName));
            record.entryFound = entry.has_value();
            record.inside = entry && int64_t(blob.offset) + blob.size <= int64_t(entry->size);
            record.blob = std::move(blob);
        }
        _emit(record);
        return enter;
    }

    void _HandleAttributes(const char16_t* const* attributes) override {
        std::vector<std::pair<std::string, std::string>>& list = _open.emplace_back();
        for (size_t i = 0; attributes != nullptr && attributes[i] != nullptr; i += 2)
            list.emplace_back(Utf8(attributes[i]), Utf8(attributes[i + 1]));
    }

    void _HandleEndTag(const std::u16string& name) override {
        MSAXReader::_HandleEndTag(name);
        if (!_open.empty()) _open.pop_back();
    }

private:
    const EntryLookup& _entries;
    Emit _emit;
    // The attributes of the open elements, outermost first.
    std::vector<std::vector<std::pair<std::string, std::string>>> _open;
};

// Takes every element; the reader does the reporting.
class TakeEverything : public ISAXPersist {
public:
    bool HandleTag(const std::u16string&, MSAXReader*) override { return true; }
};

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

void PrintTextRecord(const ElementRecord& r) {
    std::string line = std::to_string(r.depth) + " " + std::string(2 * r.depth, ' ') + Shown(r.name);
    if (r.attributes != nullptr)
        for (const auto& [name, value] : *r.attributes)
            line += " " + Shown(name) + "=\"" + Shown(value) + "\"";
    if (!IsBlank(r.text)) line += ": \"" + Shown(r.text) + "\"";
    if (r.blob) {
        line += " -> blob " + std::to_string(r.blob->size) + " bytes at " + std::to_string(r.blob->offset) +
                " of entry \"" + Shown(r.blobEntry) + "\"";
        line += !r.entryFound ? " (no such entry)" : r.inside ? "" : " (outside the entry)";
    }
    Print("%s\n", line.c_str());
}

// One element as a JSON object on one line.
std::string JsonRecord(const ElementRecord& r) {
    std::string out = "{\"depth\": " + std::to_string(r.depth) + ", \"name\": " + JsonWriter::Quote(r.name);
    out += ", \"attributes\": {";
    if (r.attributes != nullptr) {
        bool first = true;
        for (const auto& [name, value] : *r.attributes) {
            out += (first ? "" : ", ") + JsonWriter::Quote(name) + ": " + JsonWriter::Quote(value);
            first = false;
        }
    }
    out += "}, \"text\": " + JsonWriter::Quote(r.text);
    out += ", \"id\": " + (r.id ? std::to_string(*r.id) : std::string("null"));
    out += ", \"blob\": ";
    if (r.blob) {
        out += "{\"entry\": " + JsonWriter::Quote(r.blobEntry) +
               ", \"offset\": " + std::to_string(r.blob->offset) +
               ", \"size\": " + std::to_string(r.blob->size) +
               ", \"entryFound\": " + (r.entryFound ? "true" : "false") +
               ", \"inside\": " + (r.inside ? "true" : "false") + "}";
    } else {
        out += "null";
    }
    return out + "}";
}

template <typename Emit>
void DumpDocument(const std::string& file, Emit emit) {
    const std::u16string path = PathArg(file);
    const ContainerListing listing = ListContainer(path);
    const EntryLookup entries(listing.entries);
    DumpReader<Emit> reader(entries, std::move(emit));
    TakeEverything root;
    reader.Parse(path, &root);
    // The document read, but the blob values were checked against part of
    // the container only.
    if (!listing.damage.empty()) throw InputError{listing.damage};
}

int DumpJson(const std::string& file) {
    Print("{\n  \"file\": %s,\n  \"elements\": [", JsonWriter::Quote(JsonFileName(file)).c_str());
    size_t count = 0;
    const std::optional<ErrorDescription> failure = TryFile(file, [&] {
        DumpDocument(file, [&count](const ElementRecord& record) {
            Print("%s\n    %s", count++ == 0 ? "" : ",", JsonRecord(record).c_str());
        });
    });
    PrintText(count == 0 ? "],\n" : "\n  ],\n");
    // The outcome closes the object: known only once the whole document is
    // read. It is written as an object of its own whose opening brace is
    // dropped, so its members continue the object opened above.
    JsonWriter outcome;
    outcome.BeginObject();
    WriteOutcome(outcome, failure ? &failure->error : nullptr);
    outcome.End();
    std::string text = outcome.Text();
    PrintText(std::string_view(text).substr(text.find('\n') + 1));
    return failure ? failure->exitStatus : kExitOk;
}

int Dump(const ParsedArgs& args) {
    RequirePositional(args, 1, 1);
    const std::string& file = args.positional[0];
    if (args.Has("json")) return DumpJson(file);
    return RunReported("dump", file, [&] {
        DumpDocument(file, PrintTextRecord);
        return kExitOk;
    });
}

}  // namespace

const Command& DumpCommand() {
    static const Command command{"dump",
                                 "dump FILE [--json]              print the document as a stream of elements",
                                 "usage: quenzil dump FILE [--json]\n"
                                 "\n"
                                 "Reads the document of the project file FILE (deciphered) and prints one\n"
                                 "line per element, in document order: its depth (0 for the root element),\n"
                                 "its name indented by depth, its attributes, and its text when that is not\n"
                                 "only white space (only elements without child elements have text, as\n"
                                 "the reader gives it). \"id\" elements are elements like the others.\n"
                                 "A text that reads as a blob value (\"offset size name\") is followed by\n"
                                 "the blob it names, and whether the container has that entry and the\n"
                                 "bytes lie inside it. The document is streamed: memory stays the same\n"
                                 "however long it is. Names and texts are shown with control characters\n"
                                 "escaped.\n"
                                 "\n"
                                 "Options:\n"
                                 "  --json   print one JSON object: \"file\", \"elements\" (one object per\n"
                                 "           element: depth, name, attributes, text, id, blob), then\n"
                                 "           \"status\" and \"error\" (see docs/json.md)\n",
                                 {{"json", false, false}},
                                 Dump};
    return command;
}

}  // namespace quenzil::cli
