// Blob windows in any order over entries of a few MiB, read through the
// container's checkpoints (spaced closely here so that many are taken and
// thinned): the bytes, the cost of going back, damage before and after
// checkpoints, and the CRC check of windows that end at the entry's end.

#include "quenzil/archive/blob/blob_archive.h"
#include "quenzil/archive/blob/blob_file_info.h"
#include "quenzil/archive/zip/zip_archive.h"
#include "quenzil/archive/zip/zip_checkpoints.h"
#include "quenzil/archive/zip/zip_stats.h"
#include "quenzil/errors/zip_archive_error.h"
#include "tests/blob/blob_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/zip/zip_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quenzil::zip::CheckpointCache;
using quenzil::zip::CheckpointIndex;
using quenzil::zip::InflateCheckpoint;

constexpr uint32_t kSpacing = 16384;
constexpr size_t kEntrySize = 3u << 20;

struct Window {
    int32_t offset;
    int32_t size;
};

enum class Order { kForward, kBackward, kAlternating, kRandom };

// Windows over an entry of size bytes: some cross its end, some start past it.
std::vector<Window> Windows(Order order, int32_t size) {
    std::vector<Window> windows;
    switch (order) {
        case Order::kForward:
        case Order::kBackward:
            for (int32_t k = 0; k < 40; ++k) windows.push_back({k * (size / 40) + k * 37, 5000 + k * 311});
            if (order == Order::kBackward) std::reverse(windows.begin(), windows.end());
            break;
        case Order::kAlternating:
            for (int32_t k = 0; k < 40; ++k)
                windows.push_back(k % 2 == 0 ? Window{k * 997, 3000}
                                             : Window{size - 2000 - k * 5003, 4000 + k});
            break;
        case Order::kRandom: {
            std::mt19937 random(20261212);
            for (int k = 0; k < 60; ++k) {
                const int32_t offset = int32_t(random() % uint32_t(size + 100));
                windows.push_back({offset, 1 + int32_t(random() % 40000)});
            }
            break;
        }
    }
    return windows;
}

const char* OrderName(Order order) {
    switch (order) {
        case Order::kForward:
            return "forward";
        case Order::kBackward:
            return "backward";
        case Order::kAlternating:
            return "alternating";
        case Order::kRandom:
            return "random";
    }
    return "?";
}

// The bytes a window of bytes holds.
std::string Expected(const std::string& bytes, const Window& w) {
    if (size_t(w.offset) >= bytes.size()) return {};
    return bytes.substr(size_t(w.offset), size_t(w.size));
}

// Reads a positioned window's size bytes, no more, in steps that do not
// divide the buffer size; shorter at the end of the entry.
std::string ReadBytes(MSAXBlobFileInfo& blob, int32_t size) {
    std::string out;
    char chunk[3001];
    while (int32_t(out.size()) < size) {
        const int32_t got =
            blob.ReadBuffer(chunk, std::min<int32_t>(sizeof chunk, size - int32_t(out.size())));
        if (got == 0) break;
        out.append(chunk, size_t(got));
    }
    return out;
}

std::string ReadWindow(MSAXBlobFileInfo& blob, const Window& w) {
    if (!blob.Initialise(w.offset, w.size)) throw std::logic_error("window refused");
    return ReadBytes(blob, w.size);
}

// A container with one entry "big" holding bytes at level.
class OneEntry {
public:
    OneEntry(const std::string& bytes, ESAXCompressionLevel level) {
        blobtest::WriteContainer(dir.WideFile("c.zip"), {{"big", level, bytes}});
    }
    std::u16string Path() const { return dir.WideFile("c.zip"); }

    qtest::TempDir dir;
};

// The same bytes whatever the order of the windows, stored or deflated, read
// through one entry object (the entry restarts in place) and through the blob
// store (which closes the entry after its last byte, so the checkpoints must
// outlive it).
TEST(BlobCheckpoints, WindowsInAnyOrderDeliverTheEntrysBytes) {
    const std::string bytes = ziptest::SampleText(kEntrySize, 5);
    for (ESAXCompressionLevel level : {eSAXCompressionNone, eSAXCompressionFastest, eSAXCompressionBest}) {
        OneEntry fx(bytes, level);
        for (Order order : {Order::kForward, Order::kBackward, Order::kAlternating, Order::kRandom}) {
            SCOPED_TRACE(std::string(OrderName(order)) + " level " + std::to_string(int(level)));
            const std::vector<Window> windows = Windows(order, int32_t(bytes.size()));

            MZipArchive archive;
            ASSERT_TRUE(archive.Open(fx.Path()));
            archive.KeepCheckpoints(kSpacing);
            MSAXBlobFileInfo blob(&archive, "big");
            for (const Window& w : windows) {
                ASSERT_EQ(ReadWindow(blob, w), Expected(bytes, w)) << "window at " << w.offset;
            }

            MSAXBlobArchive store(fx.Path(), kSpacing);
            for (const Window& w : windows) {
                MSAXBlobFileInfo* info = store.GetBlobFileInfo("big", w.offset, w.size);
                ASSERT_NE(info, nullptr);
                ASSERT_EQ(ReadBytes(*info, w.size), Expected(bytes, w)) << "window at " << w.offset;
                store.ReleaseFinishedBlob();
            }
        }
    }
}

// Going back costs about the distance to the nearest checkpoint, not the
// distance from the entry's start, also when the store has closed the entry
// in between.
TEST(BlobCheckpoints, WindowsAlternatingStartAndEndInflateLittleMoreThanOnePass) {
    const std::string bytes = ziptest::SampleText(kEntrySize, 9);
    for (ESAXCompressionLevel level : {eSAXCompressionNone, eSAXCompressionDefault}) {
        SCOPED_TRACE(int(level));
        OneEntry fx(bytes, level);
        MSAXBlobArchive store(fx.Path(), kSpacing);
        const uint64_t before = ZipBytesProduced();
        for (int k = 0; k < 20; ++k) {
            const Window w =
                k % 2 == 0 ? Window{100, 2000} : Window{int32_t(kEntrySize) - 3000 - k, 3000 + k};
            MSAXBlobFileInfo* info = store.GetBlobFileInfo("big", w.offset, w.size);
            ASSERT_EQ(ReadBytes(*info, w.size), Expected(bytes, w));
            store.ReleaseFinishedBlob();
            EXPECT_EQ(store.HasCurrentEntry(), k % 2 == 0) << "the store closes the entry after its end";
        }
        // Ten passes from the start would produce 30 MiB.
        EXPECT_LT(ZipBytesProduced() - before, 2 * kEntrySize);
    }
}

// Reads exactly length bytes of an open entry from offset after SeekFile;
// "failed" when a read throws.
std::string ReadAt(MZipArchive& archive, MZipFile& file, uint32_t offset, uint32_t length) {
    try {
        uint32_t at = archive.SeekFile(file, offset);
        std::string out;
        std::vector<char> chunk(65536);
        while (at < offset) {
            const int got = archive.ReadFile(file, chunk.data(), std::min<uint32_t>(65536, offset - at));
            if (got <= 0) return "short";
            at += uint32_t(got);
        }
        while (out.size() < length) {
            const int got = archive.ReadFile(file, chunk.data(),
                                             std::min<uint32_t>(65536, length - uint32_t(out.size())));
            if (got <= 0) return "short";
            out.append(chunk.data(), size_t(got));
        }
        return out;
    } catch (const MZipArchiveError::MDeflate&) {
        return "failed";
    }
}

// A deflated entry whose stream turns bad part way: a checkpoint never lies
// past the damage, so every read that needs bytes at or past it fails,
// whatever came before, and reads before it deliver sound bytes. The blob
// layer pulls up to a buffer or two beyond a window, so a window that ends
// that close before the damage may fail too, but never reads as good.
TEST(BlobCheckpoints, DamagedStreamFailsEveryReadThatReachesTheDamage) {
    const std::string bytes = ziptest::SampleText(2u << 20, 3);
    for (uint32_t damage : {kSpacing / 2, 700000u, uint32_t(bytes.size()) - 5000}) {
        SCOPED_TRACE(damage);
        std::vector<size_t> flushes;
        const std::string stream =
            ziptest::DeflatePieces({bytes.substr(0, damage), bytes.substr(damage)}, &flushes);
        ziptest::RawEntry entry("big", bytes);
        entry.method = 8;
        entry.compressed = stream.substr(0, flushes[0]) + std::string("\xfe\xff\xff\xff\xff\xff", 6);
        qtest::TempDir dir;
        qtest::WriteFileBytes(dir.File("c.zip"), ziptest::BuildZip(ziptest::RawArchive({entry})));

        // The record layer, after a pass that took checkpoints up to the damage.
        MZipArchive archive;
        ASSERT_TRUE(archive.Open(dir.WideFile("c.zip")));
        archive.KeepCheckpoints(kSpacing);
        MZipFile file = archive.OpenFile("big");
        EXPECT_EQ(ReadAt(archive, file, 0, uint32_t(bytes.size())), "failed");
        struct Read {
            uint32_t offset, length;
        };
        const Read reads[] = {{damage - 10, 10},     {damage - 10, 11}, {damage + 1000, 10},
                              {damage - 1, 1},       {damage, 1},       {0, 100},
                              {damage - 5000, 5000}, {damage + 5, 1},   {damage / 2, damage / 2}};
        for (const Read& r : reads) {
            SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.length));
            const std::string got = ReadAt(archive, file, r.offset, r.length);
            if (r.offset + r.length > damage)
                EXPECT_EQ(got, "failed");
            else
                EXPECT_EQ(got, bytes.substr(r.offset, r.length));
        }
        archive.CloseFile(file);

        // Blob windows through the store, in random order.
        std::vector<Window> windows = Windows(Order::kRandom, int32_t(bytes.size()));
        windows.insert(windows.begin(), {{0, int32_t(damage) - 10}, {int32_t(damage) - 10, 10}});
        windows.push_back({int32_t(damage) - 20, 21});
        MSAXBlobArchive store(dir.WideFile("c.zip"), kSpacing);
        for (const Window& w : windows) {
            SCOPED_TRACE(w.offset);
            const uint64_t end = uint64_t(w.offset) + uint64_t(w.size);
            std::string got;
            try {
                MSAXBlobFileInfo* info = store.GetBlobFileInfo("big", w.offset, w.size);
                got = ReadBytes(*info, w.size);
            } catch (const MZipArchiveError::MDeflate&) {
                EXPECT_GT(end + 2 * MSAXBlobFileInfo::kBufferSize, damage)
                    << "a window well before the damage failed";
                continue;
            }
            EXPECT_LE(end, damage) << "a window reaching the damage read as good";
            EXPECT_EQ(got, Expected(bytes, w));
        }
    }
}

// Entries whose bytes differ from the recorded CRC-32 (one byte changed before
// the checkpoints or after the last one): a window that ends at the entry's end
// fails also when it resumed from a checkpoint; windows that stop earlier
// deliver the bytes. A sound entry never fails that way (the windows of the
// other tests end at its end from checkpoints too).
TEST(BlobCheckpoints, WindowsEndingAtTheEndCheckTheCrcFromACheckpoint) {
    const std::string sound = ziptest::SampleText(1u << 20, 4);
    for (uint16_t method : {uint16_t(0), uint16_t(8)}) {
        for (size_t changed : {size_t(100), sound.size() - 100}) {
            SCOPED_TRACE(std::to_string(method) + " at " + std::to_string(changed));
            std::string damaged = sound;
            damaged[changed] = char(damaged[changed] ^ 0x20);
            ziptest::RawEntry entry("big", damaged);
            entry.method = method;
            entry.crc = ziptest::Crc32(sound);
            qtest::TempDir dir;
            qtest::WriteFileBytes(dir.File("c.zip"), ziptest::BuildZip(ziptest::RawArchive({entry})));

            const int32_t size = int32_t(sound.size());
            const Window windows[] = {{0, size},           {size - 50, 50},  {size / 2, 10},
                                      {size - 5000, 5000}, {size / 3, size}, {7, 9}};
            MSAXBlobArchive store(dir.WideFile("c.zip"), kSpacing);
            for (const Window& w : windows) {
                SCOPED_TRACE(w.offset);
                const bool toTheEnd = w.offset + w.size >= size;
                try {
                    MSAXBlobFileInfo* info = store.GetBlobFileInfo("big", w.offset, w.size);
                    EXPECT_EQ(ReadBytes(*info, w.size), Expected(damaged, w));
                    EXPECT_FALSE(toTheEnd) << "the CRC mismatch went unnoticed";
                } catch (const MZipArchiveError::MDeflate&) {
                    EXPECT_TRUE(toTheEnd);
                }
                store.ReleaseFinishedBlob();
            }
        }
    }
}

// A good window, then one that fails, then a later one: the entry restarts
// behind the blob layer's position after the failure, and the later window
// must still deliver its own bytes (or fail), never bytes of another offset.
// The default spacing leaves the last point before the damage far behind it.
TEST(BlobCheckpoints, WindowAfterAFailedOneDeliversItsOwnBytes) {
    const std::string small = ziptest::SampleText(100, 5);
    const std::string big = ziptest::SampleText(2u << 20, 6);
    const uint32_t damage = 1300000;
    std::vector<size_t> flushes;
    const std::string cut =
        ziptest::DeflatePieces({big.substr(0, damage), big.substr(damage)}, &flushes).substr(0, flushes[0]);
    struct Case {
        const char* label;
        std::string bytes;
        uint16_t method;
        std::optional<std::string> compressed;  // replaces the entry's encoding
        bool wrongCrc;
        Window good, failing, later;
        bool laterReads;  // else the later window fails too
    };
    const Case cases[] = {
        {"stored, wrong CRC", small, 0, std::nullopt, true, {0, 50}, {50, 50}, {60, 10}, true},
        {"deflated, wrong CRC", small, 8, std::nullopt, true, {0, 50}, {50, 50}, {60, 10}, true},
        {"deflated, damaged in the middle",
         big,
         8,
         cut + std::string("\xfe\xff\xff\xff\xff\xff", 6),
         false,
         {100, 1000},
         {int32_t(damage) - 10, 100},
         {int32_t(damage) + 5, 28},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ziptest::RawEntry entry("e", c.bytes);
        entry.method = c.method;
        entry.compressed = c.compressed;
        if (c.wrongCrc) entry.crc = ziptest::Crc32(c.bytes) ^ 1;
        qtest::TempDir dir;
        qtest::WriteFileBytes(dir.File("c.zip"), ziptest::BuildZip(ziptest::RawArchive({entry})));
        MZipArchive archive;
        ASSERT_TRUE(archive.Open(dir.WideFile("c.zip")));
        MSAXBlobFileInfo blob(&archive, "e");
        EXPECT_EQ(ReadWindow(blob, c.good), Expected(c.bytes, c.good));
        EXPECT_THROW(ReadWindow(blob, c.failing), MZipArchiveError::MDeflate);
        if (c.laterReads) {
            EXPECT_EQ(ReadWindow(blob, c.later), Expected(c.bytes, c.later));
        } else {
            EXPECT_THROW(ReadWindow(blob, c.later), MZipArchiveError::MDeflate);
        }
    }
}

InflateCheckpoint PointAt(uint32_t position) {
    InflateCheckpoint point;
    point.uncompressed = position;
    return point;
}

// However far an entry is read, its index holds fewer than kMaxCheckpoints
// points, spread over what was read, and finds the last one before an offset.
TEST(CheckpointIndex, ThinsToABoundedNumberOfPoints) {
    CheckpointIndex index(1000);
    for (int k = 0; k < 500; ++k) {
        index.Add(PointAt(index.NextTarget() + uint32_t(k % 7)));
        ASSERT_LT(index.Count(), quenzil::zip::kMaxCheckpoints);
    }
    const uint32_t reached = index.NextTarget() - index.Spacing();
    EXPECT_GT(index.Spacing(), 1000u);
    EXPECT_GE(index.Count(), quenzil::zip::kMaxCheckpoints / 2 - 1);
    EXPECT_EQ(index.AtOrBefore(999), nullptr);
    EXPECT_EQ(index.AtOrBefore(reached)->uncompressed, reached);
    const InflateCheckpoint* middle = index.AtOrBefore(reached / 2);
    ASSERT_NE(middle, nullptr);
    EXPECT_LE(middle->uncompressed, reached / 2);
    EXPECT_LT(reached / 2 - middle->uncompressed, 2 * index.Spacing());
}

// A container keeps the indexes of its most recently opened entries only.
TEST(CheckpointIndex, CacheKeepsTheMostRecentEntries) {
    CheckpointCache cache(100);
    EXPECT_EQ(cache.IndexFor(1, 100), nullptr) << "no index for an entry within the spacing";
    for (uint64_t key = 1; key <= quenzil::zip::kMaxIndexedEntries + 1; ++key)
        cache.IndexFor(key, 1000)->Add(PointAt(200));
    EXPECT_EQ(cache.IndexFor(quenzil::zip::kMaxIndexedEntries + 1, 1000)->Count(), 1u);
    EXPECT_EQ(cache.IndexFor(1, 1000)->Count(), 0u) << "the least recently opened went first";
}

}  // namespace
