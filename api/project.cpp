/*
 * Implements Project by opening the file anew for each operation. The constructor reads the entry
 * list and encryption level and rejects a file without the header entry; every later reader builds
 * its own archive, decryptor or parser from the stored UTF-16 path. Failures from the layers below
 * are converted by RethrowAsError inside catch blocks, which names the header entry where the
 * document is concerned.
 */
#include "quenzil/api/project.h"

#include "quenzil/api/container_entries.h"
#include "quenzil/api/entry_handle.h"
#include "quenzil/api/event_callback.h"
#include "quenzil/api/error_translation.h"
#include "quenzil/api/event_queue.h"
#include "quenzil/api/tree_data.h"
#include "quenzil/api/utf8_text.h"
#include "quenzil/archive/zip/zip_archive.h"
#include "quenzil/archive/zip/zip_name_fold.h"
#include "quenzil/crypt/decryptor_factory.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/exports/version_extractor.h"
#include "quenzil/reader/header_stream.h"
#include "quenzil/reader/sax_reader.h"

#include <memory>

namespace quenzil {

namespace {}  // namespace

FileVersion file_version(const std::filesystem::path& path) {
    try {
        MSAXReader reader;
        reader.SetKeepIds(false);
        ILBVersionExtractor extractor;
        reader.Parse(path.u16string(), &extractor);
        return {extractor.major, extractor.minor, extractor.fixed, extractor.build};
    } catch (...) {
        api::RethrowAsError();
    }
}

Project::Project(const std::string& utf8Path) : Project(std::filesystem::path(api::Utf16(utf8Path))) {}
// A null pointer is treated as an empty path instead of being used to build a std::string.
Project::Project(const char* utf8Path) : Project(std::string(utf8Path != nullptr ? utf8Path : "")) {}

Project::Project(const std::filesystem::path& path) : _path(path), _widePath(path.u16string()) {
    // ListEntries runs outside the try, so what it throws does not pass through RethrowAsError
    // here.
    _entries = api::ListEntries(_widePath);
    try {
        MZipArchive archive(false);
        if (!archive.Open(_widePath)) throw MSAXError::MFileOpenRead(_widePath);
        _level = LoadDecryptor(archive)->GetEncryptionLevel();
    } catch (...) {
        api::RethrowAsError();
    }
    // This check runs after the archive has opened and its decryptor has loaded, so an unreadable
    // file or an unknown level fails with those errors first.
    if (find_entry(kHeaderEntryName) == nullptr) {
        try {
            // Throwing and catching at once lets RethrowAsError translate the error and attach the
            // entry name.
            throw MSAXError::MNotAKorProjectFile();
        } catch (...) {
            api::RethrowAsError(kHeaderEntryName);
        }
    }
}

const EntryInfo* Project::find_entry(std::string_view name) const {
    for (const EntryInfo& entry : _entries) {
        if (entry.name == name) return &entry;
    }
    // The exact pass runs first, so an exact match beats an earlier entry that matches only after
    // folding. With entries "A.XML" then "a.xml", the name "a.xml" finds the second.
    for (const EntryInfo& entry : _entries) {
        if (quenzil::zip::FoldedNamesEqual(entry.name, name)) return &entry;
    }
    return nullptr;
}

std::string Project::read(const std::string& entry) const { return open(entry).read_all(); }

EntryStream Project::open(const std::string& entry) const {
    return EntryStream(std::make_unique<api::EntryHandle>(_widePath, entry));
}

std::string Project::document() const {
    try {
        MZipArchive archive(false);
        if (!archive.Open(_widePath)) throw MSAXError::MFileOpenRead(_widePath);
        const std::unique_ptr<ISAXDecryptor> decryptor = LoadDecryptor(archive);
        MHeaderStream header;
        header.Open(archive, *decryptor);
        std::string out;
        char chunk[kHeaderChunkSize];
        uint32_t count = 0;
        do {
            count = header.ReadChunk(chunk);
            out.append(chunk, count);
        } while (count == kHeaderChunkSize);
        return out;
    } catch (...) {
        api::RethrowAsError(kHeaderEntryName);
    }
}

EventStream Project::events() const { return EventStream(std::make_unique<api::EventQueue>(_widePath)); }

void Project::for_each_event(const std::function<void(const Event&)>& callback) const {
    api::EventCallbackSink sink(callback);
    api::DocumentParser parser(_widePath, sink);
    // Each Step makes the parser call the sink for the events it parses, so the loop body has
    // nothing to do.
    while (parser.Step()) {
    }
}

Tree Project::tree() const {
    api::TreeBuilder builder;
    api::DocumentParser parser(_widePath, builder);
    while (parser.Step()) {
    }
    return Tree(builder.Finish());
}

EntryStream Project::open_blob(const BlobRef& blob) const {
    auto handle = std::make_unique<api::EntryHandle>(_widePath, blob.entry);
    handle->SetWindow(blob.offset, blob.size);
    return EntryStream(std::move(handle));
}

std::string Project::read_blob(const BlobRef& blob) const { return open_blob(blob).read_all(); }

std::string Project::read_blob(std::string_view valueText) const {
    const std::optional<BlobRef> blob = parse_blob_value(valueText);
    // Text that does not parse as a blob value throws quenzil::MalformedBlobValue, quoting the
    // text.
    if (!blob)
        api::ThrowError("quenzil::MalformedBlobValue",
                        "not a blob value: \"" + std::string(valueText) + "\"");
    return read_blob(*blob);
}

}  // namespace quenzil
