// Reading handle: opening an archive, walking its central directory, entry
// information and name comparison.

#include "quenzil/archive/zip/zip_byte_cursor.h"
#include "quenzil/archive/zip/zip_end_record.h"
#include "quenzil/archive/zip/zip_handles.h"
#include "quenzil/archive/zip/zip_name_fold.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

using quenzil::zip::ByteCursor;

namespace {

// Reads the end record and fills the handle's directory fields; false when the
// archive is inconsistent.
bool ReadEndRecord(unz_archive& archive, uint64_t fileSize) {
    uint64_t position = 0;
    if (!quenzil::zip::FindEndRecord(archive.file, fileSize, &position)) return false;
    uint8_t record[quenzil::zip::kEndRecordSize];
    // FindEndRecord may report a position closer to the file's end than a whole record; such a
    // file is rejected.
    if (fileSize - position < sizeof record) return false;
    if (!archive.file.ReadAt(position, record, sizeof record)) return false;

    const quenzil::zip::EndRecordFields end = quenzil::zip::DecodeEndRecord(record);
    if (!end.SingleDisk()) return false;
    const uint64_t directoryEnd = uint64_t(end.directoryOffset) + end.directorySize;
    // A directory that would reach past the end record cannot be consistent.
    if (position < directoryEnd) return false;
    // Directory positions are handed out as 32-bit values.
    if (directoryEnd > 0xFFFFFFFFu) return false;

    archive.entryCount = end.entriesTotal;
    archive.centralOffset = end.directoryOffset;
    archive.centralSize = end.directorySize;
    archive.endRecordPosition = position;
    // Example: with a 100-byte prefix, a directory recorded at offset 1000 with size 200 puts the
    // end record at file position 1300. So bytesBefore is 1300 - 1200 = 100, and that amount is
    // added to every recorded offset when reading.
    archive.bytesBefore = position - directoryEnd;
    return true;
}

// Reads the central header at the current position into the current entry.
int ReadCurrentHeader(unz_archive& archive) {
    // This is cleared first, so any failure below leaves the handle without a current entry.
    archive.currentValid = false;
    const uint64_t directoryEnd = archive.centralOffset + archive.centralSize;
    // The order of these tests keeps the subtraction from wrapping: the position is known to lie
    // inside the directory before the remaining room is computed.
    if (archive.currentPosition < archive.centralOffset || archive.currentPosition > directoryEnd ||
        directoryEnd - archive.currentPosition < quenzil::zip::kCentralHeaderSize)
        return UNZ_BADZIPFILE;

    uint8_t header[quenzil::zip::kCentralHeaderSize];
    if (!archive.file.ReadAt(archive.bytesBefore + archive.currentPosition, header, sizeof header))
        return UNZ_BADZIPFILE;
    if (!quenzil::zip::IsSignature(header, quenzil::zip::kCentralHeaderKind)) return UNZ_BADZIPFILE;

    ByteCursor cursor(header, sizeof header);
    // Skips the 4-byte signature that was already checked.
    cursor.Skip(4);
    unz_file_info info{};
    info.version = cursor.U16();
    info.version_needed = cursor.U16();
    info.flag = cursor.U16();
    info.compression_method = cursor.U16();
    info.dosDate = cursor.U32();
    info.crc = cursor.U32();
    info.compressed_size = cursor.U32();
    info.uncompressed_size = cursor.U32();
    info.size_filename = cursor.U16();
    info.size_file_extra = cursor.U16();
    info.size_file_comment = cursor.U16();
    info.disk_num_start = cursor.U16();
    info.internal_fa = cursor.U16();
    info.external_fa = cursor.U32();
    const uint32_t localOffset = cursor.U32();
    if (cursor.Failed()) return UNZ_BADZIPFILE;

    // The whole header, with its name, extra field and comment, must lie in
    // the directory.
    const uint64_t total = uint64_t(quenzil::zip::kCentralHeaderSize) + info.size_filename +
                           info.size_file_extra + info.size_file_comment;
    // Without this check, the name read below or the next step of unzGoToNextFile could run past
    // the directory.
    if (directoryEnd - archive.currentPosition < total) return UNZ_BADZIPFILE;

    std::string name(info.size_filename, '\0');
    if (!name.empty() && !archive.file.ReadAt(archive.bytesBefore + archive.currentPosition + sizeof header,
                                              name.data(), uint32_t(name.size())))
        return UNZ_BADZIPFILE;

    // The current entry changes only after every check has passed, and currentValid is set last.
    archive.current.info = info;
    archive.current.localHeaderOffset = localOffset;
    archive.current.name = std::move(name);
    archive.currentValid = true;
    return UNZ_OK;
}

// Copies up to size bytes of the current header's variable part that start at
// offset (after the fixed part) into buffer.
bool ReadHeaderPart(unz_archive& archive, uint64_t offset, uint32_t length, void* buffer, uint32_t size) {
    // A buffer smaller than the part gets only its first bytes, with no error.
    const uint32_t count = std::min(length, size);
    if (count == 0) return true;
    return archive.file.ReadAt(
        archive.bytesBefore + archive.currentPosition + quenzil::zip::kCentralHeaderSize + offset, buffer,
        count);
}

}  // namespace

unzFile unzOpen(const std::u16string& path) { return unzOpen2(path, nullptr); }

unzFile unzOpen2(const std::u16string& path, const zlib_filefunc_def* functions) {
    const zlib_filefunc_def table = quenzil::zip::ResolveFileFunctions(functions);
    void* stream =
        table.zopen_file(table.opaque, path.c_str(), ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
    if (stream == nullptr) return nullptr;

    // On allocation failure the stream is closed here, because no archive owns it yet.
    std::unique_ptr<unz_archive> archive(new (std::nothrow) unz_archive(table, stream));
    if (!archive) {
        table.zclose_file(table.opaque, stream);
        return nullptr;
    }
    uint64_t fileSize = 0;
    if (!archive->file.Size(&fileSize) || !ReadEndRecord(*archive, fileSize)) return nullptr;
    // The result is not checked, so an archive whose first header cannot be read still opens,
    // without a current entry.
    unzGoToFirstFile(archive.get());
    return archive.release();
}

int unzClose(unzFile file) {
    if (file == nullptr) return UNZ_PARAMERROR;
    // Any open entry is dropped without its CRC check before the file closes; the file's close
    // result is what is returned.
    file->entry.reset();
    const int result = file->file.Close();
    delete file;
    return result;
}

int unzGoToFirstFile(unzFile file) {
    if (file == nullptr) return UNZ_PARAMERROR;
    file->currentPosition = file->centralOffset;
    file->currentNumber = 0;
    return ReadCurrentHeader(*file);
}

int unzGoToNextFile(unzFile file) {
    if (file == nullptr) return UNZ_PARAMERROR;
    if (!file->currentValid) return UNZ_END_OF_LIST_OF_FILE;
    // An entry count of 0xFFFF never ends the walk here; the walk then ends only with an error
    // from ReadCurrentHeader.
    if (file->entryCount != 0xFFFF && file->currentNumber + 1 == file->entryCount)
        return UNZ_END_OF_LIST_OF_FILE;
    const unz_file_info& info = file->current.info;
    // The next header starts right after this one's fixed part, name, extra field and comment.
    file->currentPosition += quenzil::zip::kCentralHeaderSize + uint64_t(info.size_filename) +
                             info.size_file_extra + info.size_file_comment;
    file->currentNumber += 1;
    return ReadCurrentHeader(*file);
}

int unzGetFilePos(unzFile file, unz_file_pos* position) {
    if (file == nullptr || position == nullptr) return UNZ_PARAMERROR;
    if (!file->currentValid) return UNZ_END_OF_LIST_OF_FILE;
    // The position cast cannot lose bits: a valid current entry lies inside the directory, whose
    // end ReadEndRecord keeps within 32 bits.
    position->pos_in_zip_directory = uint32_t(file->currentPosition);
    position->num_of_file = uint32_t(file->currentNumber);
    return UNZ_OK;
}

int unzGoToFilePos(unzFile file, const unz_file_pos* position) {
    if (file == nullptr || position == nullptr) return UNZ_PARAMERROR;
    // The stored values are not checked here; ReadCurrentHeader rejects positions outside the
    // directory or without a central header signature.
    file->currentPosition = position->pos_in_zip_directory;
    file->currentNumber = position->num_of_file;
    return ReadCurrentHeader(*file);
}

int unzGetCurrentFileInfo(unzFile file, unz_file_info* info, char* name, uint32_t nameSize, void* extra,
                          uint32_t extraSize, char* comment, uint32_t commentSize) {
    if (file == nullptr) return UNZ_PARAMERROR;
    if (!file->currentValid) return UNZ_END_OF_LIST_OF_FILE;
    const quenzil::zip::CentralHeader& current = file->current;
    if (info != nullptr) *info = current.info;
    if (name != nullptr && nameSize > 0) {
        const size_t length = current.name.size();
        // Example: a 6-byte name copied with nameSize 7 gets the name and a terminator. With
        // nameSize 4 it gets only its first 4 bytes and no terminator.
        if (length < nameSize) {
            std::memcpy(name, current.name.data(), length);
            name[length] = '\0';
        } else {
            std::memcpy(name, current.name.data(), nameSize);
        }
    }
    const unz_file_info& fields = current.info;
    if (extra != nullptr &&
        !ReadHeaderPart(*file, fields.size_filename, fields.size_file_extra, extra, extraSize))
        return UNZ_ERRNO;
    if (comment != nullptr && !ReadHeaderPart(*file, uint64_t(fields.size_filename) + fields.size_file_extra,
                                              fields.size_file_comment, comment, commentSize))
        return UNZ_ERRNO;
    return UNZ_OK;
}

int unzStringFileNameCompare(const char* a, const char* b, int caseMode) {
    // caseMode 1 compares bytes exactly; every other value folds a-z onto A-Z.
    const bool foldCase = caseMode != 1;
    auto fold = [foldCase](char c) -> unsigned char {
        return static_cast<unsigned char>(foldCase ? quenzil::zip::FoldedNameChar(c) : c);
    };
    for (;; ++a, ++b) {
        const unsigned char ca = fold(*a);
        const unsigned char cb = fold(*b);
        // Bytes compare as unsigned, and the terminator test comes after the equality test, so a
        // string that is a prefix of the other sorts first.
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}
