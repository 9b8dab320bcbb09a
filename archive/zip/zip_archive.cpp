/*
 * Wraps the zip record layer's reader and writer handles; at most one is open at a time, since
 * Open and both Create overloads refuse while either exists. Entry operations act only when an
 * MZipFile's handle equals the open reader or writer; negative results of reads, writes and seeks
 * become MZipArchiveError exceptions naming the entry, while close results are returned. Name
 * lookup walks a few entries from the current one, then falls back to a name index built once per
 * open reader and dropped by Close.
 */
#include "quenzil/archive/zip/zip_archive.h"

#include "quenzil/archive/zip/zip_checkpoints.h"
#include "quenzil/archive/zip/zip_name_index.h"
#include "quenzil/archive/zip/zip_output_functions.h"
#include "quenzil/archive/zip/zip_records.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/platform/code_page.h"

#include <memory>

namespace {

// Entry names in error reports are widened with the ANSI code page.
std::u16string WideName(const std::string& name) {
    return quenzil::platform::MultiByteToWide(quenzil::platform::kCodePageAnsi, name);
}

// Entries a search visits one by one before it indexes the directory.
constexpr int kShortWalk = 8;

}  // namespace

MZipArchive::MZipArchive(bool alternativeSignatures) : _alternativeSignatures(alternativeSignatures) {}

MZipArchive::~MZipArchive() { Close(); }

bool MZipArchive::Open(const std::u16string& path) {
    if (_reader != nullptr || _writer != nullptr) return false;
    _reader = unzOpen(path);
    return _reader != nullptr;
}

bool MZipArchive::Create(const std::u16string& path) {
    if (_reader != nullptr || _writer != nullptr) return false;
    _writer = zipCreate(path);
    return _writer != nullptr;
}

bool MZipArchive::Create(quenzil::platform::OutputFile& output) {
    if (_reader != nullptr || _writer != nullptr) return false;
    zlib_filefunc_def functions;
    fill_output_filefunc(&functions, &output);
    // The path is empty; the writer reaches the file through the functions filled from output.
    _writer = zipCreate2(u"", &functions);
    return _writer != nullptr;
}

bool MZipArchive::Close() {
    if (_writer != nullptr) {
        // The writer is forgotten even when finishing fails, so a second Close returns false
        // instead of closing again.
        const int result = zipClose(_writer, "", _alternativeSignatures);
        _writer = nullptr;
        return result == ZIP_OK;
    }
    if (_reader != nullptr) {
        // The index describes this reader's directory, so it is released with it.
        _index.reset();
        const int result = unzClose(_reader);
        _reader = nullptr;
        return result == UNZ_OK;
    }
    return false;
}

bool MZipArchive::_LocateFile(const std::string& name) {
    if (_reader == nullptr) return false;
    unz_file_pos start{};
    // Without a current entry the short walk is skipped and the index search starts at entry 0.
    const bool hasCurrent = unzGetFilePos(_reader, &start) == UNZ_OK;
    std::string found;
    if (hasCurrent && !_index) {
        // The entry wanted usually lies at or just after the current one: a
        // short walk finds it without indexing the whole directory.
        for (int step = 0; step < kShortWalk; ++step) {
            if (!quenzil::zip::CurrentEntryName(_reader, &found)) break;
            if (quenzil::zip::FoldedNamesEqual(found, name)) return true;
            int moved = unzGoToNextFile(_reader);
            // Running off the end wraps to the first entry, so the walk also covers entries before
            // the current one.
            if (moved == UNZ_END_OF_LIST_OF_FILE) moved = unzGoToFirstFile(_reader);
            unz_file_pos now{};
            if (moved != UNZ_OK || unzGetFilePos(_reader, &now) != UNZ_OK) break;
            // Being back at the start means every entry was compared, so the name is absent
            // without building an index.
            if (now.pos_in_zip_directory == start.pos_in_zip_directory) return false;  // all seen
        }
        // A walk that gives up restores the current entry before the index search.
        unzGoToFilePos(_reader, &start);
    } else if (hasCurrent && quenzil::zip::CurrentEntryName(_reader, &found) &&
               quenzil::zip::FoldedNamesEqual(found, name)) {
        // Once an index exists, only the current entry is tried directly before the index is
        // consulted.
        return true;
    }
    // The index is built at most once per open reader.
    if (!_index) _index = std::make_unique<quenzil::zip::NameIndex>(_reader);
    // Without a current entry (a directory whose walk broke off) the search
    // starts at the first entry.
    return _index->Locate(_reader, name, hasCurrent ? start.num_of_file : 0);
}

MZipFile MZipArchive::OpenFile(const std::string& name) {
    if (_reader == nullptr || !_LocateFile(name)) throw MZipArchiveError::MFileNotFound(WideName(name));
    // This opens the entry that _LocateFile just made current.
    const int opened = unzOpenCurrentFile(_reader);
    // An entry that is there but could not be read is a read error: taken
    // for absent, a missing descriptor would pass an enciphered document on.
    if (opened == UNZ_ERRNO) throw MZipArchiveError::MDeflate(WideName(name));
    if (opened != UNZ_OK) throw MZipArchiveError::MFileNotFound(WideName(name));
    return MZipFile{_reader, name};
}

bool MZipArchive::StampNewEntries(uint32_t dosDateTime, bool utf8Names) {
    return _writer != nullptr && zipSetNewEntryStamp(_writer, dosDateTime, utf8Names) == ZIP_OK;
}

MZipFile MZipArchive::OpenNewFile(const std::string& name, ESAXCompressionLevel level) {
    // The record layer takes zero-terminated names.
    if (_writer == nullptr || name.find('\0') != std::string::npos)
        throw MZipArchiveError::MFileNotCreated(WideName(name));
    // No per-entry date or attributes are supplied here.
    const zip_fileinfo noDate{};
    // Level 0 selects the stored method; every other level goes with the deflate method, and the
    // record layer refuses levels it cannot use.
    const int method = level != eSAXCompressionNone ? Z_DEFLATED_METHOD : Z_STORED_METHOD;
    if (zipOpenNewFileInZip(_writer, name.c_str(), &noDate, nullptr, 0, nullptr, 0, nullptr, method, level,
                            _alternativeSignatures) != ZIP_OK)
        throw MZipArchiveError::MFileNotCreated(WideName(name));
    return MZipFile{_writer, name};
}

int MZipArchive::ReadFile(MZipFile& file, void* destination, uint32_t length) {
    // A null handle or one not matching the open reader gives a parameter error, which throws like
    // a read error.
    const int result = file.handle != nullptr && file.handle == _reader
                           ? unzReadCurrentFile(_reader, destination, length)
                           : UNZ_PARAMERROR;
    if (result < 0) throw MZipArchiveError::MDeflate(WideName(file.name));
    return result;
}

int MZipArchive::WriteFile(MZipFile& file, const void* source, uint32_t length) {
    const int result = file.handle != nullptr && file.handle == _writer
                           ? zipWriteInFileInZip(_writer, source, length)
                           : ZIP_PARAMERROR;
    // Only negative results throw; the record layer's non-negative result is returned.
    if (result < 0) throw MZipArchiveError::MInflate(WideName(file.name));
    return result;
}

int MZipArchive::CloseFile(MZipFile& file) {
    const int result =
        file.handle != nullptr && file.handle == _reader ? unzCloseCurrentFile(_reader) : UNZ_PARAMERROR;
    // The handle is cleared whatever the result, so closing the same handle again yields a
    // parameter error.
    file.handle = nullptr;
    return result;
}

int MZipArchive::CloseNewFile(MZipFile& file) {
    const int result =
        file.handle != nullptr && file.handle == _writer ? zipCloseFileInZip(_writer) : ZIP_PARAMERROR;
    file.handle = nullptr;
    return result;
}

bool MZipArchive::IsEndOfFile(MZipFile& file) {
    // Only an end-of-file result of 1 counts; errors give false.
    return file.handle != nullptr && file.handle == _reader && unzeof(_reader) == 1;
}

void MZipArchive::KeepCheckpoints() { KeepCheckpoints(quenzil::zip::kDefaultCheckpointSpacing); }

void MZipArchive::KeepCheckpoints(uint32_t firstSpacing) {
    // Without an open reader the request is dropped, so it must follow Open.
    if (_reader != nullptr) unzKeepCheckpoints(_reader, firstSpacing);
}

uint32_t MZipArchive::SeekFile(MZipFile& file, uint32_t offset) {
    uint32_t position = 0;
    const int result = file.handle != nullptr && file.handle == _reader
                           ? unzSeekCurrentFile(_reader, offset, &position)
                           : UNZ_PARAMERROR;
    if (result < 0) throw MZipArchiveError::MDeflate(WideName(file.name));
    // position is where the next ReadFile delivers from; the caller compares it with what it has
    // already read.
    return position;
}
