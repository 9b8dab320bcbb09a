/*
 * Tests the small platform services one at a time: reading a file opened by a UTF-16 path, the
 * round trip of path bytes between native and wide form, the two-call temp directory query, the
 * performance counter, and the sinks that catch debug text and message boxes. The diagnostics test
 * puts back each sink it replaced, so later tests see the sinks that were there before.
 */
#include "quenzil/platform/diagnostics.h"
#include "quenzil/platform/file_io.h"
#include "quenzil/platform/native_path.h"
#include "quenzil/platform/perf_counter.h"
#include "quenzil/platform/temp_directory.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

TEST(FileIo, ReadsByWidePathAndRefusesMissingFilesAndDirectories) {
    qtest::TempDir dir;
    std::string name = "caf\xC3\xA9.bin";
    qtest::WriteFileBytes(dir.File(name), "hello");
    quenzil::platform::FileHandle f = quenzil::platform::OpenExistingForRead(dir.WideFile(name));
    ASSERT_NE(f, quenzil::platform::kInvalidFileHandle);
    char buf[16];
    // got starts at 99 to show that ReadFromFile overwrote it, and the 16-byte buffer is larger
    // than the five bytes, so one read returns all of them.
    uint32_t got = 99;
    EXPECT_TRUE(quenzil::platform::ReadFromFile(f, buf, sizeof buf, &got));
    EXPECT_EQ(std::string(buf, got), "hello");
    EXPECT_TRUE(quenzil::platform::ReadFromFile(f, buf, sizeof buf, &got));
    EXPECT_EQ(got, 0u);
    quenzil::platform::CloseFile(f);

    EXPECT_EQ(quenzil::platform::OpenExistingForRead(dir.WideFile("missing")),
              quenzil::platform::kInvalidFileHandle);
    // A directory is refused just as a missing file and an empty path are, both by the handle form
    // and by OpenStream, which gives null rather than kInvalidFileHandle.
    EXPECT_EQ(quenzil::platform::OpenExistingForRead(qtest::Widen(dir.path().u8string())),
              quenzil::platform::kInvalidFileHandle);
    EXPECT_EQ(quenzil::platform::OpenExistingForRead(u""), quenzil::platform::kInvalidFileHandle);
    EXPECT_EQ(quenzil::platform::OpenStream(qtest::Widen(dir.path().u8string()), "rb"), nullptr);

    EXPECT_TRUE(quenzil::platform::DeleteFileAt(dir.WideFile(name)));
    EXPECT_FALSE(quenzil::platform::DeleteFileAt(dir.WideFile(name)));
}

// Any bytes survive the trip to UTF-16 and back, so a name that is not UTF-8
// names its own file and no other.
TEST(NativePath, CarriesBytesThatAreNotUtf8) {
    struct Case {
        std::string native;
        std::u16string wide;
    };
    const Case cases[] = {
        {"plain", u"plain"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"out\xFF", u"out\xDCFF"},
        {"\xC3", u"\xDCC3"},                            // cut character
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},        // an encoded surrogate is not UTF-8
        {"\xC0\xAF", u"\xDCC0\xDCAF"},                  // overlong
        {"\xF0\x90\x80\x80\x80", u"\U00010000\xDC80"},  // a byte after a pair
    };
    // Each case is checked in both directions. A byte that is not part of valid UTF-8 is carried
    // as U+DC00 plus the byte, so 0xFF becomes U+DCFF, while a valid sequence next to it still
    // decodes normally.
    for (const Case& c : cases) {
        EXPECT_EQ(quenzil::platform::WidePath(c.native), c.wide) << c.native;
        EXPECT_EQ(quenzil::platform::NativePath(c.wide), c.native) << c.native;
    }
    // Other unpaired surrogates have no byte to stand for.
    EXPECT_EQ(quenzil::platform::NativePath(u"a\xD800"
                                            u"b\xDC10"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");

#if !defined(_WIN32)  // POSIX names are bytes
    // The two names differ only in 0xFF versus the UTF-8 replacement character, so a path that
    // lost the byte would open the other file and read "other".
    qtest::TempDir dir;
    qtest::WriteFileBytes(dir.File("x\xFF"), "bytes");
    qtest::WriteFileBytes(dir.File("x\xEF\xBF\xBD"), "other");
    const std::u16string path =
        qtest::Widen(dir.path().u8string()) + u"/" + quenzil::platform::WidePath("x\xFF");
    std::FILE* stream = quenzil::platform::OpenStream(path, "rb");
    ASSERT_NE(stream, nullptr);
    char buf[16];
    EXPECT_EQ(std::string(buf, std::fread(buf, 1, sizeof buf, stream)), "bytes");
    std::fclose(stream);
#endif
}

TEST(TempDirectory, TwoCallProtocolWithTrailingSeparator) {
    // Asked with size 0 and no buffer, the call returns the size needed including the terminating
    // null; given that size it returns the length without the null, hence needed - 1.
    uint32_t needed = quenzil::platform::GetTempDirectory(0, nullptr);
    ASSERT_GT(needed, 1u);
    std::vector<char16_t> buf(needed);
    uint32_t length = quenzil::platform::GetTempDirectory(needed, buf.data());
    EXPECT_EQ(length, needed - 1);
#if defined(_WIN32)
    EXPECT_EQ(buf[length - 1], u'\\');
#else
    EXPECT_EQ(buf[length - 1], u'/');
#endif
    EXPECT_EQ(buf[length], u'\0');
    // A buffer one unit short (no room for the null) makes the call return the needed size again
    // rather than a length.
    EXPECT_EQ(quenzil::platform::GetTempDirectory(length, buf.data()), needed);
}

TEST(PerfCounter, MovesForwardAtAPositiveFrequency) {
    EXPECT_GT(quenzil::platform::PerformanceFrequency(), 0);
    int64_t a = quenzil::platform::PerformanceCounter();
    EXPECT_LE(a, quenzil::platform::PerformanceCounter());
}

TEST(Diagnostics, SinksCaptureAndRestore) {
    std::u16string debug;
    // Each Set call returns the sink it replaced; once the previous one is back, later text no
    // longer reaches the lambda, so "ignored" is not appended.
    auto previous = quenzil::platform::SetDebugOutputSink([&](std::u16string_view t) { debug += t; });
    quenzil::platform::OutputDebugText(u"Total:1");
    quenzil::platform::SetDebugOutputSink(previous);
    quenzil::platform::OutputDebugText(u"ignored");
    EXPECT_EQ(debug, u"Total:1");

    std::string box;
    auto previousBox = quenzil::platform::SetMessageBoxSink(
        [&](std::string_view c, std::string_view t) { box = std::string(c) + "|" + std::string(t); });
    quenzil::platform::ShowMessageBox("Can`t open ANSI file", "in.txt");
    quenzil::platform::SetMessageBoxSink(previousBox);
    EXPECT_EQ(box, "Can`t open ANSI file|in.txt");
}

}  // namespace
