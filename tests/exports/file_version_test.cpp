/*
 * Tests FileVersion, the exported call that reads four version numbers out of a project file into
 * caller-supplied int32 pointers. Each test writes a project document with WriteProjectFile into a
 * temporary directory, calls FileVersion on it, and compares the four out values. The table test
 * repeats every body at levels 0, 1 and 2. Other tests cover null out pointers, paths given in the
 * thread's ANSI code page, and failures, which must throw and leave the caller's numbers
 * untouched.
 */
#include "quenzil/errors/sax_error.h"
#include "quenzil/exports/file_version.h"
#include "quenzil/platform/code_page.h"
#include "tests/support/temp_dir.h"
#include "quenzil/writer/project_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using Numbers = std::array<int32_t, 4>;

// Wraps a body in the XML declaration and the root element, so each case writes only what sits
// inside the root.
std::string Document(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kor:ProjectFile>" + body + "</kor:ProjectFile>";
}

// Takes the numbers by value as their starting contents, so the result shows what FileVersion
// wrote. The table starts from 11, 12, 13, 14, so each 0 in an expected row shows that a
// successful call reset a number it found no value for.
Numbers Call(const char* path, Numbers numbers) {
    FileVersion(path, &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    return numbers;
}

// A complete Version element giving 3, 1, 0 and 27 for Major, Minor, Fixed and Build, the same
// order as FileVersion's four out parameters.
const std::string kFull =
    "<Version><Major>3</Major><Minor>1</Minor><Fixed>0</Fixed><Build>27</Build></Version>";

// Only child elements named exactly Major, Minor, Fixed or Build, directly under an element named
// exactly Version, at any depth, are read. Attributes are ignored. Leading white space and '+' are
// accepted, and digits stop at the first other character, so "7b" gives 7. Empty text, non-numbers
// and values beyond int32 keep the previous value: 2147483648 leaves 5, while -2147483648 fits. A
// later Version element wins.
TEST(FileVersion, ReadsTheVersionElementAtEveryEncryptionLevel) {
    struct Case {
        const char* what;
        std::string body;
        Numbers expected;
    } cases[] = {
        {"plain", kFull, {3, 1, 0, 27}},
        {"at depth", "<a><b><c>" + kFull + "</c></b></a><z/>", {3, 1, 0, 27}},
        {"no Version element", "<Major>3</Major><Other/>", {0, 0, 0, 0}},
        {"some children missing", "<Version><Minor>4</Minor></Version>", {0, 4, 0, 0}},
        {"wrong parent",
         "<Release><Major>5</Major></Release><Version><Build>6</Build></Version>",
         {0, 0, 0, 6}},
        {"nested below a number", "<Version><Major><n>9</n></Major></Version>", {0, 0, 0, 0}},
        {"attributes", "<Version Major=\"3\" Minor=\"1\" Fixed=\"0\" Build=\"27\"/>", {0, 0, 0, 0}},
        {"lower-case names",
         "<version><Major>1</Major></version><Version><major>2</major></Version>",
         {0, 0, 0, 0}},
        {"longer names",
         "<Versions><Major>1</Major></Versions><Version><Majors>2</Majors></Version>",
         {0, 0, 0, 0}},
        {"white space", "<Version><Major> 7\n</Major><Minor>\t+8</Minor></Version>", {7, 8, 0, 0}},
        {"trailing letter", "<Version><Major>7b</Major></Version>", {7, 0, 0, 0}},
        {"negative", "<Version><Major>-2</Major></Version>", {-2, 0, 0, 0}},
        {"empty and non-numbers keep the value",
         "<Version><Major>4</Major><Major></Major><Major/><Major>x1</Major><Minor>b</Minor></Version>",
         {4, 0, 0, 0}},
        {"out of range keeps the value",
         "<Version><Fixed>5</Fixed><Fixed>2147483648</Fixed><Build>-2147483648</Build></Version>",
         {0, 0, 5, -2147483648}},
        {"two Build elements: the later wins",
         "<Version><Build>1</Build></Version><x><Version><Build>2</Build></Version></x>",
         {0, 0, 0, 2}},
    };
    // One path is rewritten for every level and case, so each call reads only the document just
    // written.
    qtest::TempDir dir;
    const std::string path = dir.File("project.qzp");
    for (int level : {0, 1, 2}) {
        quenzil::writer::ProjectFileOptions options;
        options.level = level;
        options.key = 0x12345678;
        for (const Case& c : cases) {
            quenzil::writer::WriteProjectFile(qtest::Widen(path), Document(c.body), options);
            EXPECT_EQ(Call(path.c_str(), {11, 12, 13, 14}), c.expected)
                << "level " << level << ": " << c.what;
        }
    }
}

// With only the Build pointer given, the call must still parse the file and fill Build, and it
// must not write through the three null pointers.
TEST(FileVersion, NullOutParametersAreSkipped) {
    qtest::TempDir dir;
    const std::string path = dir.File("project.qzp");
    quenzil::writer::WriteProjectFile(qtest::Widen(path), Document(kFull));
    int32_t build = 0;
    FileVersion(path.c_str(), nullptr, nullptr, nullptr, &build);
    EXPECT_EQ(build, 27);
}

TEST(FileVersion, PathIsReadInTheThreadsAnsiCodePage) {
    qtest::TempDir dir;
    // The file is created under its UTF-8 name but opened through its Windows-1252 bytes. Success
    // therefore shows that FileVersion widened the path with the thread's code page rather than as
    // UTF-8.
    quenzil::writer::WriteProjectFile(dir.WideFile("caf\xC3\xA9.qzp"), Document(kFull));
    const std::string ansiPath = dir.File("caf\xE9.qzp");  // "café" in Windows-1252
    // The previous page is kept and restored right after the call, so the rest of the program runs
    // under the original page.
    uint32_t previous = quenzil::platform::SetThreadAnsiCodePage(quenzil::platform::kCodePageWindows1252);
    Numbers numbers{};
    EXPECT_NO_THROW(numbers = Call(ansiPath.c_str(), {}));
    quenzil::platform::SetThreadAnsiCodePage(previous);
    EXPECT_EQ(numbers, (Numbers{3, 1, 0, 27}));
}

// Under a thread code page whose converter holds letters back for marks, the
// whole path is widened: the last character is not lost.
TEST(FileVersion, PathKeepsItsLastCharacterUnderStatefulCodePages) {
    qtest::TempDir dir;
    quenzil::writer::WriteProjectFile(dir.WideFile("plain.kpf"), Document(kFull));
    const std::string path = dir.File("plain.kpf");
    for (uint32_t page : {1255u, 1258u}) {
        // Pages with no converter on this system are skipped, so on such a system the test may
        // check nothing.
        if (!quenzil::platform::IsCodePageSupported(page)) continue;
        SCOPED_TRACE(page);
        uint32_t previous = quenzil::platform::SetThreadAnsiCodePage(page);
        Numbers numbers{};
        EXPECT_NO_THROW(numbers = Call(path.c_str(), {}));
        quenzil::platform::SetThreadAnsiCodePage(previous);
        EXPECT_EQ(numbers, (Numbers{3, 1, 0, 27}));
    }
}

TEST(FileVersion, FailuresPassThroughAndLeaveTheNumbersAlone) {
    qtest::TempDir dir;
    const std::string missing = dir.File("missing.qzp");
    const std::string broken = dir.File("broken.qzp");
    const std::string notZip = dir.File("plain.txt");
    // The numbers come before the fault, so a parse that stored them as it
    // went would leave them behind.
    quenzil::writer::WriteProjectFile(qtest::Widen(broken), Document(kFull + "<unclosed>"));
    // A file that exists but is not a container must be reported as an open failure, the same as a
    // missing file.
    qtest::WriteFileBytes(notZip, "not a container");

    // The expected message is the fixed text alone for an empty or null path. Otherwise the
    // widened path is appended directly to it.
    const std::u16string kOpenFailed = u"Failed to open file for reading";
    struct Case {
        const char* path;
        std::u16string message;
    } openCases[] = {
        {"", kOpenFailed},
        {nullptr, kOpenFailed},
        {missing.c_str(), kOpenFailed + qtest::Widen(missing)},
        {notZip.c_str(), kOpenFailed + qtest::Widen(notZip)},
    };
    // Each path must throw MFileOpenRead. A normal return is recorded as a failure, and any other
    // exception type escapes the catch and fails the test.
    for (const Case& c : openCases) {
        Numbers numbers{11, 12, 13, 14};
        try {
            FileVersion(c.path, &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
            ADD_FAILURE() << "no exception for " << (c.path ? c.path : "null");
        } catch (const MSAXError::MFileOpenRead& e) {
            EXPECT_EQ(e.message, c.message);
        }
        // A failed open leaves all four numbers as the caller set them.
        EXPECT_EQ(numbers, (Numbers{11, 12, 13, 14}));
    }

    Numbers numbers{11, 12, 13, 14};
    // The Version element precedes the unclosed element, yet the numbers must stay unchanged. So
    // results reach the caller only after the whole parse succeeds.
    EXPECT_THROW(FileVersion(broken.c_str(), &numbers[0], &numbers[1], &numbers[2], &numbers[3]),
                 MSAXError::MParse);
    EXPECT_EQ(numbers, (Numbers{11, 12, 13, 14}));
}

}  // namespace
