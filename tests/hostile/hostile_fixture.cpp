/*
 * Runs MSAXReader over project files and reduces each ending to a short outcome name, while
 * WalkingHandler counts every element, collects texts and drains blob values into the caller's
 * ParseResult. ProjectBytes builds inputs through the project writer, and ZipWithBombs lays a raw
 * zip around streams from DeflateRepeated. DeflateRepeated repeats one compressed copy of a block
 * and combines CRCs arithmetically, so the inflated content is never held in memory. PeakRssBytes
 * lets tests measure memory growth across a parse.
 */
#include "tests/hostile/hostile_fixture.h"

#include "quenzil/archive/blob/blob_file_info.h"
#include "quenzil/archive/blob/blob_read.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/reader/sax_reader.h"
#include "tests/support/project_files.h"
#include "tests/support/temp_dir.h"
#include "tests/zip/zip_fixture.h"
#include "quenzil/writer/project_writer.h"

#include <zlib.h>

#include <memory>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

// Sanitizer builds keep freed memory in a quarantine (256 MiB by default),
// which would hide what the reader itself holds; the peak-memory checks need
// it small. Other builds never call this.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

namespace hostile {
namespace {

// Keeps a reference to the caller's ParseResult, so it must not outlive that result; ParseProject
// keeps both on its own stack.
class WalkingHandler : public ISAXPersist {
public:
    WalkingHandler(ParseResult& result, size_t maxBlobBytes) : _result(result), _maxBlobBytes(maxBlobBytes) {}

    // rfind with position 0 only matches at index 0, so both tests are starts-with checks. The
    // element is counted first, so an element whose value read throws is still counted.
    bool HandleTag(const std::u16string& name, MSAXReader* reader) override {
        ++_result.elements;
        if (name.rfind(u"blob", 0) == 0) ReadBlob(name, reader);
        if (name.rfind(u"text", 0) == 0) {
            // The empty entry is added first and filled in place, so texts keeps document order
            // even when ReadValue leaves it empty.
            _result.texts.emplace_back();
            reader->ReadValue(_result.texts.back());
        }
        // Pushing itself as the handler for the children is what carries the walk to every depth.
        reader->PushTagHandler(this);
        return true;
    }

private:
    void ReadBlob(const std::u16string& name, MSAXReader* reader) {
        BlobRead read;
        read.element = name;
        ISAXBlobRead* blob = nullptr;
        // blob is dereferenced only when ReadValue reported a value.
        read.value = reader->ReadValue(blob);
        if (read.value) {
            MSAXBlobFileInfo* info = blob->GetContext()->fileInfo;
            char buffer[4096];
            // The cap is checked before each read, so bytes can pass it by up to 4095: with a cap
            // of 10000, reads at sizes 0, 4096 and 8192 end at 12288.
            while (read.bytes.size() < _maxBlobBytes) {
                const int32_t got = info->ReadBuffer(buffer, int32_t(sizeof buffer));
                // Zero or a negative count ends the blob, whether the data ran out or the read
                // failed.
                if (got <= 0) break;
                read.bytes.append(buffer, size_t(got));
            }
        }
        // A blob whose ReadValue failed is still recorded, with value false and no bytes.
        _result.blobs.push_back(std::move(read));
    }

    ParseResult& _result;
    size_t _maxBlobBytes;
};

}  // namespace

// Catch clauses are tried in order, so the specific MSAXError types are matched before MGeneric.
// Any other exception leaves this function.
ParseResult ParseProject(const std::u16string& path, size_t maxBlobBytes) {
    ParseResult result;
    WalkingHandler root(result, maxBlobBytes);
    MSAXReader reader;
    try {
        reader.Parse(path, &root);
        // Set only on a normal return; after an error the counts, texts and blobs gathered so far
        // remain.
        result.outcome = "completed";
    } catch (const MSAXError::MFileOpenRead&) {
        result.outcome = "MFileOpenRead";
    } catch (const MSAXError::MNotAKorProjectFile&) {
        result.outcome = "MNotAKorProjectFile";
    } catch (const MSAXError::MParse&) {
        result.outcome = "MParse";
    } catch (const MSAXError::MDeflate&) {
        result.outcome = "MDeflate";
    } catch (const MSAXError::MDecryptUnknownLevel&) {
        result.outcome = "MDecryptUnknownLevel";
    } catch (const MSAXError::MStopParsing&) {
        result.outcome = "MStopParsing";
    } catch (const MSAXError::MGeneric& error) {
        result.outcome = "MSAXError " + std::to_string(error.code);
    } catch (const MZipArchiveError::MFileNotFound&) {
        result.outcome = "zip MFileNotFound";
    } catch (const MZipArchiveError::MDeflate&) {
        result.outcome = "zip MDeflate";
    }
    return result;
}

// The parse ends before dir goes out of scope, and the result holds only copies of what was read.
ParseResult ParseProjectBytes(const std::string& bytes, size_t maxBlobBytes) {
    qtest::TempDir dir;
    qtest::WriteFileBytes(dir.File("p.kor"), bytes);
    return ParseProject(dir.WideFile("p.kor"), maxBlobBytes);
}

std::string ProjectBytes(std::string_view document, int level, const std::vector<Extra>& extras,
                         bool deflateHeader) {
    quenzil::writer::ProjectFileOptions options;
    options.level = level;
    options.key = 0x2468ACE1;
    options.headerLevel = deflateHeader ? eSAXCompressionDefault : eSAXCompressionNone;
    for (const Extra& extra : extras)
        options.extraEntries.push_back({extra.name, extra.bytes, eSAXCompressionNone});
    return qtest::ProjectBytes(document, options);
}

// The two platforms measure different things: the peak working set on Windows and the maximum
// resident set elsewhere. Tests use the difference between two calls.
size_t PeakRssBytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return size_t(usage.ru_maxrss) * 1024;  // Linux reports KiB
#endif
}

namespace {

// Compresses data in a fresh raw deflate stream, ending with flush.
std::string DeflatePiece(std::string_view data, int flush) {
    z_stream z{};
    // Negative window bits give raw deflate with no zlib header or trailer, so separately made
    // pieces can be concatenated.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound sizes a finishing call; the 64 extra bytes leave room for a full-flush marker,
    // so one deflate call takes all the input.
    std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, flush);
    out.resize(z.total_out);
    deflateEnd(&z);
    // A full flush that consumed everything returns Z_OK, and only Z_FINISH yields Z_STREAM_END;
    // anything else means the buffer was too small or zlib failed.
    if (status != (flush == Z_FINISH ? Z_STREAM_END : Z_OK)) throw std::runtime_error("deflate");
    return out;
}

uint32_t Crc(uint32_t crc, std::string_view data) {
    return uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

}  // namespace

// Each piece ends byte-aligned on a full flush with no dictionary carried over, so identical
// compressed copies can be spliced. crc32_combine gives the CRC of, for example, prefix "ab" plus
// three copies of "x" as that of "abxxx", without building the string.
Bomb DeflateRepeated(std::string_view prefix, std::string_view block, size_t repeat,
                     std::string_view suffix) {
    Bomb bomb;
    bomb.stream = DeflatePiece(prefix, Z_FULL_FLUSH);
    const std::string copy = DeflatePiece(block, Z_FULL_FLUSH);
    // Only compressed copies are held: a block compressing to 10 bytes repeated a million times
    // needs about 10 MB here.
    bomb.stream.reserve(bomb.stream.size() + copy.size() * repeat + 64);
    bomb.crc = Crc(0, prefix);
    const uint32_t blockCrc = Crc(0, block);
    for (size_t i = 0; i < repeat; ++i) {
        bomb.stream += copy;
        bomb.crc = uint32_t(crc32_combine(bomb.crc, blockCrc, z_off_t(block.size())));
    }
    bomb.stream += DeflatePiece(suffix, Z_FINISH);
    bomb.crc = Crc(bomb.crc, suffix);
    // block.size() is widened before multiplying, so size stays exact even where size_t has 32
    // bits.
    bomb.size = prefix.size() + uint64_t(block.size()) * repeat + suffix.size();
    return bomb;
}

std::string ZipWithBombs(const std::vector<BombEntry>& bombs, const std::vector<Extra>& stored) {
    std::vector<ziptest::RawEntry> entries;
    for (const BombEntry& b : bombs) {
        ziptest::RawEntry entry(b.name, "");
        entry.method = 8;
        entry.flag = 8;  // sizes and CRC in the directory only
        entry.compressed = b.bomb->stream;
        entry.crc = b.bomb->crc;
        // The field holds 32 bits, so the size is taken modulo 2^32: a bomb of 2^32 + 5 bytes is
        // declared as 5.
        entry.centralUncompressedSize = uint32_t(b.bomb->size);
        entries.push_back(std::move(entry));
    }
    // Stored entries come after all bomb entries in the archive.
    for (const Extra& extra : stored) entries.emplace_back(extra.name, extra.bytes);
    return ziptest::BuildZip(ziptest::RawArchive(std::move(entries)));
}

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // i / 251 adds one for every full 251 bytes, so the values do not simply repeat every 256
    // bytes. For example, i = 3 gives 21, and i = 251 gives 1758 % 256 = 222.
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) % 256);
    return bytes;
}

}  // namespace hostile
