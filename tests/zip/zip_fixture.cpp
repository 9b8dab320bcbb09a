/*
 * Builds raw ZIP containers byte by byte for the tests, with zlib helpers for raw deflate, inflate
 * and CRC-32. BuildZip writes each entry's local header and stored bytes into a body string and
 * its central directory record into a separate string, then joins prefix, body, directory and an
 * end record. The optional fields of RawEntry and RawArchive each replace one computed header
 * value, so a test can build containers whose records disagree or whose counts are wrong. Each
 * deflate stream uses negative window bits, giving raw data with no zlib header or trailer.
 */
#include "tests/zip/zip_fixture.h"

#include "tests/support/le_bytes.h"

#include <zlib.h>

#include <stdexcept>

namespace ziptest {
namespace {

// Emits the four-byte record signature: two letters picked by alternative, then the two
// record-type bytes, such as 3 and 4 for a local header.
void PutSignature(std::string& out, bool alternative, char a, char b) {
    out += alternative ? "KR" : "PK";
    out.push_back(a);
    out.push_back(b);
}

}  // namespace

std::string DeflateRaw(std::string_view data, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound is the largest output this input can produce, so the single Z_FINISH call below
    // must end the stream; any status other than Z_STREAM_END throws.
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

// Every piece except the last ends with Z_FULL_FLUSH and the last with Z_FINISH. When flushes is
// given, it receives the total compressed length after each piece. An init failure returns an
// empty string and leaves flushes untouched.
std::string DeflatePieces(const std::vector<std::string>& pieces, std::vector<size_t>* flushes) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pieces[i].data()));
        z.avail_in = uInt(pieces[i].size());
        const int flush = i + 1 == pieces.size() ? Z_FINISH : Z_FULL_FLUSH;
        int status;
        do {
            char buffer[16384];
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            status = deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (flushes != nullptr) flushes->push_back(out.size());
    }
    deflateEnd(&z);
    return out;
}

std::string InflateRaw(std::string_view stream) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = uInt(stream.size());
    std::string out;
    char buffer[65536];
    int status = Z_OK;
    // Runs until inflate returns anything but Z_OK. Only Z_STREAM_END keeps the output, so
    // truncated or damaged input yields an empty string.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : std::string();
}

uint32_t Crc32(std::string_view data) {
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

// The same n and seed always give the same text. Each step of the linear congruential state
// appends one of the eight words and a digit, and the result is then cut to exactly n bytes.
std::string SampleText(size_t n, unsigned seed) {
    static const char* const words[] = {"<item>", "alpha ",  "beta ", "</item>\n",
                                        "gamma=", "\"42\" ", "delta", "<x/>"};
    std::string out;
    out.reserve(n + 16);
    unsigned state = seed * 2654435761u + 12345u;
    while (out.size() < n) {
        state = state * 1103515245u + 12345u;
        out += words[(state >> 16) % 8];
        out += char('0' + (state >> 8) % 10);
    }
    out.resize(n);
    return out;
}

std::string BuildZip(const RawArchive& archive) {
    std::string body;
    std::string directory;
    for (const RawEntry& e : archive.entries) {
        // An explicit compressed override wins; otherwise method 8 deflates data and any other
        // method stores it unchanged. The CRC always comes from the uncompressed data unless crc
        // is set.
        const std::string stored = e.compressed ? *e.compressed : e.method == 8 ? DeflateRaw(e.data) : e.data;
        const uint32_t crc = e.crc ? *e.crc : Crc32(e.data);
        const uint32_t localOffset = uint32_t(body.size());
        const std::string& localName = e.localName ? *e.localName : e.name;

        PutSignature(body, e.alternativeLocal, 3, 4);
        qtest::AppendLe16(body, 20);
        qtest::AppendLe16(body, e.flag);
        qtest::AppendLe16(body, e.localMethod ? *e.localMethod : e.method);
        qtest::AppendLe32(body, 0x00200000);
        qtest::AppendLe32(body, e.localCrc ? *e.localCrc : crc);
        qtest::AppendLe32(body, e.localCompressedSize ? *e.localCompressedSize : uint32_t(stored.size()));
        // The local uncompressed size is always the real data length, while the central copy can
        // be overridden.
        qtest::AppendLe32(body, uint32_t(e.data.size()));
        qtest::AppendLe16(body, uint32_t(localName.size()));
        qtest::AppendLe16(body, uint32_t(e.localExtra.size()));
        body += localName;
        body += e.localExtra;
        body += stored;

        PutSignature(directory, e.alternativeCentral, 1, 2);
        qtest::AppendLe16(directory, 20);
        qtest::AppendLe16(directory, 20);
        qtest::AppendLe16(directory, e.flag);
        qtest::AppendLe16(directory, e.method);
        qtest::AppendLe32(directory, 0x00200000);
        qtest::AppendLe32(directory, crc);
        qtest::AppendLe32(directory, uint32_t(stored.size()));
        qtest::AppendLe32(directory,
                          e.centralUncompressedSize ? *e.centralUncompressedSize : uint32_t(e.data.size()));
        qtest::AppendLe16(directory, uint32_t(e.name.size()));
        qtest::AppendLe16(directory, uint32_t(e.centralExtra.size()));
        qtest::AppendLe16(directory, uint32_t(e.comment.size()));
        qtest::AppendLe16(directory, 0);
        qtest::AppendLe16(directory, 0);
        qtest::AppendLe32(directory, 0);
        // localOffset counts from the start of body, so archive.prefix is not included in it.
        qtest::AppendLe32(directory, localOffset);
        directory += e.name;
        directory += e.centralExtra;
        directory += e.comment;
    }
    std::string out = archive.prefix + body + directory;
    // Truncated to 16 bits. entriesOnDisk and entriesTotal can replace it, for example 0xFFFF or
    // 1000 for a four-entry directory.
    const uint16_t count = uint16_t(archive.entries.size());
    PutSignature(out, archive.alternativeEnd, 5, 6);
    qtest::AppendLe16(out, archive.thisDisk.value_or(0));
    qtest::AppendLe16(out, archive.directoryDisk.value_or(0));
    qtest::AppendLe16(out, archive.entriesOnDisk.value_or(count));
    qtest::AppendLe16(out, archive.entriesTotal.value_or(count));
    qtest::AppendLe32(out, archive.directorySize.value_or(uint32_t(directory.size())));
    // By default the directory offset is body.size(), the point where the directory starts counted
    // without the prefix.
    qtest::AppendLe32(out, archive.directoryOffset.value_or(uint32_t(body.size())));
    qtest::AppendLe16(out, archive.commentLength.value_or(uint16_t(archive.comment.size())));
    out += archive.comment;
    return out;
}

}  // namespace ziptest
