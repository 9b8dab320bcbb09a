// Writing handle: creating an archive, adding entries, writing the directory.

#include "quenzil/archive/zip/zip_byte_cursor.h"
#include "quenzil/archive/zip/zip_crc32.h"
#include "quenzil/archive/zip/zip_dos_date.h"
#include "quenzil/archive/zip/zip_handles.h"
#include "quenzil/platform/code_page.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

using quenzil::zip::ByteWriter;
using quenzil::zip::WriteEntry;

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr uint64_t kMax16 = 0xFFFFu;
constexpr uint32_t kVersionNeeded = 20;
constexpr uint32_t kUtf8NameFlag = 0x800;

// A date record of nine zero words: no date given.
bool IsZeroRecord(const zip_fileinfo& info) {
    // The two attribute words are left out, so a record that sets only attributes still counts as
    // dateless and can take the stamp.
    return info.tm_sec == 0 && info.tm_min == 0 && info.tm_hour == 0 && info.tm_mday == 0 &&
           info.tm_mon == 0 && info.tm_year == 0 && info.dosDate == 0;
}

// True for a name that needs the UTF-8 flag to be shown right: valid UTF-8
// with at least one character beyond ASCII.
bool IsUtf8BeyondAscii(std::string_view name) {
    using quenzil::platform::kCodePageUtf8;
    // A pure-ASCII name never gets the flag. Any other name counts as valid UTF-8 only when
    // converting it to wide characters and back reproduces it byte for byte.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    return !ascii && quenzil::platform::WideToMultiByte(
                         kCodePageUtf8, quenzil::platform::MultiByteToWide(kCodePageUtf8, name)) == name;
}

// Writes bytes at the end of the archive.
bool Append(zip_archive& archive, const void* data, size_t size) {
    if (!archive.file.Write(data, size)) return false;
    // writePosition tracks the end of the archive: it is the base for local offsets and where
    // zipCloseFileInZip seeks back to after patching.
    archive.writePosition += size;
    return true;
}

// Writes the entry's pending output.
bool FlushOutput(zip_archive& archive, WriteEntry& entry) {
    if (entry.outputUsed == 0) return true;
    if (!Append(archive, entry.output.data(), entry.outputUsed)) return false;
    entry.compressedSize += entry.outputUsed;
    entry.outputUsed = 0;
    return true;
}

// Runs deflate over the stream's pending input with the given flush mode,
// writing the output buffer whenever it fills. Returns the last zlib status or
// ZIP_ERRNO for a failed write.
int Deflate(zip_archive& archive, WriteEntry& entry, int flush) {
    z_stream& z = entry.stream;
    for (;;) {
        // Output goes after bytes still pending from earlier calls, so a partial buffer carries
        // over between writes until it reaches 16384 bytes.
        z.next_out = entry.output.data() + entry.outputUsed;
        z.avail_out = quenzil::zip::kIoBufferSize - entry.outputUsed;
        const int status = deflate(&z, flush);
        entry.outputUsed = quenzil::zip::kIoBufferSize - z.avail_out;
        if (status == Z_STREAM_ERROR) return status;
        if (entry.outputUsed == quenzil::zip::kIoBufferSize && !FlushOutput(archive, entry)) return ZIP_ERRNO;
        // With Z_FINISH deflate returns Z_OK while output remains, so the loop runs until
        // Z_STREAM_END; zipCloseFileInZip writes whatever is left in the buffer.
        if (flush == Z_FINISH) {
            if (status == Z_STREAM_END) return Z_OK;
            continue;
        }
        // Without flushing, deflate is done once it has taken all input and
        // left room in the output buffer.
        if (z.avail_in == 0 && z.avail_out != 0) return Z_OK;
    }
}

}  // namespace

zipFile zipCreate(const std::u16string& path) { return zipCreate2(path, nullptr); }

zipFile zipCreate2(const std::u16string& path, const zlib_filefunc_def* functions) {
    const zlib_filefunc_def table = quenzil::zip::ResolveFileFunctions(functions);
    void* stream =
        table.zopen_file(table.opaque, path.c_str(), ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE);
    if (stream == nullptr) return nullptr;
    // nothrow new turns an allocation failure into a null handle. The stream is then closed here,
    // because nothing owns it yet.
    std::unique_ptr<zip_archive> archive(new (std::nothrow) zip_archive(table, stream));
    if (!archive) {
        table.zclose_file(table.opaque, stream);
        return nullptr;
    }
    uint64_t start = 0;
    // On failure the unique_ptr destroys the handle, and with it the stream, whose destructor
    // closes the file.
    if (!archive->file.Tell(&start)) return nullptr;
    archive->beginPosition = start;
    archive->writePosition = start;
    return archive.release();
}

int zipSetNewEntryStamp(zipFile file, uint32_t dosDateTime, bool utf8Names) {
    if (file == nullptr) return ZIP_PARAMERROR;
    file->stampDosDateTime = dosDateTime;
    file->utf8NameFlag = utf8Names;
    return ZIP_OK;
}

int zipOpenNewFileInZip(zipFile file, const char* name, const zip_fileinfo* info, const void* extraLocal,
                        uint32_t extraLocalSize, const void* extraGlobal, uint32_t extraGlobalSize,
                        const char* comment, int method, int level, bool alternativeSignatures) {
    if (file == nullptr) return ZIP_PARAMERROR;
    if (method != Z_STORED_METHOD && method != Z_DEFLATED_METHOD) return ZIP_PARAMERROR;
    // An entry still open is finished first; if that fails, the new entry is not started and the
    // failure is returned.
    if (file->entry) {
        const int closed = zipCloseFileInZip(file);
        if (closed != ZIP_OK) return closed;
    }
    if (name == nullptr) name = "-";
    const size_t nameLength = std::strlen(name);
    const size_t commentLength = comment != nullptr ? std::strlen(comment) : 0;
    if (nameLength > kMax16 || commentLength > kMax16 || extraLocalSize > kMax16 || extraGlobalSize > kMax16)
        return ZIP_PARAMERROR;
    if ((extraLocal == nullptr && extraLocalSize != 0) || (extraGlobal == nullptr && extraGlobalSize != 0))
        return ZIP_PARAMERROR;
    // The end record counts entries in 16 bits; offsets are 32-bit.
    if (file->entryCount >= kMax16) return ZIP_PARAMERROR;
    // The offset goes into the central header's 32-bit field, so an entry may start at 0xFFFFFFFF
    // but not after it.
    const uint64_t localOffset = file->writePosition - file->beginPosition;
    if (localOffset > kMax32) return ZIP_PARAMERROR;

    std::unique_ptr<WriteEntry> entry(new (std::nothrow) WriteEntry);
    if (!entry) return ZIP_INTERNALERROR;
    // Memory for the output buffer and the whole central header is taken up front, so later steps
    // of the entry need not allocate for them.
    if (!entry->output.Allocate(quenzil::zip::kIoBufferSize)) return ZIP_INTERNALERROR;
    try {
        entry->centralHeader.reserve(quenzil::zip::kCentralHeaderSize + nameLength + extraGlobalSize +
                                     commentLength);
    } catch (const std::bad_alloc&) {
        return ZIP_INTERNALERROR;
    }
    entry->method = method;
    entry->level = level;
    entry->crc = uint32_t(crc32(0L, Z_NULL, 0));
    // Start the deflate stream first, so a refused level leaves nothing behind
    // in the file.
    if (method == Z_DEFLATED_METHOD) {
        // A negative window size makes zlib write raw deflate with no zlib header or trailer, as
        // zip entries need; 8 is the memory level.
        const int status = deflateInit2(&entry->stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // Z_MEM_ERROR maps to -104; other refusals, such as Z_STREAM_ERROR for an invalid level,
        // pass through as zlib's code.
        if (status != Z_OK) return status == Z_MEM_ERROR ? ZIP_INTERNALERROR : status;
        entry->deflating = true;
    }

    uint32_t dosDateTime = info != nullptr ? quenzil::zip::DosDateTime(*info) : 0;
    // The stamp replaces only a missing or all-zero date. For example, info with dosDate 0 but
    // tm_year set keeps the date computed from its fields.
    if (file->stampDosDateTime != 0 && (info == nullptr || IsZeroRecord(*info)))
        dosDateTime = file->stampDosDateTime;
    uint32_t flag = 0;
    // Bits 1 and 2 of the flag come from the level alone, whatever the method: 8 or 9 give 2, 2
    // gives 4, 1 gives 6, and any other level gives 0.
    if (level == 8 || level == 9) flag = 2;
    if (level == 2) flag = 4;
    if (level == 1) flag = 6;
    if (file->utf8NameFlag && IsUtf8BeyondAscii(std::string_view(name, nameLength))) flag |= kUtf8NameFlag;

    // The central header is built now with zero CRC and sizes and kept in memory.
    // zipCloseFileInZip fills those in at offsets 16, 20 and 24.
    ByteWriter central(entry->centralHeader);
    central.U32(quenzil::zip::SignatureValue(quenzil::zip::kCentralHeaderKind, alternativeSignatures));
    central.U16(0);  // version made by
    central.U16(kVersionNeeded);
    central.U16(flag);
    central.U16(uint32_t(method));
    central.U32(dosDateTime);
    central.U32(0);  // CRC-32, completed when the entry is closed
    central.U32(0);  // compressed size
    central.U32(0);  // uncompressed size
    central.U16(uint32_t(nameLength));
    central.U16(extraGlobalSize);
    central.U16(uint32_t(commentLength));
    central.U16(0);  // disk number start
    central.U16(info != nullptr ? info->internal_fa & 0xFFFF : 0);
    central.U32(info != nullptr ? info->external_fa : 0);
    central.U32(uint32_t(localOffset));
    central.Bytes(name, nameLength);
    central.Bytes(extraGlobal, extraGlobalSize);
    central.Bytes(comment, commentLength);

    // The local header goes to the file at once with zero CRC and sizes. The close step overwrites
    // them 14 bytes past its start.
    std::string local;
    local.reserve(quenzil::zip::kLocalHeaderSize + nameLength + extraLocalSize);
    ByteWriter header(local);
    header.U32(quenzil::zip::SignatureValue(quenzil::zip::kLocalHeaderKind, alternativeSignatures));
    header.U16(kVersionNeeded);
    header.U16(flag);
    header.U16(uint32_t(method));
    header.U32(dosDateTime);
    header.U32(0);  // CRC-32, patched when the entry is closed
    header.U32(0);  // compressed size
    header.U32(0);  // uncompressed size
    header.U16(uint32_t(nameLength));
    header.U16(extraLocalSize);
    header.Bytes(name, nameLength);
    header.Bytes(extraLocal, extraLocalSize);

    entry->localHeaderPosition = file->writePosition;
    if (!Append(*file, local.data(), local.size())) return ZIP_ERRNO;
    file->entry = std::move(entry);
    return ZIP_OK;
}

int zipWriteInFileInZip(zipFile file, const void* buffer, uint32_t length) {
    if (file == nullptr || !file->entry) return ZIP_PARAMERROR;
    if (length == 0) return ZIP_OK;
    if (buffer == nullptr) return ZIP_PARAMERROR;
    WriteEntry& entry = *file->entry;
    // This is checked before the CRC or size change, so a refused write leaves the entry as it
    // was.
    if (entry.uncompressedSize + length > kMax32) return ZIP_PARAMERROR;
    const auto* bytes = static_cast<const Bytef*>(buffer);
    entry.crc = quenzil::zip::Crc32(entry.crc, bytes, length);
    entry.uncompressedSize += length;

    // For deflated entries the caller's buffer goes to zlib directly, and Deflate returns only
    // once zlib has taken all of it.
    if (entry.method == Z_DEFLATED_METHOD) {
        entry.stream.next_in = const_cast<Bytef*>(bytes);
        entry.stream.avail_in = length;
        return Deflate(*file, entry, Z_NO_FLUSH);
    }
    while (length > 0) {
        // Stored data pass through the same output buffer. For example, with 16000 bytes pending,
        // a 1000-byte write copies 384, writes the full buffer, then copies the other 616.
        const uint32_t piece = std::min(length, quenzil::zip::kIoBufferSize - entry.outputUsed);
        std::memcpy(entry.output.data() + entry.outputUsed, bytes, piece);
        entry.outputUsed += piece;
        bytes += piece;
        length -= piece;
        if (entry.outputUsed == quenzil::zip::kIoBufferSize && !FlushOutput(*file, entry)) return ZIP_ERRNO;
    }
    return ZIP_OK;
}

int zipCloseFileInZip(zipFile file) {
    if (file == nullptr || !file->entry) return ZIP_PARAMERROR;
    // The entry is finished (or abandoned) whatever happens below.
    std::unique_ptr<WriteEntry> entry = std::move(file->entry);

    bool text = false;
    if (entry->method == Z_DEFLATED_METHOD) {
        entry->stream.next_in = nullptr;
        entry->stream.avail_in = 0;
        const int status = Deflate(*file, *entry, Z_FINISH);
        if (status != Z_OK) return status;
        // zlib's guess at the data type is read only after Z_FINISH, when zlib has seen all the
        // input; text marks the entry's internal attributes.
        text = entry->stream.data_type == Z_TEXT;
    }
    if (!FlushOutput(*file, *entry)) return ZIP_ERRNO;
    if (entry->compressedSize > kMax32) return ZIP_PARAMERROR;

    std::string& central = entry->centralHeader;
    quenzil::zip::PutU32At(central, 16, entry->crc);
    quenzil::zip::PutU32At(central, 20, uint32_t(entry->compressedSize));
    quenzil::zip::PutU32At(central, 24, uint32_t(entry->uncompressedSize));
    if (text) quenzil::zip::PutU16At(central, 36, 1);  // internal attributes: text
    try {
        // The header joins the directory only here, so an entry abandoned earlier leaves no
        // directory record and is not counted.
        file->centralDirectory += central;
    } catch (const std::bad_alloc&) {
        return ZIP_INTERNALERROR;
    }

    std::string sizes;
    ByteWriter patch(sizes);
    patch.U32(entry->crc);
    patch.U32(uint32_t(entry->compressedSize));
    patch.U32(uint32_t(entry->uncompressedSize));
    // CRC and both sizes overwrite the zeros 14 bytes into the local header. The stream then goes
    // back to the archive's end, so the next write appends.
    if (!file->file.SeekTo(entry->localHeaderPosition + 14) ||
        !file->file.Write(sizes.data(), sizes.size()) || !file->file.SeekTo(file->writePosition))
        return ZIP_ERRNO;
    // The count rises only when every step succeeded; zipClose writes it into both entry-count
    // fields of the end record.
    file->entryCount += 1;
    return ZIP_OK;
}

int zipClose(zipFile file, const char* comment, bool alternativeSignatures) {
    if (file == nullptr) return ZIP_PARAMERROR;
    // Owning the handle from here frees it on every return path.
    std::unique_ptr<zip_archive> archive(file);
    // A failure finishing the last entry is remembered, but the directory and end record are still
    // written.
    int result = archive->entry ? zipCloseFileInZip(file) : ZIP_OK;

    const uint64_t directoryOffset = archive->writePosition - archive->beginPosition;
    const uint64_t directorySize = archive->centralDirectory.size();
    size_t commentLength = comment != nullptr ? std::strlen(comment) : 0;
    // An overlong comment is dropped, not truncated, and the end record is still written.
    if (commentLength > kMax16) {
        result = ZIP_PARAMERROR;
        commentLength = 0;
    }

    if (directoryOffset > kMax32 || directorySize > kMax32) {
        // Not expressible in a 32-bit end record; leave no misleading one.
        result = ZIP_PARAMERROR;
    } else {
        std::string end;
        ByteWriter record(end);
        record.U32(quenzil::zip::SignatureValue(quenzil::zip::kEndRecordKind, alternativeSignatures));
        record.U16(0);  // this disk
        record.U16(0);  // disk of the directory
        record.U16(uint32_t(archive->entryCount));
        record.U16(uint32_t(archive->entryCount));
        record.U32(uint32_t(directorySize));
        record.U32(uint32_t(directoryOffset));
        record.U16(uint32_t(commentLength));
        record.Bytes(comment, commentLength);
        // If either append fails, the result becomes -1 unless an earlier error is already set, so
        // the first failure is the one returned.
        if (!Append(*archive, archive->centralDirectory.data(), directorySize) ||
            !Append(*archive, end.data(), end.size()))
            if (result == ZIP_OK) result = ZIP_ERRNO;
    }
    archive->centralDirectory.clear();
    // The file is closed even after earlier failures. A close failure is reported only when
    // nothing else failed.
    const int closed = archive->file.Close();
    if (result == ZIP_OK && closed != ZIP_OK) result = closed;
    return result;
}
