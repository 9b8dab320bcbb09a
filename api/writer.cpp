/*
 * Writes a project file through one WriterState that all calls share. The constructor opens a
 * seekable output and a zip container and, for levels 1 and 2, writes the descriptor entry first.
 * add_blob then writes blob entries and rejects names already held in folded form. write_document
 * begins the enciphered header entry on its first call and appends to it. finish closes that entry
 * and the container, then commits the output. Blobs must come before the document, and nothing is
 * written after finish.
 */
#include "quenzil/api/writer.h"

#include "quenzil/api/error_translation.h"
#include "quenzil/api/utf8_text.h"
#include "quenzil/archive/zip/zip_archive.h"
#include "quenzil/archive/zip/zip_name_fold.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/platform/output_file.h"
#include "quenzil/reader/header_stream.h"
#include "quenzil/writer/blob_entries.h"
#include "quenzil/writer/entry_name_rules.h"
#include "quenzil/writer/header_entry_writer.h"
#include "quenzil/writer/project_writer.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace quenzil {

namespace api {

// Everything the Writer's calls share: _header stays empty until the document is begun, and
// _finished ends all further writing.
class WriterState {
public:
    WriterState(const std::u16string& path, const Writer::Options& options)
        : _path(path), _options(options), _archive(options.alternative_signatures) {}

    std::u16string _path;
    Writer::Options _options;
    quenzil::platform::OutputFile _output;
    MZipArchive _archive;
    std::optional<quenzil::writer::HeaderEntryWriter> _header;
    bool _headerDone = false;
    bool _finished = false;
    std::set<std::string> _names;  // folded as the container compares names
};

namespace {

// MFileOpenWrite is thrown and caught here so that RethrowAsError, called inside the handler,
// turns the exception being handled into this layer's error.
[[noreturn]] void ThrowWriteError(const std::u16string& path) {
    try {
        throw MSAXError::MFileOpenWrite(path);
    } catch (...) {
        RethrowAsError();
    }
}

}  // namespace
}  // namespace api

Writer::Writer(const std::filesystem::path& path) : Writer(path, Options()) {}

Writer::Writer(const std::string& utf8Path, const Options& options)
    : Writer(std::filesystem::path(api::Utf16(utf8Path)), options) {}

Writer::Writer(const std::string& utf8Path) : Writer(utf8Path, Options()) {}

// A null path becomes the empty string rather than being read.
Writer::Writer(const char* utf8Path, const Options& options)
    : Writer(std::string(utf8Path != nullptr ? utf8Path : ""), options) {}

Writer::Writer(const char* utf8Path) : Writer(utf8Path, Options()) {}

Writer::Writer(const std::filesystem::path& path, const Options& options)
    : _state(std::make_unique<api::WriterState>(path.u16string(), options)) {
    if (options.level < 0 || options.level > 2)
        api::ThrowError("quenzil::InvalidArgument", "the encryption level must be 0, 1 or 2");
    api::WriterState& state = *_state;
    // The output must be seekable as well as open; each of the three failures is reported as the
    // file not opening for writing.
    state._output = quenzil::platform::OutputFile::Open(state._path);
    if (!state._output.IsOpen() || !state._output.CanSeek() || !state._archive.Create(state._output))
        api::ThrowWriteError(state._path);
    // The descriptor becomes the container's first entry; any error while writing it, including a
    // failed close, is rethrown tagged with its entry name.
    if (options.level != 0) {
        try {
            const std::string descriptor = quenzil::writer::DescriptorBytes(options.level, options.key);
            MZipFile entry = state._archive.OpenNewFile("blob_0000", eSAXCompressionDefault);
            state._archive.WriteFile(entry, descriptor.data(), static_cast<uint32_t>(descriptor.size()));
            if (state._archive.CloseNewFile(entry) != 0) api::ThrowWriteError(state._path);
        } catch (...) {
            api::RethrowAsError("blob_0000");
        }
    }
}

Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;
Writer::~Writer() = default;

BlobRef Writer::add_blob(const std::string& name, std::string_view bytes) {
    api::WriterState& state = *_state;
    if (state._finished || state._header)
        api::ThrowError("quenzil::InvalidArgument", "blobs are written before the document", name);
    // Entries are looked up without regard to ASCII case: a name equal to an
    // earlier one that way could never be read back.
    std::string reason = quenzil::writer::UnusableBlobNameReason(name);
    const std::string folded = quenzil::zip::FoldedName(name);
    // The duplicate check runs only when the name passed the other rules, so one reason is
    // reported; folding makes "A.bin" clash with an earlier "a.bin".
    if (reason.empty() && state._names.count(folded) != 0) reason = "was given before";
    if (!reason.empty()) api::ThrowError("quenzil::InvalidArgument", "the blob name " + reason, name);
    try {
        std::size_t done = 0;
        const quenzil::writer::BlobPlacement placement = quenzil::writer::WriteBlobStream(
            state._archive, name, eSAXCompressionDefault, [&](char* buffer, std::size_t size) {
                const std::size_t piece = std::min(size, bytes.size() - done);
                std::copy_n(bytes.data() + done, piece, buffer);
                done += piece;
                return piece;
            });
        // The name is recorded only after the entry is written, so a failed blob does not reserve
        // it.
        state._names.insert(folded);
        return BlobRef{static_cast<uint32_t>(placement.offset), static_cast<uint32_t>(placement.size), name};
    } catch (...) {
        api::RethrowAsError(name);
    }
}

void Writer::write_document(std::string_view bytes) {
    api::WriterState& state = *_state;
    if (state._finished || state._headerDone)
        api::ThrowError("quenzil::InvalidArgument", "the document is complete", kHeaderEntryName);
    try {
        // The header writer is made on the first call, which also closes add_blob; later calls
        // append to it.
        if (!state._header) {
            state._header.emplace(state._archive, eSAXCompressionDefault,
                                  quenzil::writer::HeaderKey(state._options.level, state._options.key));
        }
        state._header->Write(bytes);
    } catch (...) {
        api::RethrowAsError(kHeaderEntryName);
    }
}

void Writer::finish() {
    api::WriterState& state = *_state;
    if (state._finished) return;
    // With no document written, an empty call still creates the header entry, so a finished file
    // holds one.
    if (!state._header) write_document({});
    try {
        if (!state._header->Finish()) api::ThrowWriteError(state._path);
    } catch (...) {
        api::RethrowAsError(kHeaderEntryName);
    }
    // Both flags are set before the container closes, so later calls are refused or return at once
    // even when closing fails.
    state._headerDone = true;
    state._finished = true;
    if (!state._archive.Close() || !state._output.Commit()) api::ThrowWriteError(state._path);
}

std::string blob_value_text(const BlobRef& blob) {
    // Example: offset 0, size 12 and entry "a.bin" give "0 12 a.bin".
    return std::to_string(blob.offset) + " " + std::to_string(blob.size) + " " + blob.entry;
}

}  // namespace quenzil
