#include "quenzil/exports/convert_to_unicode.h"
#include "quenzil/exports/convert_to_unicode_into.h"
#include "quenzil/platform/output_file.h"
#include "quenzil/platform/code_page.h"
#include "tests/exports/code_page_guard.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <filesystem>
#include <random>
#include <string>

namespace {

using quenzil::platform::kCodePageUtf8;
using quenzil::platform::kCodePageWindows1252;

using qtest::Utf16LeBytes;

const std::string kMark = "\xFF\xFE";

// The conversion as a text-mode loop over 10-byte reads would do it: each
// read delivers its bytes with CR LF folded (peeking at the next byte for a
// CR that ends the read), each read is converted by itself, and every LF unit
// is written as CR LF.
std::string TenByteLoop(const std::string& input) {
    std::string out = kMark;
    size_t at = 0;
    while (at < input.size()) {
        size_t end = std::min(at + 10, input.size());
        std::string delivered;
        bool peekedLf = false;
        for (size_t i = at; i < end; ++i) {
            if (input[i] != '\r') {
                delivered.push_back(input[i]);
            } else if (i + 1 < end) {
                if (input[i + 1] == '\n') ++i;
                delivered.push_back(input[i]);
            } else if (end < input.size() && input[end] == '\n') {
                delivered.push_back('\n');
                peekedLf = true;
            } else {
                delivered.push_back('\r');
            }
        }
        if (peekedLf) ++end;
        for (char16_t unit :
             quenzil::platform::MultiByteToWide(quenzil::platform::kCodePageAnsi, delivered)) {
            if (unit == u'\n') out += Utf16LeBytes(u"\r");
            out += Utf16LeBytes(std::u16string(1, unit));
        }
        at = end;
    }
    return out;
}

// Large outputs are compared by their first difference, not by a full diff.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at byte " << at;
}

#if !defined(_WIN32)
// Makes a folder refuse new entries and renames while the files in it stay
// writable: a mode without write permission or, for root (whom modes do not
// stop), the immutable attribute. Lock is false where neither can be had.
class LockedFolder {
public:
    explicit LockedFolder(std::filesystem::path folder) : _folder(std::move(folder)) {}
    ~LockedFolder() { Unlock(); }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    bool Lock() {
        if (geteuid() != 0) {
            _byMode = chmod(_folder.c_str(), 0555) == 0;
            return _byMode;
        }
#if defined(__linux__)
        _byAttribute = SetImmutable(true);
#endif
        return _byAttribute;
    }
    void Unlock() {
        if (_byMode) chmod(_folder.c_str(), 0755);
#if defined(__linux__)
        if (_byAttribute) SetImmutable(false);
#endif
        _byMode = _byAttribute = false;
    }

private:
#if defined(__linux__)
    bool SetImmutable(bool on) {
        const int fd = open(_folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return done;
    }
#endif

    std::filesystem::path _folder;
    bool _byMode = false;
    bool _byAttribute = false;
};
#endif

class ConvertToUnicodeTest : public ::testing::Test {
protected:
    // Writes input, converts it, and returns the output file's bytes.
    std::string Convert(const std::string& input) {
        qtest::WriteFileBytes(_in, input);
        EXPECT_TRUE(ConvertToUnicode(_in.c_str(), _out.c_str()));
        EXPECT_TRUE(_capture.boxes.empty());
        return qtest::ReadFileBytes(_out);
    }

    qtest::TempDir _dir;
    std::string _in = _dir.File("in.txt");
    std::string _out = _dir.File("out.txt");
    qtest::MessageBoxCapture _capture;
};

TEST_F(ConvertToUnicodeTest, TextRulesInWindows1252AndUtf8) {
    struct Case {
        uint32_t codePage;
        std::string input;
        std::u16string text;  // after the mark
    } cases[] = {
        {kCodePageWindows1252, "", u""},
        {kCodePageWindows1252, "A\r\nB", u"A\r\nB"},
        {kCodePageWindows1252, "A\nB\rC\r", u"A\r\nB\rC\r"},
        {kCodePageWindows1252, std::string("x\0y", 3), std::u16string(u"x\0y", 3)},
        {kCodePageWindows1252,
         "\x80 \xE9\x1A"
         "end",
         u"\u20AC \u00E9\x1A"
         u"end"},
        {kCodePageUtf8, "", u""},
        {kCodePageUtf8, "\xC3\xA9t\xC3\xA9\r\n", u"\u00E9t\u00E9\r\n"},
        {kCodePageUtf8, "\xF0\x9F\x98\x80\n", u"\U0001F600\r\n"},
        {kCodePageUtf8, "bad \xFF", u"bad \uFFFD"},
        {kCodePageUtf8, "cut \xE2\x82", u"cut \uFFFD"},
    };
    for (const auto& c : cases) {
        qtest::ScopedAnsiCodePage codePage(c.codePage);
        EXPECT_EQ(Convert(c.input), kMark + Utf16LeBytes(c.text)) << c.codePage << " " << c.input;
    }
}

TEST_F(ConvertToUnicodeTest, SameAsTheTenByteLoopForSingleBytePages) {
    qtest::ScopedAnsiCodePage codePage(kCodePageWindows1252);
    std::mt19937 random(7);
    // Bytes drawn with many CR and LF so that pairs fall on every boundary.
    auto make = [&](size_t size) {
        std::string s(size, '\0');
        for (char& b : s) {
            unsigned r = random() % 8;
            b = r == 0 ? '\r' : r == 1 ? '\n' : char(random() % 256);
        }
        return s;
    };
    for (size_t size : {size_t(10), size_t(11), size_t(1000), size_t(1) << 20}) {
        std::string input = make(size);
        EXPECT_TRUE(SameBytes(Convert(input), TenByteLoop(input))) << size;
    }
}

TEST_F(ConvertToUnicodeTest, PairsAndCharactersCutByTheReadBlockStayWhole) {
    const size_t block = quenzil::kConvertBlockSize;
    {
        qtest::ScopedAnsiCodePage codePage(kCodePageWindows1252);
        std::string input(block - 1, 'a');
        input += "\r\nb";
        EXPECT_TRUE(
            SameBytes(Convert(input), kMark + Utf16LeBytes(std::u16string(block - 1, u'a') + u"\r\nb")));
    }
    qtest::ScopedAnsiCodePage codePage(kCodePageUtf8);
    for (size_t before : {block - 1, block - 2}) {
        std::string input(before, 'a');
        input += "\xE2\x82\xAC!";  // the euro sign, cut by the end of the first block
        EXPECT_TRUE(
            SameBytes(Convert(input), kMark + Utf16LeBytes(std::u16string(before, u'a') + u"\u20AC!")))
            << before;
    }
}

// Code pages whose converter holds a letter back for a mark that may follow:
// the last character of the file and those at read-block boundaries come
// out, as the whole file converted in one pass gives them; the output path,
// read in the same code page, is not cut short either.
TEST_F(ConvertToUnicodeTest, StatefulCodePagesLoseNothing) {
    const size_t block = quenzil::kConvertBlockSize;
    for (uint32_t page : {1255u, 1258u}) {
        if (!quenzil::platform::IsCodePageSupported(page)) continue;
        SCOPED_TRACE(page);
        qtest::ScopedAnsiCodePage codePage(page);
        std::string boundaries;
        for (size_t n = 0; n < 3 * block + 5; ++n)
            boundaries.push_back(n % 7 == 6 ? '\xD2' : char('a' + n % 26));
        for (const std::string& input : {std::string("abc"), boundaries}) {
            EXPECT_TRUE(SameBytes(Convert(input),
                                  kMark + Utf16LeBytes(quenzil::platform::MultiByteToWide(page, input))))
                << input.size();
        }
        const std::string out = _dir.File("out2.txt");
        std::filesystem::remove(out);
        EXPECT_TRUE(ConvertToUnicode(_in.c_str(), out.c_str()));
        EXPECT_TRUE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(_dir.File("out2.tx")));
    }
}

TEST_F(ConvertToUnicodeTest, ExistingOutputIsReplacedWhole) {
    qtest::ScopedAnsiCodePage codePage(kCodePageWindows1252);
    for (std::string old : {kMark + Utf16LeBytes(u"a much longer older text"), std::string("\xFE\xFF\0x", 4),
                            std::string("\xEF\xBB\xBFold")}) {
        qtest::WriteFileBytes(_out, old);
        EXPECT_EQ(Convert("new"), kMark + Utf16LeBytes(u"new"));
    }
}

TEST_F(ConvertToUnicodeTest, FailuresShowOneBoxAndReturnFalse) {
    std::string missing = _dir.File("missing.txt");
    std::string noDir = _dir.File("no/such/dir/out.txt");
    std::string dirPath = _dir.path().string();
    qtest::WriteFileBytes(_in, "text\n");
    struct Case {
        const char* input;
        const char* output;
        const char* caption;
        const char* text;
    } cases[] = {
        {missing.c_str(), _out.c_str(), "Can`t open ANSI file", missing.c_str()},
        {"", _out.c_str(), "Can`t open ANSI file", ""},
        {nullptr, _out.c_str(), "Can`t open ANSI file", ""},
        {dirPath.c_str(), _out.c_str(), "Can`t open ANSI file", dirPath.c_str()},
        {_in.c_str(), noDir.c_str(), "Can`t create Unicode file", noDir.c_str()},
        {_in.c_str(), dirPath.c_str(), "Can`t create Unicode file", dirPath.c_str()},
        {_in.c_str(), nullptr, "Can`t create Unicode file", ""},
        // Converting a file onto itself would destroy it.
        {_in.c_str(), _in.c_str(), "Can`t create Unicode file", _in.c_str()},
#if defined(__linux__)
        // Reading at offset 0 of the process's own memory fails.
        {"/proc/self/mem", _out.c_str(), "Can`t read ANSI file", "/proc/self/mem"},
        // Every write to this device fails for want of space.
        {_in.c_str(), "/dev/full", "Can`t write Unicode file", "/dev/full"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " " + c.text);
        std::filesystem::remove(_out);
        _capture.boxes.clear();
        EXPECT_FALSE(ConvertToUnicode(c.input, c.output));
        ASSERT_EQ(_capture.boxes.size(), 1u);
        EXPECT_EQ(_capture.boxes[0].first, c.caption);
        EXPECT_EQ(_capture.boxes[0].second, c.text);
        EXPECT_EQ(qtest::ReadFileBytes(_in), "text\n");
    }
    // The output is not created when the input cannot be opened.
    std::filesystem::remove(_out);
    EXPECT_FALSE(ConvertToUnicode(missing.c_str(), _out.c_str()));
    EXPECT_FALSE(std::filesystem::exists(_out));
#if defined(__linux__)
    // A failed read leaves no new output, and an existing one as it was.
    EXPECT_FALSE(ConvertToUnicode("/proc/self/mem", _out.c_str()));
    EXPECT_FALSE(std::filesystem::exists(_out));
    qtest::WriteFileBytes(_out, "older");
    EXPECT_FALSE(ConvertToUnicode("/proc/self/mem", _out.c_str()));
    EXPECT_EQ(qtest::ReadFileBytes(_out), "older");
#endif
}

#if !defined(_WIN32)
// Where no temporary file can be made in the output's folder, or renaming it
// over the output is refused, an existing output is written in place, as a
// plain open for writing would; the longer old bytes do not remain.
TEST_F(ConvertToUnicodeTest, ExistingOutputIsWrittenInPlaceWhereItCannotBeReplaced) {
    using quenzil::platform::OutputFile;
    qtest::ScopedAnsiCodePage codePage(kCodePageWindows1252);
    const std::filesystem::path folder = _dir.path() / "locked";
    std::filesystem::create_directory(folder);
    const std::string out = (folder / "out.txt").string();
    const std::u16string wideOut = _dir.WideFile("locked/out.txt");
    qtest::WriteFileBytes(_in, "new\n");
    for (bool renameRefused : {false, true}) {
        SCOPED_TRACE(renameRefused ? "rename refused" : "folder takes no new file");
        qtest::WriteFileBytes(out, "a much longer older text");
        _capture.boxes.clear();
        LockedFolder lock(folder);
        bool converted = false;
        if (!renameRefused) {
            if (!lock.Lock()) GTEST_SKIP() << "the folder cannot be locked here";
            converted = ConvertToUnicode(_in.c_str(), out.c_str());
        } else {
            // The folder refuses changes once the temporary file exists.
            converted = quenzil::ConvertToUnicodeInto(
                _in.c_str(), out.c_str(),
                [&] {
                    OutputFile output = OutputFile::Open(wideOut);
                    EXPECT_TRUE(output.IsReplacing());
                    EXPECT_TRUE(lock.Lock());
                    return output;
                },
                [&] { return OutputFile::OpenInPlace(wideOut); });
        }
        lock.Unlock();
        EXPECT_TRUE(converted);
        EXPECT_TRUE(_capture.boxes.empty());
        EXPECT_EQ(qtest::ReadFileBytes(out), kMark + Utf16LeBytes(u"new\r\n"));
    }
}
#endif

}  // namespace
