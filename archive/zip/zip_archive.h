#pragma once
// A project file's zip container: opens the container and its entries by name
// (ASCII case-insensitive), reads and writes entry data in chunks, and turns
// the record layer's result codes into MZipArchiveError exceptions.

#include "quenzil/archive/zip/compression_level.h"
#include "quenzil/platform/api.h"

#include <cstdint>
#include <memory>
#include <string>

// Opaque handles of the zip record layer (archive/zip/zip_records.h).
struct unz_archive;
struct zip_archive;
using unzFile = unz_archive*;
using zipFile = zip_archive*;
namespace quenzil::zip {
class NameIndex;
}

namespace quenzil::platform {
class OutputFile;
}

// Handle of one open entry: a small value, copied freely; copies refer to the
// same open entry. Owns nothing; the archive owns the handles.
struct MZipFile {
    void* handle = nullptr;  // the archive's reader or writer; null once closed
    std::string name;        // entry name as opened, for error reports
};

// Exported: the reader holds one, and classes derived from the reader see it.
class QZ_API MZipArchive {
public:
    // Nothing open. alternativeSignatures selects "KR" records for all writing.
    explicit MZipArchive(bool alternativeSignatures = false);
    // Closes whatever is open.
    virtual ~MZipArchive();
    // An archive owns open handles, so it is not copyable.
    MZipArchive(const MZipArchive&) = delete;
    MZipArchive& operator=(const MZipArchive&) = delete;

    // Opens a container for reading; false (nothing thrown) when the file is
    // missing, unreadable or not a single-disk zip archive, or when this
    // archive already has a container open.
    bool Open(const std::u16string& path);
    // Creates (or truncates) a container file for writing, the archive starting
    // at offset 0; false on failure or when a container is already open.
    bool Create(const std::u16string& path);
    // Starts a container in output (open, at offset 0), which must outlive the
    // writing; Close sends the last bytes, and the caller then commits or
    // abandons output. False when output is not open or a container is open.
    bool Create(quenzil::platform::OutputFile& output);
    // Finishes and closes the writer if one is open, else closes the reader.
    // False when nothing was open or the record layer reported an error.
    bool Close();

    // Stamps the entries this writer starts from now on: a DOS date and time
    // (date in the high word; 0: none, they keep date 0x0020) and, with
    // utf8Names, the UTF-8 flag on names beyond ASCII (zip_records.h,
    // zipSetNewEntryStamp). False without a writer open.
    bool StampNewEntries(uint32_t dosDateTime, bool utf8Names);

    // Finds an entry by name (ASCII case ignored, compared over its whole
    // recorded length), searching from the current entry and wrapping, and
    // opens it for reading. A miss leaves every entry findable. Throws
    // MZipArchiveError::MFileNotFound when absent or unopenable, and
    // MZipArchiveError::MDeflate when its local header could not be read.
    MZipFile OpenFile(const std::string& name);
    // Starts a new entry, stored at level 0, deflated otherwise; an entry still
    // open is finished first. Throws MZipArchiveError::MFileNotCreated when
    // refused (no writer open, a level zlib rejects, a name holding a zero byte).
    MZipFile OpenNewFile(const std::string& name, ESAXCompressionLevel level);
    // Delivers up to length uncompressed bytes; 0 at the end or for length 0.
    // Throws MZipArchiveError::MDeflate on a read or inflate error or a closed entry.
    // The entry operations below honour only handles of this archive's open
    // reader or writer; any other handle counts as closed.
    int ReadFile(MZipFile& file, void* destination, uint32_t length);
    // Adds length bytes to a new entry; returns 0. Throws MZipArchiveError::MInflate.
    int WriteFile(MZipFile& file, const void* source, uint32_t length);
    // Closes a read entry (CRC result returned, never thrown); handle := null.
    int CloseFile(MZipFile& file);
    // Finishes a written entry; handle := null. Result returned, never thrown.
    int CloseNewFile(MZipFile& file);
    // True once every uncompressed byte of the entry was delivered; false when closed.
    bool IsEndOfFile(MZipFile& file);
    // Keeps checkpoints of the entries read from the open container from now
    // on until Close, so SeekFile can restart an entry part way in; memory
    // stays bounded (archive/zip/zip_checkpoints.h). Nothing without a reader, or
    // when memory fails (entries then restart from their start). An entry's
    // first points lie firstSpacing bytes apart (by default 1 MiB); once
    // checkpoints are kept, their spacing stays.
    void KeepCheckpoints();
    void KeepCheckpoints(uint32_t firstSpacing);
    // Prepares a read entry for reading from offset: restarts it from the last
    // checkpoint at or before offset (or its start) when offset lies before the
    // bytes delivered, a checkpoint lies between them and offset, or a read has
    // failed; else changes nothing. Returns the position the next ReadFile delivers from
    // (at most offset); the caller reads on to offset. Throws
    // MZipArchiveError::MDeflate on a closed handle or a read error.
    uint32_t SeekFile(MZipFile& file, uint32_t offset);

protected:
    // Makes the named entry current; false when no entry matches (the
    // current entry then stays). A search walks a few entries from the
    // current one; one that has to look further indexes the directory by
    // name once, and later ones use the index.
    bool _LocateFile(const std::string& name);

private:
    unzFile _reader = nullptr;
    std::unique_ptr<quenzil::zip::NameIndex> _index;  // of _reader's directory, once built
    zipFile _writer = nullptr;
    bool _alternativeSignatures;
};
