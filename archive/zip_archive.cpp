/*
 * MZipArchive holds at most one minizip-style handle at a time: a reader from Open or a writer
 * from Create, and either call fails while a handle is held. Reading goes _LocateFile, OpenFile,
 * then ReadFile, SeekFile or IsEndOfFile, then CloseFile; writing goes OpenNewFile, WriteFile,
 * CloseNewFile. An MZipFile carries the handle it was opened on, and each per-file call compares
 * that handle with the reader or writer held now, giving a parameter error when they differ.
 * Failures to find, create, read or write an entry throw MZipArchiveError carrying the widened
 * entry name.
 */
#include "quenzil/archive/zip_archive.h"

#include "quenzil/archive/zip_name_index.h"
#include "quenzil/archive/zip_output_functions.h"
#include "quenzil/archive/zip_records.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/platform/code_page.h"

#include <memory>

namespace {

// Entry names in error reports are widened with the ANSI code page.
std::u16string WideName(const std::string& name) {
    return platform::MultiByteToWide(platform::kCodePageAnsi, name);
}

// Entries a search visits one by one before it indexes the directory.
constexpr int kShortWalk = 8;

}  // namespace

// alternativeSignatures is only stored here and passed on to zipClose and zipOpenNewFileInZip; no
// handle is opened until Open or Create.
MZipArchive::MZipArchive(bool alternativeSignatures)
    : alternativeSignatures_(alternativeSignatures) {}

// Closes whichever handle remains; the result is discarded.
MZipArchive::~MZipArchive() { Close(); }

bool MZipArchive::Open(const std::u16string& path) {
    // A second Open or Create fails rather than replacing the held handle.
    if (reader_ != nullptr || writer_ != nullptr) return false;
    reader_ = unzOpen(path);
    return reader_ != nullptr;
}

bool MZipArchive::Create(const std::u16string& path) {
    if (reader_ != nullptr || writer_ != nullptr) return false;
    writer_ = zipCreate(path);
    return writer_ != nullptr;
}

bool MZipArchive::Create(platform::OutputFile& output) {
    if (reader_ != nullptr || writer_ != nullptr) return false;
    zlib_filefunc_def functions;
    fill_output_filefunc(&functions, &output);
    // All I/O goes through the functions filled from output, so the path is empty.
    writer_ = zipCreate2(u"", &functions);
    return writer_ != nullptr;
}

bool MZipArchive::Close() {
    if (writer_ != nullptr) {
        // The writer is closed with an empty archive comment.
        const int result = zipClose(writer_, "", alternativeSignatures_);
        writer_ = nullptr;
        return result == ZIP_OK;
    }
    if (reader_ != nullptr) {
        // The name index describes this reader's directory, so it is dropped with the reader and
        // rebuilt after the next Open.
        index_.reset();
        const int result = unzClose(reader_);
        reader_ = nullptr;
        return result == UNZ_OK;
    }
    // Neither handle held: false.
    return false;
}

bool MZipArchive::_LocateFile(const std::string& name) {
    if (reader_ == nullptr) return false;
    unz_file_pos start{};
    // The starting entry is recorded so a failed walk can return to it and the indexed search can
    // start from it.
    const bool hasCurrent = unzGetFilePos(reader_, &start) == UNZ_OK;
    std::string found;
    if (hasCurrent && !index_) {
        // The entry wanted usually lies at or just after the current one: a
        // short walk finds it without indexing the whole directory.
        for (int step = 0; step < kShortWalk; ++step) {
            if (!zipformat::CurrentEntryName(reader_, &found)) break;
            if (zipformat::FoldedNamesEqual(found, name)) return true;
            int moved = unzGoToNextFile(reader_);
            // Wrapping to the first entry lets the walk reach entries before the start: with 5
            // entries and the 4th current, it checks 4, 5, 1, 2, 3, then comes back to 4 and
            // returns false.
            if (moved == UNZ_END_OF_LIST_OF_FILE) moved = unzGoToFirstFile(reader_);
            unz_file_pos now{};
            if (moved != UNZ_OK || unzGetFilePos(reader_, &now) != UNZ_OK) break;
            if (now.pos_in_zip_directory == start.pos_in_zip_directory) return false;  // all seen
        }
        // The walk broke off or used up kShortWalk steps: the current entry is put back before the
        // index takes over.
        unzGoToFilePos(reader_, &start);
    } else if (hasCurrent && zipformat::CurrentEntryName(reader_, &found) &&
               zipformat::FoldedNamesEqual(found, name)) {
        return true;
    }
    // The index is built once per open reader and reused by later searches.
    if (!index_) index_ = std::make_unique<zipformat::NameIndex>(reader_);
    // Without a current entry (a directory whose walk broke off) the search
    // starts at the first entry.
    return index_->Locate(reader_, name, hasCurrent ? start.num_of_file : 0);
}

MZipFile MZipArchive::OpenFile(const std::string& name) {
    // An entry that is found but fails to open also throws MFileNotFound; unzOpenCurrentFile runs
    // only after the search succeeded.
    if (reader_ == nullptr || !_LocateFile(name) || unzOpenCurrentFile(reader_) != UNZ_OK)
        throw MZipArchiveError::MFileNotFound(WideName(name));
    return MZipFile{reader_, name};
}

MZipFile MZipArchive::OpenNewFile(const std::string& name, ESAXCompressionLevel level) {
    // The record layer takes zero-terminated names.
    if (writer_ == nullptr || name.find('\0') != std::string::npos)
        throw MZipArchiveError::MFileNotCreated(WideName(name));
    // Zeroed file info: no date or attributes are recorded for the entry.
    const zip_fileinfo noDate{};
    // Every level except eSAXCompressionNone deflates, and the level itself is passed on
    // unchanged.
    const int method = level != eSAXCompressionNone ? Z_DEFLATED_METHOD : Z_STORED_METHOD;
    if (zipOpenNewFileInZip(writer_, name.c_str(), &noDate, nullptr, 0, nullptr, 0, nullptr,
                            method, level, alternativeSignatures_) != ZIP_OK)
        throw MZipArchiveError::MFileNotCreated(WideName(name));
    return MZipFile{writer_, name};
}

// Returns the count delivered, 0 once the entry is fully read; any negative result, including the
// parameter error for a file not opened on this reader, throws MDeflate.
int MZipArchive::ReadFile(MZipFile& file, void* destination, uint32_t length) {
    const int result = file.handle != nullptr && file.handle == reader_
                           ? unzReadCurrentFile(reader_, destination, length)
                           : UNZ_PARAMERROR;
    if (result < 0) throw MZipArchiveError::MDeflate(WideName(file.name));
    return result;
}

int MZipArchive::WriteFile(MZipFile& file, const void* source, uint32_t length) {
    const int result = file.handle != nullptr && file.handle == writer_
                           ? zipWriteInFileInZip(writer_, source, length)
                           : ZIP_PARAMERROR;
    // A negative result throws MInflate with the entry's name.
    if (result < 0) throw MZipArchiveError::MInflate(WideName(file.name));
    return result;
}

int MZipArchive::CloseFile(MZipFile& file) {
    const int result = file.handle != nullptr && file.handle == reader_
                           ? unzCloseCurrentFile(reader_)
                           : UNZ_PARAMERROR;
    // The handle is cleared even when closing fails, so this MZipFile matches no handle
    // afterwards.
    file.handle = nullptr;
    return result;
}

int MZipArchive::CloseNewFile(MZipFile& file) {
    const int result = file.handle != nullptr && file.handle == writer_
                           ? zipCloseFileInZip(writer_)
                           : ZIP_PARAMERROR;
    file.handle = nullptr;
    return result;
}

bool MZipArchive::IsEndOfFile(MZipFile& file) {
    // True only for a file opened on the current reader whose bytes have all been delivered.
    return file.handle != nullptr && file.handle == reader_ && unzeof(reader_) == 1;
}

void MZipArchive::KeepCheckpoints() {
    // Has no effect without an open reader.
    if (reader_ != nullptr) unzKeepCheckpoints(reader_);
}

// Returns the position unzSeekCurrentFile reports; a negative status throws MDeflate.
uint32_t MZipArchive::SeekFile(MZipFile& file, uint32_t offset) {
    uint32_t position = 0;
    const int result = file.handle != nullptr && file.handle == reader_
                           ? unzSeekCurrentFile(reader_, offset, &position)
                           : UNZ_PARAMERROR;
    if (result < 0) throw MZipArchiveError::MDeflate(WideName(file.name));
    return position;
}
