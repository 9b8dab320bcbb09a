// The record layer's writing side: headers, flags, dates and signatures of
// written entries, limits of the format, and failing file functions.

#include "quenzil/archive/zip/zip_dos_date.h"
#include "quenzil/archive/zip/zip_records.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/zip/zip_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

using qtest::Le16At;
using qtest::Le32At;

namespace {

// Offsets of the records in a written archive with no archive comment.
struct Layout {
    // Offset of the end record; with no archive comment it is the last 22 bytes of the archive.
    size_t end;
    // Offset of the first central header, as the end record gives it at its byte 16.
    size_t directory;
};

Layout Locate(const std::string& bytes) {
    // The end record is 22 bytes with no comment, so a 100-byte archive has it at 78; its 32-bit
    // field at +16 holds the start of the central directory.
    const size_t end = bytes.size() - 22;
    return {end, Le32At(bytes, end + 16)};
}

// Writes one entry with the given method and level and returns the file.
std::string WriteOne(const qtest::TempDir& dir, const std::string& data, int method, int level,
                     const zip_fileinfo* info, bool alternative = false) {
    zipFile file = zipCreate(dir.WideFile("w.zip"));
    EXPECT_NE(nullptr, file);
    // The same alternative value goes to the entry and to zipClose, so every record of the archive
    // is written in one signature form.
    EXPECT_EQ(ZIP_OK, zipOpenNewFileInZip(file, "entry", info, nullptr, 0, nullptr, 0, nullptr, method, level,
                                          alternative));
    EXPECT_EQ(ZIP_OK, zipWriteInFileInZip(file, data.data(), uint32_t(data.size())));
    EXPECT_EQ(ZIP_OK, zipClose(file, nullptr, alternative));
    // The archive is read back only after zipClose, once the central directory and end record are
    // on disk.
    return qtest::ReadFileBytes(dir.File("w.zip"));
}

TEST(ZipRecordsWriteTest, LevelsChooseMethodFlagAndCompression) {
    qtest::TempDir dir;
    const std::string data = ziptest::SampleText(30000);
    struct Case {
        int method;
        int level;
        uint16_t flag;
    };
    // The expected flag depends on the level: 1 gives 6, 2 gives 4, 8 and 9 give 2, and every
    // other level gives 0; the last case shows the flag is set for method 0 with level 9 too.
    const Case cases[] = {{0, 0, 0}, {8, 0, 0}, {8, 1, 6}, {8, 2, 4},  {8, 3, 0}, {8, 6, 0},
                          {8, 7, 0}, {8, 8, 2}, {8, 9, 2}, {8, -1, 0}, {0, 9, 2}};
    // All-zero info gives the date word 0x00200000, which shows up below as time 0 at offset 10
    // and date 0x0020 at offset 12.
    const zip_fileinfo zero{};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " level " << c.level);
        const std::string bytes = WriteOne(dir, data, c.method, c.level, &zero);
        const Layout at = Locate(bytes);
        // Local header: flag, method, date, then CRC and sizes patched in.
        EXPECT_EQ(20, Le16At(bytes, 4));
        EXPECT_EQ(c.flag, Le16At(bytes, 6));
        EXPECT_EQ(c.method, Le16At(bytes, 8));
        EXPECT_EQ(0x0000, Le16At(bytes, 10));
        EXPECT_EQ(0x0020, Le16At(bytes, 12));
        EXPECT_EQ(ziptest::Crc32(data), Le32At(bytes, 14));
        const uint32_t compressed = Le32At(bytes, 18);
        EXPECT_EQ(data.size(), Le32At(bytes, 22));
        // The central header says the same.
        EXPECT_EQ(0, Le16At(bytes, at.directory + 4));
        EXPECT_EQ(c.flag, Le16At(bytes, at.directory + 8));
        EXPECT_EQ(c.method, Le16At(bytes, at.directory + 10));
        // Time and date are read as one 32-bit word, with the date in the high half.
        EXPECT_EQ(0x00200000u, Le32At(bytes, at.directory + 12));
        EXPECT_EQ(ziptest::Crc32(data), Le32At(bytes, at.directory + 16));
        EXPECT_EQ(compressed, Le32At(bytes, at.directory + 20));
        // Offset 42 holds the local header's offset, which is 0 for the only entry.
        EXPECT_EQ(0u, Le32At(bytes, at.directory + 42));
        // The data follows the 30-byte local header and the 5-byte name "entry"; there is no extra
        // field.
        const std::string stored = bytes.substr(30 + 5, compressed);
        if (c.method == 0) {
            EXPECT_EQ(data, stored);
        } else {
            EXPECT_EQ(data, ziptest::InflateRaw(stored));
            // Level 0 and level -1 are left out here, so only positive levels must at least halve
            // the compressible sample text.
            if (c.level > 0) {
                EXPECT_LT(compressed, data.size() / 2);
            }
        }
    }
}

TEST(ZipRecordsWriteTest, SignatureFormFollowsTheFlag) {
    qtest::TempDir dir;
    for (bool alternative : {false, true}) {
        const std::string bytes = WriteOne(dir, "data", 8, 6, nullptr, alternative);
        const Layout at = Locate(bytes);
        // With the flag set, all three signatures start with "KR" instead of "PK"; the two bytes
        // after them are the same.
        const std::string form = alternative ? "KR" : "PK";
        EXPECT_EQ(form + "\x03\x04", bytes.substr(0, 4));
        EXPECT_EQ(form + "\x01\x02", bytes.substr(at.directory, 4));
        EXPECT_EQ(form + "\x05\x06", bytes.substr(at.end, 4));
        // Without a date record, time and date are 0.
        EXPECT_EQ(0u, Le32At(bytes, 10));
    }
}

TEST(ZipRecordsWriteTest, DosDateRule) {
    struct Case {
        zip_fileinfo info;
        uint32_t expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x00200000},
        // 2024-03-15 13:45:30: date (44 << 9) | (3 << 5) | 15, time (13 << 11) | (45 << 5) | 15.
        {{30, 45, 13, 15, 2, 2024, 0, 0, 0},
         (((44u << 9) | (3u << 5) | 15u) << 16) | (13u << 11) | (45u << 5) | 15u},
        // Two-digit years count from 1900; small values are taken as they are.
        {{0, 0, 0, 1, 0, 99, 0, 0, 0}, ((19u << 9) | (1u << 5) | 1u) << 16},
        {{0, 0, 0, 1, 0, 80, 0, 0, 0}, ((80u << 9) | (1u << 5) | 1u) << 16},
        // 1980 itself is taken as 1900 + 80: 1900 keeps its low 7 bits (108).
        {{0, 0, 0, 1, 0, 1980, 0, 0, 0}, ((108u << 9) | (1u << 5) | 1u) << 16},
        {{0, 0, 0, 1, 0, 1981, 0, 0, 0}, ((1u << 9) | (1u << 5) | 1u) << 16},
        // A given DOS date word wins.
        {{30, 45, 13, 15, 2, 2024, 0x12345678, 0, 0}, 0x12345678},
    };
    // Each case compares the whole word: date in the high 16 bits, time in the low 16 bits with
    // seconds halved (30 s is stored as 15); tm_year is printed with any failure.
    for (const Case& c : cases) EXPECT_EQ(c.expected, quenzil::zip::DosDateTime(c.info)) << c.info.tm_year;
}

TEST(ZipRecordsWriteTest, EntryFieldsAndArchiveComment) {
    qtest::TempDir dir;
    zipFile file = zipCreate(dir.WideFile("f.zip"));
    ASSERT_NE(nullptr, file);
    zip_fileinfo info{};
    info.internal_fa = 0;
    info.external_fa = 0x81A40000;
    // A null name, a 3-byte local extra, a 7-byte central extra and the comment "note", with
    // method 0 and level 0; nothing is written to this entry, so it is stored with no data.
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(file, nullptr, &info, "LOC", 3, "CENTRAL", 7, "note", 0, 0));
    // Starting the next entry finishes this one.
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(file, "text", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, 6));
    const std::string text = ziptest::SampleText(5000);
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(file, text.data(), uint32_t(text.size())));
    ASSERT_EQ(ZIP_OK, zipClose(file, "archive comment"));
    const std::string bytes = qtest::ReadFileBytes(dir.File("f.zip"));

    // The local header is 30 bytes, followed directly by the one-byte name and the local extra.
    EXPECT_EQ("-LOC", bytes.substr(30, 4));  // a null name is "-"
    // The end record takes 22 bytes and is followed by the 15-byte archive comment.
    const size_t end = bytes.size() - 22 - 15;
    EXPECT_EQ("archive comment", bytes.substr(end + 22));
    // Offset 20 gives the comment length, and offsets 8 and 10 give the entry counts, here on this
    // disk and in all.
    EXPECT_EQ(15, Le16At(bytes, end + 20));
    EXPECT_EQ(2, Le16At(bytes, end + 8));
    EXPECT_EQ(2, Le16At(bytes, end + 10));
    const size_t directory = Le32At(bytes, end + 16);
    // Offset 12 gives the directory size, which must reach exactly to the end record.
    EXPECT_EQ(Le32At(bytes, end + 12), end - directory);
    // The 46-byte central header is followed by the name, the central extra and the entry comment,
    // 1 + 7 + 4 = 12 bytes.
    EXPECT_EQ("-CENTRALnote", bytes.substr(directory + 46, 12));
    // The external attributes are kept as given, at offset 38.
    EXPECT_EQ(0x81A40000u, Le32At(bytes, directory + 38));
    // The second header follows the first; deflated text is marked as text.
    const size_t second = directory + 46 + 12;
    EXPECT_EQ("text", bytes.substr(second + 46, 4));
    // The internal attributes at offset 36 hold 1 for the deflated text entry, even though the
    // caller gave none.
    EXPECT_EQ(1, Le16At(bytes, second + 36));
    // The second local header starts after the first one's 30 + 1 + 3 bytes, since the first entry
    // has no data.
    EXPECT_EQ(30u + 1 + 3, Le32At(bytes, second + 42));
}

TEST(ZipRecordsWriteTest, RefusedArguments) {
    qtest::TempDir dir;
    zipFile file = zipCreate(dir.WideFile("r.zip"));
    ASSERT_NE(nullptr, file);
    // 0x10000 is one more than a 16-bit length field can hold, so it is used for both the name and
    // the extra.
    const std::string longName(0x10000, 'n');
    struct Case {
        const char* what;
        const char* name;
        const void* extra;
        uint32_t extraSize;
        int method;
        int level;
        int expected;
    };
    // Method and length errors give ZIP_PARAMERROR, while out-of-range levels come back as zlib's
    // Z_STREAM_ERROR.
    const Case cases[] = {
        {"method 12", "a", nullptr, 0, 12, 6, ZIP_PARAMERROR},
        {"method -1", "a", nullptr, 0, -1, 6, ZIP_PARAMERROR},
        {"name of 64 KiB", longName.c_str(), nullptr, 0, 8, 6, ZIP_PARAMERROR},
        {"extra size without bytes", "a", nullptr, 5, 8, 6, ZIP_PARAMERROR},
        {"extra of 64 KiB", "a", longName.data(), 0x10000, 8, 6, ZIP_PARAMERROR},
        {"level 10", "a", nullptr, 0, 8, 10, Z_STREAM_ERROR},
        {"level -2", "a", nullptr, 0, 8, -2, Z_STREAM_ERROR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, zipOpenNewFileInZip(file, c.name, nullptr, c.extra, c.extraSize, nullptr, 0,
                                                  nullptr, c.method, c.level))
            << c.what;
    // Nothing is open after a refusal.
    EXPECT_EQ(ZIP_PARAMERROR, zipWriteInFileInZip(file, "x", 1));
    EXPECT_EQ(ZIP_PARAMERROR, zipCloseFileInZip(file));
    const std::string longComment(0x10000, 'c');
    // A comment of 0x10000 bytes does not fit the end record's 16-bit length.
    EXPECT_EQ(ZIP_PARAMERROR, zipClose(file, longComment.c_str()));
    // The refused comment is left out; the archive is still written.
    EXPECT_EQ(22u, qtest::ReadFileBytes(dir.File("r.zip")).size());
    EXPECT_EQ(ZIP_PARAMERROR, zipClose(nullptr, nullptr));
    // The parent directory does not exist, so no archive can be created.
    EXPECT_EQ(nullptr, zipCreate(dir.WideFile("missing/r.zip")));
}

TEST(ZipRecordsWriteTest, EntryCountStopsAtTheEndRecordLimit) {
    qtest::TempDir dir;
    zipFile file = zipCreate(dir.WideFile("many.zip"));
    ASSERT_NE(nullptr, file);
    // 0xFFFF is the most that the end record's 16-bit entry count can hold; each open also
    // finishes the entry before it.
    for (int i = 0; i < 0xFFFF; ++i) {
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(file, "e", nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0));
    }
    EXPECT_EQ(ZIP_PARAMERROR, zipOpenNewFileInZip(file, "e", nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0));
    ASSERT_EQ(ZIP_OK, zipClose(file, nullptr));
    // 0xFFFF entries are walked to the end of the directory.
    unzFile reader = unzOpen(dir.WideFile("many.zip"));
    ASSERT_NE(nullptr, reader);
    // The reader starts on the first entry, so the count starts at 1 and each successful step adds
    // one.
    int count = 1;
    while (unzGoToNextFile(reader) == UNZ_OK) ++count;
    EXPECT_EQ(0xFFFF, count);
    unzClose(reader);
}

// File functions over the default ones that fail after a budget of bytes written,
// or refuse seeks.
struct Faulty {
    // The default functions that every wrapper forwards to, each with base.opaque.
    zlib_filefunc_def base;
    // Bytes that may still be written; each write is cut to what is left, and once it reaches 0
    // every write writes nothing.
    size_t writeBudget = SIZE_MAX;
    // When set, every seek fails with -1.
    bool refuseSeek = false;
};

// Setting table.opaque to faulty hands each captureless lambda its Faulty, so faulty must outlive
// every use of the returned table.
zlib_filefunc_def FaultyFunctions(Faulty* faulty) {
    fill_default_filefunc(&faulty->base);
    zlib_filefunc_def table = faulty->base;
    table.opaque = faulty;
    table.zopen_file = [](void* o, const char16_t* p, int m) {
        auto* f = static_cast<Faulty*>(o);
        return f->base.zopen_file(f->base.opaque, p, m);
    };
    table.zread_file = [](void* o, void* s, void* b, uint32_t n) {
        auto* f = static_cast<Faulty*>(o);
        return f->base.zread_file(f->base.opaque, s, b, n);
    };
    table.zwrite_file = [](void* o, void* s, const void* b, uint32_t n) {
        auto* f = static_cast<Faulty*>(o);
        // A budget of 10 against a 31-byte header passes 10 bytes, and the short count that comes
        // back is what the archive code sees as a failed write.
        const uint32_t allowed = uint32_t(std::min<size_t>(n, f->writeBudget));
        f->writeBudget -= allowed;
        return f->base.zwrite_file(f->base.opaque, s, b, allowed);
    };
    table.ztell_file = [](void* o, void* s) {
        auto* f = static_cast<Faulty*>(o);
        return f->base.ztell_file(f->base.opaque, s);
    };
    table.zseek_file = [](void* o, void* s, int64_t off, int origin) -> int64_t {
        auto* f = static_cast<Faulty*>(o);
        if (f->refuseSeek) return -1;
        return f->base.zseek_file(f->base.opaque, s, off, origin);
    };
    table.zclose_file = [](void* o, void* s) {
        auto* f = static_cast<Faulty*>(o);
        return f->base.zclose_file(f->base.opaque, s);
    };
    table.zerror_file = [](void* o, void* s) {
        auto* f = static_cast<Faulty*>(o);
        return f->base.zerror_file(f->base.opaque, s);
    };
    return table;
}

TEST(ZipRecordsWriteTest, FailingWritesAreReported) {
    qtest::TempDir dir;
    const std::string data = ziptest::SampleText(200000, 3);
    struct Case {
        const char* what;
        size_t budget;
        bool refuseSeek;
        int open, write, close, finish;
    };
    // Expected results of the entry open, the data write, the entry close and the archive close,
    // in that order.
    const Case cases[] = {
        {"local header cut", 10, false, ZIP_ERRNO, ZIP_PARAMERROR, ZIP_PARAMERROR, ZIP_ERRNO},
        {"data cut", 20000, false, ZIP_OK, ZIP_ERRNO, ZIP_ERRNO, ZIP_ERRNO},
        {"seek back refused", SIZE_MAX, true, ZIP_OK, ZIP_OK, ZIP_ERRNO, ZIP_OK},
        {"all fine", SIZE_MAX, false, ZIP_OK, ZIP_OK, ZIP_OK, ZIP_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Faulty for each case, so no budget is carried over; the table is built from it
        // after its fields are set.
        Faulty faulty;
        faulty.writeBudget = c.budget;
        faulty.refuseSeek = c.refuseSeek;
        const zlib_filefunc_def table = FaultyFunctions(&faulty);
        zipFile file = zipCreate2(dir.WideFile("f.zip"), &table);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(c.open, zipOpenNewFileInZip(file, "e", nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0));
        EXPECT_EQ(c.write, zipWriteInFileInZip(file, data.data(), uint32_t(data.size())));
        EXPECT_EQ(c.close, zipCloseFileInZip(file));
        EXPECT_EQ(c.finish, zipClose(file, nullptr));
    }
}

TEST(ZipFileFunctionsTest, OpenModesAndSeekOrigins) {
    qtest::TempDir dir;
    qtest::WriteFileBytes(dir.File("existing"), "0123456789");
    zlib_filefunc_def table;
    fill_default_filefunc(&table);
    // The default table has no opaque value, so these calls pass nullptr.
    EXPECT_EQ(nullptr, table.opaque);
    struct Case {
        const char* file;
        int mode;
        bool opens;
        bool writable;
        bool truncates;
    };
    // Modes 1 and 1|4 open an existing file read-only, 2|4 and 3|4 open it writable without
    // truncating, 2|8 truncates or creates, and 2 or 0 alone open nothing.
    const Case cases[] = {
        {"existing", 1, true, false, false},    {"existing", 5, true, false, false},
        {"existing", 2 | 4, true, true, false}, {"existing", 3 | 4, true, true, false},
        {"existing", 2 | 8, true, true, true},  {"created", 2 | 8, true, true, true},
        {"missing", 1, false, false, false},    {"missing", 2 | 4, false, false, false},
        {"existing", 2, false, false, false},   {"existing", 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " mode " << c.mode);
        // Rewritten before each case, because the writable cases change it.
        qtest::WriteFileBytes(dir.File("existing"), "0123456789");
        const std::u16string path = dir.WideFile(c.file);
        void* stream = table.zopen_file(nullptr, path.c_str(), c.mode);
        EXPECT_EQ(c.opens, stream != nullptr);
        if (stream == nullptr) continue;
        // "AB" goes at the start, so a file kept whole reads "AB23456789".
        EXPECT_EQ(c.writable, table.zwrite_file(nullptr, stream, "AB", 2) == 2);
        // After a refused write, whether fclose reports the stream's error
        // differs between C libraries; only a written stream must close cleanly.
        const int closed = table.zclose_file(nullptr, stream);
        if (c.writable) {
            EXPECT_EQ(0, closed);
        }
        const std::string content = qtest::ReadFileBytes(dir.File(c.file));
        if (c.writable) {
            EXPECT_EQ(c.truncates ? "AB" : "AB23456789", content);
        }
    }
    // A null path opens nothing.
    EXPECT_EQ(nullptr, table.zopen_file(nullptr, nullptr, 1));

    const std::u16string path = dir.WideFile("existing");
    void* stream = table.zopen_file(nullptr, path.c_str(), 1);
    ASSERT_NE(nullptr, stream);
    char buffer[4] = {};
    // SEEK_SET to 3 and then SEEK_CUR by 2 leave the position at 5.
    EXPECT_EQ(0, table.zseek_file(nullptr, stream, 3, ZLIB_FILEFUNC_SEEK_SET));
    EXPECT_EQ(0, table.zseek_file(nullptr, stream, 2, ZLIB_FILEFUNC_SEEK_CUR));
    EXPECT_EQ(5, table.ztell_file(nullptr, stream));
    // Two bytes before the end is position 8, so a 4-byte read gets only "89".
    EXPECT_EQ(0, table.zseek_file(nullptr, stream, -2, ZLIB_FILEFUNC_SEEK_END));
    EXPECT_EQ(2u, table.zread_file(nullptr, stream, buffer, 4));
    EXPECT_EQ("89", std::string(buffer, 2));
    // An unknown origin and a negative absolute position are both refused with -1, and the
    // position stays at 10, where the read left it.
    EXPECT_EQ(-1, table.zseek_file(nullptr, stream, 0, 3));
    EXPECT_EQ(-1, table.zseek_file(nullptr, stream, -1, ZLIB_FILEFUNC_SEEK_SET));
    EXPECT_EQ(10, table.ztell_file(nullptr, stream));
    EXPECT_EQ(0, table.zerror_file(nullptr, stream));
    EXPECT_EQ(0, table.zclose_file(nullptr, stream));
}

}  // namespace
