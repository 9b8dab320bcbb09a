// The `quenzil` binary on the bundled samples and on writer-made files: each
// command's output, its error reports and its exit statuses.
#include "quenzil/archive/zip/zip_archive.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/project_files.h"
#include "tests/support/temp_dir.h"
#include "quenzil/writer/project_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sys/wait.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using qtest::CliResult;
using qtest::RunCli;
using qtest::SamplePath;
using ::testing::HasSubstr;

constexpr const char* kShedSamples[] = {"plain.kpf", "level1.kpf", "level2.kpf", "alt-signatures.kpf"};

// gtest builds a new CliTest for each test, so every test works in its own temporary folder, and
// the helpers below resolve bare names inside it.
class CliTest : public ::testing::Test {
protected:
    // Passes the temporary folder with the arguments; the tests then find relative outputs such as
    // "o.kpf" or "plain.xml" through File and Exists, so relative paths in args land in that
    // folder.
    CliResult Run(const std::vector<std::string>& args) { return RunCli(args, dir.path().string()); }
    // Builds the full path of a name inside the test's folder; nothing is created.
    std::string File(const std::string& name) const { return dir.File(name); }
    // True for folders as well as files, since std::filesystem::exists does not check the kind.
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
    // Files in the folder, not counting the runner's captured outputs.
    std::ptrdiff_t FileCount() const {
        // Counts only the top level of the folder; PackFailuresLeaveAnExistingOutputUntouched
        // compares the count before and after each failed pack to catch a leftover temporary file.
        return std::count_if(std::filesystem::directory_iterator(dir.path()),
                             std::filesystem::directory_iterator(),
                             [](const std::filesystem::directory_entry& entry) {
                                 // rfind with position 0 can match only at the start, so this is a
                                 // prefix test: names beginning with ".cli-" are not counted.
                                 return entry.path().filename().string().rfind(".cli-", 0) != 0;
                             });
    }

    qtest::TempDir dir;
};

// ---- Usage: exit status 2, and help for every command ----

struct UsageCase {
    std::vector<std::string> args;
    // Only a substring of stderr is compared, so the usage text printed after the error line may
    // change freely.
    std::string stderrHas;
};

// Every case must exit 2 with an empty stdout; the final check shows that no pack case created
// "o.kpf" before rejecting its options.
TEST_F(CliTest, UsageErrorsExitWith2AndSayWhatIsWrong) {
    // For instance, "0x100000000" is 2^32, one more than the largest 32-bit key, so it is refused;
    // the 260-character blob name is one over the limit of 259.
    const UsageCase cases[] = {
        {{}, "usage: quenzil <command>"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"help", "frobnicate"}, "unknown command 'frobnicate'"},
        {{"version"}, "version: missing argument"},
        {{"extract"}, "extract: missing argument"},
        {{"extract", "a", "b", "c"}, "unexpected argument 'c'"},
        {{"info", "--bogus", "f"}, "unknown option '--bogus'"},
        {{"info", "--json=1", "f"}, "option '--json' takes no value"},
        {{"convert", "in"}, "convert: missing argument"},
        {{"convert", "in", "out", "--codepage", "abc"}, "option '--codepage' needs a decimal number"},
        {{"convert", "in", "out", "--codepage", "4242"}, "code page 4242 is not supported"},
        {{"pack", "o.kpf"}, "--header FILE is required"},
        {{"test"}, "test: missing argument"},
        {{"test", "-j", "0", "f"}, "option '--jobs' needs a number from 1 to"},
        {{"test", "-x", "f"}, "unknown option '-x'"},
        {{"pack", "o.kpf", "--header", "h", "--level", "3"}, "--level must be 0, 1 or 2"},
        {{"pack", "o.kpf", "--header", "h", "--level", "1"}, "--level 1 needs --key K"},
        {{"pack", "o.kpf", "--header", "h", "--key", "5"}, "--key applies to --level 1 only"},
        {{"pack", "o.kpf", "--header", "h", "--level", "1", "--key", "0x100000000"}, "at most 32 bits"},
        {{"pack", "o.kpf", "--header", "h", "--blob", "noequals"}, "--blob needs NAME=FILE"},
        {{"pack", "o.kpf", "--header", "h", "--blob", "Blob_0000=f"}, "is reserved"},
        {{"pack", "o.kpf", "--header", "h", "--blob", "a=f", "--blob", "A=g"}, "given twice"},
        {{"pack", "o.kpf", "--header", "h", "--blob", "a b=f"}, "holds white space"},
        {{"pack", "o.kpf", "--header", "h", "--blob", std::string(260, 'n') + "=f"}, "longer than 259"},
        {{"pack", "o.kpf", "--header", "h", "--blob", "/etc/passwd=f"}, "is unsafe: it is an absolute path"},
        {{"pack", "o.kpf", "--header", "h", "--blob", "a/../b=f"}, "is unsafe: it has a '..' component"},
        {{"pack", "o.kpf", "--header", "h", "--blob", "c:\\x=f"}, "is unsafe: it starts with a drive letter"},
        {{"pack", "o.kpf", "--header", "h", "--blob", "a\\b=f"}, "is unsafe: it holds a backslash"},
        {{"pack", "o.kpf", "--header", "h", "--blob", "a\x1b=f"}, "is unsafe: it holds a control character"},
        {{"cat", "f"}, "cat: missing argument"},
        {{"unpack", "f"}, "unpack: missing argument"},
    };
    // All cases run in the same folder, so a case that wrongly wrote a file could affect later
    // ones; each failure is labelled with its argument list.
    for (const UsageCase& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.exitStatus, 2) << ::testing::PrintToString(c.args);
        EXPECT_THAT(r.err, HasSubstr(c.stderrHas)) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
    }
    EXPECT_FALSE(Exists("o.kpf"));
}

TEST_F(CliTest, EveryCommandHasHelpAndTheToolHasAVersion) {
    // Each command's --help must succeed, write to stdout, leave stderr empty and begin with its
    // own usage line.
    for (const char* command : {"version", "extract", "convert", "info", "pack", "test", "cat", "unpack"}) {
        const CliResult r = Run({command, "--help"});
        EXPECT_EQ(r.exitStatus, 0) << command;
        // rfind from position 0 matches only at the start, so the help must begin with "usage:
        // quenzil COMMAND", not merely contain it.
        EXPECT_EQ(r.out.rfind(std::string("usage: quenzil ") + command, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // The top-level help states the exit statuses this file checks: 0 for success, 1 for bad
    // input, and 2 for the usage errors above.
    const CliResult overview = Run({"--help"});
    EXPECT_EQ(overview.exitStatus, 0);
    EXPECT_THAT(overview.out, HasSubstr("Exit status: 0 success, 1 bad input"));

    // The tool's version first, then the library's identity record as it is
    // exported, then the build type the tool was really built with.
    const CliResult version = Run({"--version"});
    // --version needs no file and succeeds.
    EXPECT_EQ(version.exitStatus, 0);
    // MatchesRegex must match the whole string, so any extra line fails; the timestamp field
    // varies between builds and is matched by any run of characters other than '>' and newline,
    // while QUENZIL_BUILD_TYPE is a string macro pasted into the pattern at compile time.
    EXPECT_THAT(version.out, ::testing::MatchesRegex(
                                 "quenzil 2\\.0\\.0\n"
                                 "<KorLibrary::Quenzil::02::00::00::00::Unicode-Intel-Release::Timestamp::"
                                 "[^>\n]+>\n"
                                 "build type: " QUENZIL_BUILD_TYPE "\n"));

    // help COMMAND is the command's help; an unknown one is a usage error.
    EXPECT_EQ(Run({"help", "cat"}).out, Run({"cat", "--help"}).out);
    // Besides "help cat" matching "cat --help" above, the overview must advertise the help form
    // with its optional command.
    EXPECT_THAT(overview.out, HasSubstr("quenzil help [COMMAND]"));
}

// ---- Broken project files: the typed report and exit status 1 ----

struct BrokenFile {
    // Name of the broken file relative to the test folder; the report quotes it as given.
    const char* name;
    // Writes the broken file at the full path it is given; it may also create nothing or a folder.
    std::function<void(const std::string& path)> make;
};

// Text that is not a zip container at all.
void WriteText(const std::string& path) { qtest::WriteFileBytes(path, "just some text\n"); }

// A valid zip whose only entry is "other.xml", so there is no "header.xml"; a failing ASSERT here
// returns only from this helper, as gtest does for void functions.
void WriteWithoutHeader(const std::string& path) {
    MZipArchive archive;
    ASSERT_TRUE(archive.Create(qtest::Widen(path)));
    MZipFile entry = archive.OpenNewFile("other.xml", eSAXCompressionDefault);
    archive.WriteFile(entry, "<x/>", 4);
    archive.CloseNewFile(entry);
    ASSERT_TRUE(archive.Close());
}

using qtest::WriteProject;

// A deflated "header.xml" whose data starts with a reserved deflate block type.
void WriteDamagedDeflate(const std::string& path) {
    // The 2000 spaces make the deflated data longer than the 8 bytes overwritten below, which the
    // ASSERT_GT checks.
    WriteProject(path, "<kor:ProjectFile>" + std::string(2000, ' ') + "</kor:ProjectFile>");
    std::string bytes = qtest::ReadFileBytes(path);
    // A local header is 30 fixed bytes followed by the name, so with the 10-byte "header.xml" and
    // an empty extra field the data start at byte 40.
    const size_t data = 30 + std::string("header.xml").size();  // the only entry: its data follow its header
    ASSERT_GT(bytes.size(), data + 8);
    // A deflate block starts with a final-block bit and two type bits; 0xff sets the type to 3,
    // which deflate reserves, so inflation fails at the first block.
    for (size_t i = 0; i < 8; ++i) bytes[data + i] = '\xff';
    qtest::WriteFileBytes(path, bytes);
}

// A project file whose end record is preceded by a ZIP64 locator and whose
// end record defers its directory fields to the ZIP64 record.
void WriteZip64(const std::string& path) {
    WriteProject(path, "<kor:ProjectFile/>");
    std::string bytes = qtest::ReadFileBytes(path);
    // An end-of-central-directory record without a comment is 22 bytes, so the last 22 bytes of
    // the file are that record.
    ASSERT_GT(bytes.size(), 22u);
    std::string end = bytes.substr(bytes.size() - 22);
    bytes.resize(bytes.size() - 22);
    // A ZIP64 end record is 56 bytes (signature plus 52) and its locator 20 (signature plus 16);
    // both are zero-filled, because the expected report only says ZIP64 is not supported.
    std::string zip64Record = "PK\x06\x06" + std::string(52, '\0');
    std::string locator = "PK\x06\x07" + std::string(16, '\0');
    // Bytes 8 to 19 of the end record hold the entry counts, directory size and directory offset;
    // all 0xff marks them as deferred to the ZIP64 record.
    for (size_t i = 8; i < 20; ++i) end[i] = '\xff';  // entry counts, directory size and offset
    // The ZIP64 record and locator go between the directory and the moved end record, in the order
    // ZIP64 places them.
    qtest::WriteFileBytes(path, bytes + zip64Record + locator + end);
}

void WriteCutInHalf(const std::string& path) {
    // Cutting the file at half drops the end record at its tail; the expected report for cut.kpf
    // says the end record is missing.
    WriteProject(path, "<kor:ProjectFile>" + std::string(3000, ' ') + "</kor:ProjectFile>");
    const std::string bytes = qtest::ReadFileBytes(path);
    qtest::WriteFileBytes(path, bytes.substr(0, bytes.size() / 2));
}

// A valid zip with one "readme.txt" entry and no "header.xml"; version reports it in the same
// words as no-header.kpf.
void WritePlainZip(const std::string& path) {
    MZipArchive archive;
    ASSERT_TRUE(archive.Create(qtest::Widen(path)));
    MZipFile entry = archive.OpenNewFile("readme.txt", eSAXCompressionDefault);
    archive.WriteFile(entry, "hello", 5);
    archive.CloseNewFile(entry);
    ASSERT_TRUE(archive.Close());
}

// A project file whose only entry, "header.xml", has its method changed in
// the local header (at 8) and, unless localOnly, in the directory (at 10), as
// a zip tool using another method would write it.
void WriteHeaderMethod(const std::string& path, uint16_t method, bool localOnly) {
    WriteProject(path, "<kor:ProjectFile/>");
    std::string bytes = qtest::ReadFileBytes(path);
    // rfind finds the last central header, which in a one-entry file belongs to "header.xml".
    const size_t central = bytes.rfind("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // The file starts with the local header of "header.xml", so its method field is bytes 8 and 9,
    // stored little-endian.
    bytes[8] = char(method & 0xff);
    bytes[9] = char(method >> 8);
    // Changing only the local header leaves the two records disagreeing, which is reported as a
    // header mismatch rather than as an unsupported method.
    if (!localOnly) {
        // In a central header the method field is at offset 10, two bytes later than in a local
        // header.
        bytes[central + 10] = char(method & 0xff);
        bytes[central + 11] = char(method >> 8);
    }
    qtest::WriteFileBytes(path, bytes);
}

// Three entries whose directory breaks off after the first: the second
// directory header has lost its signature.
void WriteBrokenDirectory(const std::string& path) {
    quenzil::writer::ProjectFileOptions options;
    // With two extra stored entries the directory holds three headers, so breaking the second
    // leaves exactly one readable entry.
    options.extraEntries = {{"one", "1", eSAXCompressionNone}, {"two", "2", eSAXCompressionNone}};
    WriteProject(path, "<kor:ProjectFile/>", options);
    std::string bytes = qtest::ReadFileBytes(path);
    const size_t first = bytes.find("PK\x01\x02");
    // Searching from first + 4 skips the first header's own signature.
    const size_t second = bytes.find("PK\x01\x02", first + 4);
    ASSERT_NE(second, std::string::npos);
    // The fourth signature byte becomes 0x09 instead of 0x02, so the second header no longer reads
    // as a central header.
    bytes[second + 3] = '\x09';
    qtest::WriteFileBytes(path, bytes);
}

// make writes nothing, so the file stays absent and opening it fails with the system's "No such
// file or directory".
const BrokenFile kMissing{"missing.kpf", [](const std::string&) {}};
// A folder with a project file's name; opening it reports "Is a directory".
const BrokenFile kDirectory{"folder.kpf", [](const std::string& p) { std::filesystem::create_directory(p); }};
const BrokenFile kEmpty{"empty.kpf", [](const std::string& p) { qtest::WriteFileBytes(p, ""); }};
const BrokenFile kNotZip{"not-zip.kpf", WriteText};
const BrokenFile kPlainZip{"plain.zip", WritePlainZip};
const BrokenFile kNoHeader{"no-header.kpf", WriteWithoutHeader};
const BrokenFile kCut{"cut.kpf", WriteCutInHalf};
const BrokenFile kZip64{"zip64.kpf", WriteZip64};
// Method 9 in both headers: the records agree, and the method itself is refused.
const BrokenFile kDeflate64{"deflate64.kpf", [](const std::string& p) { WriteHeaderMethod(p, 9, false); }};
// Only the local header gets method 12 while the directory keeps the original, so the two
// disagree.
const BrokenFile kLocalMethod{"local-method.kpf",
                              [](const std::string& p) { WriteHeaderMethod(p, 12, true); }};
const BrokenFile kBrokenDirectory{"broken-directory.kpf", WriteBrokenDirectory};
// A sound container and well-formed document whose root is not <kor:ProjectFile>.
const BrokenFile kForeignRoot{"foreign-root.kpf", [](const std::string& p) { WriteProject(p, "<other/>"); }};
const BrokenFile kMalformed{
    "malformed.kpf", [](const std::string& p) {
        // The third line "  <a></b>" closes the wrong tag; in the expected "header.xml:3:8" the
        // column is that of 'b', after two spaces and "<a></".
        WriteProject(p, "<kor:ProjectFile>\n  <Title>x</Title>\n  <a></b>\n</kor:ProjectFile>");
    }};
// 5 is not a known encryption level; extract reports it against "blob_0000".
const BrokenFile kUnknownLevel{"level5.kpf", [](const std::string& p) {
                                   quenzil::writer::ProjectFileOptions o;
                                   o.level = 5;
                                   WriteProject(p, "<kor:ProjectFile/>", o);
                               }};
const BrokenFile kDamaged{"damaged.kpf", WriteDamagedDeflate};

// Also reused by UnwritableOutputsSayWhy, with a null file and command holding the output path.
struct FailureCase {
    const BrokenFile* file;
    std::string command;  // "version", "info" or "extract"
    std::string line;     // the whole of stderr
};

// Every command reports a file it cannot read in one form: the file, what is
// wrong in plain words, the system's reason, then the library's type and code.
TEST_F(CliTest, BrokenFilesAreReportedInOneLineThatSaysWhatIsWrong) {
    // These shared reports end with the library's error type and numeric code in brackets, which
    // the cases pin exactly.
    const std::string noEntry = "cannot open: No such file or directory [MSAXError::MFileOpenRead (525)]";
    const std::string notZip =
        "not a project file: the file opens but is not a zip container [MSAXError::MFileOpenRead (525)]";
    const std::string noHeader =
        "not a project file: the zip container holds no \"header.xml\" [MSAXError::MNotAKorProjectFile "
        "(527)]";
    const std::string malformed = "header.xml:3:8: mismatched tag [MSAXError::MParse (528)]";
    const FailureCase cases[] = {
        {&kMissing, "version", "quenzil: missing.kpf: " + noEntry},
        {&kMissing, "info", "quenzil: missing.kpf: " + noEntry},
        {&kMissing, "extract", "quenzil: missing.kpf: " + noEntry},
        {&kDirectory, "version",
         "quenzil: folder.kpf: cannot open: Is a directory [MSAXError::MFileOpenRead (525)]"},
        {&kEmpty, "info",
         "quenzil: empty.kpf: not a project file: the file is empty [MSAXError::MFileOpenRead (525)]"},
        {&kNotZip, "version", "quenzil: not-zip.kpf: " + notZip},
        {&kNotZip, "info", "quenzil: not-zip.kpf: " + notZip},
        {&kNotZip, "extract", "quenzil: not-zip.kpf: " + notZip},
        {&kPlainZip, "version", "quenzil: plain.zip: " + noHeader},
        {&kNoHeader, "info", "quenzil: no-header.kpf: " + noHeader},
        {&kNoHeader, "extract", "quenzil: no-header.kpf: " + noHeader},
        {&kCut, "version",
         "quenzil: cut.kpf: not a project file: the zip container is cut short (its end record is missing) "
         "[MSAXError::MFileOpenRead (525)]"},
        {&kZip64, "info",
         "quenzil: zip64.kpf: ZIP64 archives are not supported [MSAXError::MFileOpenRead (525)]"},
        {&kDeflate64, "version",
         "quenzil: deflate64.kpf: entry \"header.xml\" is compressed with method 9 (Deflate64), which is not "
         "supported (only stored and deflated entries are read) [MSAXError::MNotAKorProjectFile (527)]"},
        {&kLocalMethod, "info",
         "quenzil: local-method.kpf: entry \"header.xml\" cannot be opened: its local header disagrees with "
         "the "
         "directory (method, sizes, CRC-32 or name length), or lies outside the file "
         "[MSAXError::MNotAKorProjectFile (527)]"},
        {&kForeignRoot, "version",
         "quenzil: foreign-root.kpf: not a project file: the root element of \"header.xml\" is not "
         "<kor:ProjectFile> [MSAXError::MNotAKorProjectFile (527)]"},
        {&kMalformed, "version", "quenzil: malformed.kpf: " + malformed},
        {&kMalformed, "info", "quenzil: malformed.kpf: " + malformed},
        {&kUnknownLevel, "extract",
         "quenzil: level5.kpf: unknown encryption level in \"blob_0000\" [MSAXError::MDecryptUnknownLevel "
         "(531)]"},
        {&kDamaged, "version",
         "quenzil: damaged.kpf: cannot read \"header.xml\" or a blob: its data is damaged "
         "[MSAXError::MDeflate (529)]"},
        {&kDamaged, "extract",
         "quenzil: damaged.kpf: damaged data in entry \"header.xml\" [MZipArchiveError::MDeflate]"},
    };
    for (const FailureCase& c : cases) {
        // Several cases share a BrokenFile, so each is made on first use only; kMissing's make
        // writes nothing, so it stays absent every time.
        if (!Exists(c.file->name)) c.file->make(File(c.file->name));
        // The command gets the bare name, so each expected line starts with "quenzil: NAME: ".
        const CliResult r = Run({c.command, c.file->name});
        const std::string label = c.command + " " + c.file->name;
        EXPECT_EQ(r.exitStatus, 1) << label;
        // stderr must be exactly one line with its newline; any second line fails.
        EXPECT_EQ(r.err, c.line + "\n") << label;
        EXPECT_EQ(r.out, "") << label;
    }
}

// A container the record layer cannot read is named alike by test and by the
// commands that parse; info shows the entries before a broken directory.
TEST_F(CliTest, ContainerProblemsAreNamedAlikeByEveryCommand) {
    // Each test starts with an empty folder, so the files the previous test made are made again
    // here, along with kBrokenDirectory.
    for (const BrokenFile* file : {&kDeflate64, &kZip64, &kBrokenDirectory}) file->make(File(file->name));
    ASSERT_EQ(
        std::system(("echo '<kor:ProjectFile/>' | zip -q - - > '" + File("from-stdin.kpf") + "'").c_str()),
        0);
    const std::string deflate64 =
        "entry \"header.xml\" is compressed with method 9 (Deflate64), which is not supported (only stored "
        "and "
        "deflated entries are read)";
    // test prints its verdicts on stdout, one "NAME: reason" line per file, while the other
    // commands report on stderr.
    const std::pair<std::vector<std::string>, std::string> tests[] = {
        {{"test", "deflate64.kpf"}, "deflate64.kpf: " + deflate64 + "\n"},
        {{"test", "zip64.kpf"},
         "zip64.kpf: ZIP64 archives are not supported [MSAXError::MFileOpenRead (525)]\n"},
        // zip writes ZIP64 records for what it reads from standard input; the
        // record layer opens the end record but not the directory.
        {{"test", "from-stdin.kpf"}, "from-stdin.kpf: ZIP64 archives are not supported\n"},
        {{"test", "broken-directory.kpf"},
         "broken-directory.kpf: the container's directory breaks off after 1 entry\n"},
    };
    for (const auto& [args, out] : tests) {
        const CliResult r = Run(args);
        EXPECT_EQ(r.exitStatus, 1) << args[1];
        EXPECT_EQ(r.out, out) << args[1];
    }
    // version gives the same reason on stderr, followed by the library's bracketed type.
    EXPECT_THAT(Run({"version", "from-stdin.kpf"}).err, HasSubstr(": ZIP64 archives are not supported ["));

    // info prints what it could read on stdout, then the error on stderr, and exits 1.
    const CliResult info = Run({"info", "broken-directory.kpf"});
    EXPECT_EQ(info.exitStatus, 1);
    EXPECT_THAT(info.out, HasSubstr("container: 1 entry, end record PK\n"));
    EXPECT_THAT(info.out, HasSubstr(" header.xml\n"));
    EXPECT_EQ(info.err,
              "quenzil: broken-directory.kpf: the container's directory breaks off after 1 entry\n");
}

// The output side: a file that cannot be written names the output and why.
TEST_F(CliTest, UnwritableOutputsSayWhy) {
    // A folder given as the output file must be reported as "Is a directory".
    std::filesystem::create_directory(File("outdir"));
    // Here file is unused and command holds the output path handed to extract.
    const FailureCase cases[] = {
        {nullptr, "no/such/dir/out.xml",
         "quenzil: no/such/dir/out.xml: cannot write: the folder 'no/such/dir' does not exist"},
        {nullptr, "outdir", "quenzil: outdir: cannot write: Is a directory"},
    };
    for (const FailureCase& c : cases) {
        // The input is the sample at its real path, so only the output side fails.
        const CliResult r = Run({"extract", SamplePath("plain.kpf"), c.command});
        EXPECT_EQ(r.exitStatus, 1) << c.command;
        EXPECT_EQ(r.err, c.line + "\n") << c.command;
    }
}

// ---- version ----

TEST_F(CliTest, VersionPrintsTheFourNumbersOfEachSample) {
    for (const char* sample : kShedSamples) {
        const CliResult r = Run({"version", SamplePath(sample)});
        EXPECT_EQ(r.exitStatus, 0) << sample << r.err;
        EXPECT_EQ(r.out, "3.1.0.27\n") << sample;
    }
    // With more than one file, each line is prefixed by the file as named.
    const CliResult several = Run({"version", SamplePath("version-only.kpf"), SamplePath("level2.kpf")});
    EXPECT_EQ(several.exitStatus, 0);
    EXPECT_EQ(several.out,
              SamplePath("version-only.kpf") + ": 1.4.2.108\n" + SamplePath("level2.kpf") + ": 3.1.0.27\n");
}

TEST_F(CliTest, VersionAnswersTheReadableFilesWhenOneFails) {
    // A readable document with no Version element.
    WriteProject(File("none.kpf"), "<kor:ProjectFile><Title>no version</Title></kor:ProjectFile>");
    // The missing file comes first; its failure goes to stderr while the other two are still
    // answered in order on stdout, and the exit status is 1 because one failed.
    const CliResult r = Run({"version", "missing.kpf", "none.kpf", SamplePath("plain.kpf")});
    EXPECT_EQ(r.exitStatus, 1);
    // The document without a Version element yields 0.0.0.0.
    EXPECT_EQ(r.out, "none.kpf: 0.0.0.0\n" + SamplePath("plain.kpf") + ": 3.1.0.27\n");
    EXPECT_EQ(
        r.err,
        "quenzil: missing.kpf: cannot open: No such file or directory [MSAXError::MFileOpenRead (525)]\n");
}

// ---- extract ----

TEST_F(CliTest, ExtractWritesTheDecipheredDocumentToAFileOrStdout) {
    // With an output file named, nothing goes to stdout.
    const CliResult plain = Run({"extract", SamplePath("plain.kpf"), "plain.xml"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(plain.out, "");
    // This document is the reference that every sample's stdout must equal byte for byte in the
    // loop below.
    const std::string document = qtest::ReadFileBytes(File("plain.xml"));
    EXPECT_THAT(document, HasSubstr("<Title>Garden shed</Title>"));
    EXPECT_THAT(document, HasSubstr(" drawing</Drawing>"));  // the placeholder became a blob value
    // No placeholder is left unreplaced.
    EXPECT_EQ(document.find("{{blob:"), std::string::npos);

    // Both "-" and an omitted output send the document to stdout; tail.size() in the failure label
    // tells which was used.
    for (const char* sample : kShedSamples) {
        for (const std::vector<std::string>& tail :
             {std::vector<std::string>{"-"}, std::vector<std::string>{}}) {
            std::vector<std::string> args = {"extract", SamplePath(sample)};
            args.insert(args.end(), tail.begin(), tail.end());
            const CliResult r = Run(args);
            EXPECT_EQ(r.exitStatus, 0) << sample;
            EXPECT_EQ(r.out, document) << sample << " " << tail.size();
        }
    }
}

TEST_F(CliTest, ExtractRefusesOrFailsWithoutHarmingFiles) {
    // out.xml holds "keep me" before the failing extract and must still hold it after.
    WriteWithoutHeader(File("no-header.kpf"));
    qtest::WriteFileBytes(File("out.xml"), "keep me");
    const CliResult r = Run({"extract", "no-header.kpf", "out.xml"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(qtest::ReadFileBytes(File("out.xml")), "keep me");

    WriteProject(File("self.kpf"), "<kor:ProjectFile/>");
    const std::string before = qtest::ReadFileBytes(File("self.kpf"));
    // "./self.kpf" spells the input another way, so comparing the two arguments as strings would
    // not catch it; the file must stay byte-identical.
    const CliResult self = Run({"extract", "self.kpf", "./self.kpf"});
    EXPECT_EQ(self.exitStatus, 1);
    EXPECT_EQ(self.err, "quenzil: ./self.kpf: is the project file itself; nothing was written\n");
    EXPECT_EQ(qtest::ReadFileBytes(File("self.kpf")), before);

    const CliResult unwritable = Run({"extract", SamplePath("plain.kpf"), "no/such/dir/out.xml"});
    EXPECT_EQ(unwritable.exitStatus, 1);
    EXPECT_EQ(unwritable.err,
              "quenzil: no/such/dir/out.xml: cannot write: the folder 'no/such/dir' does not exist\n");
}

// ---- info ----

struct InfoCase {
    const char* sample;
    const char* encryption;
    const char* signature;  // of every record
};

TEST_F(CliTest, InfoDescribesContainerEncryptionCountsVersionAndTiming) {
    const InfoCase cases[] = {
        {"plain.kpf", "encryption: 0 (No Encryption)", "PK"},
        {"level1.kpf", "encryption: 1 (Korvane 32 Bit)", "PK"},
        {"level2.kpf", "encryption: 2 (fixed key), library name: Invalid", "PK"},
        {"alt-signatures.kpf", "encryption: 0 (No Encryption)", "KR"},
    };
    for (const InfoCase& c : cases) {
        // --timing adds a timing block; stderr is captured rather than a terminal, so no progress
        // line may appear there.
        const CliResult r = Run({"info", SamplePath(c.sample), "--timing"});
        ASSERT_EQ(r.exitStatus, 0) << c.sample << r.err;
        EXPECT_EQ(r.err, "") << "no progress line when stderr is not a terminal";
        EXPECT_THAT(r.out, HasSubstr(c.encryption)) << c.sample;
        EXPECT_THAT(r.out, HasSubstr(std::string("end record ") + c.signature)) << c.sample;
        // The signature column: "PK" plus four spaces takes the same width as "PK/KR" plus one in
        // the next test.
        EXPECT_THAT(r.out, HasSubstr(std::string(" ") + c.signature + "    header.xml\n")) << r.out;
        EXPECT_THAT(r.out, HasSubstr(std::string(" ") + c.signature + "    drawing\n")) << r.out;
        // 37 elements of which 6 are "id" elements; Drawing and Notes hold blob values.
        EXPECT_THAT(r.out, HasSubstr("elements: 37\nids: 6\nblob values: 2\nversion: 3.1.0.27\n"));
        // The timing block starts with its heading and a Total line.
        EXPECT_THAT(r.out, HasSubstr("timing (ms):\n  Total:"));
    }
    // level1.kpf has a "blob_0000" entry, which plain.kpf lacks, as the last check shows.
    const CliResult level1 = Run({"info", SamplePath("level1.kpf")});
    EXPECT_THAT(level1.out, HasSubstr(" blob_0000\n"));
    // Without --timing the output is the same on every run.
    EXPECT_EQ(level1.out.find("timing"), std::string::npos);
    // Two runs give identical output, which holds only when no timings are printed.
    EXPECT_EQ(Run({"info", SamplePath("level1.kpf")}).out, level1.out);
    const CliResult plain = Run({"info", SamplePath("plain.kpf")});
    EXPECT_EQ(plain.out.find("blob_0000"), std::string::npos);
}

// The reader accepts either form record by record; info reports each one.
TEST_F(CliTest, InfoShowsACentralAndLocalHeaderOfDifferentForms) {
    std::string bytes = qtest::ReadFileBytes(SamplePath("plain.kpf"));
    // The sample starts with the local header of its first entry.
    ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);  // the local header of "header.xml"
    // Only the first two signature bytes change, so this local header reads as KR while its
    // central header stays PK.
    bytes[0] = 'K';
    bytes[1] = 'R';
    qtest::WriteFileBytes(File("mixed.kpf"), bytes);
    const CliResult r = Run({"info", "mixed.kpf"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // Two forms are shown central first, then local.
    EXPECT_THAT(r.out, HasSubstr(" PK/KR header.xml\n"));
    EXPECT_THAT(r.out, HasSubstr(" PK    drawing\n"));
    const CliResult json = Run({"info", "mixed.kpf", "--json"});
    // JSON names the two forms separately as centralSignature and localSignature.
    EXPECT_THAT(json.out, HasSubstr("\"centralSignature\": \"PK\",\n      \"localSignature\": \"KR\""));
}

TEST_F(CliTest, InfoJsonCarriesTheSameFacts) {
    const CliResult r = Run({"info", SamplePath("alt-signatures.kpf"), "--json", "--timing"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // Each fact is matched as a substring, so field order and the rest of the layout may change.
    for (const char* fact :
         {"\"endRecordSignature\": \"KR\"", "\"name\": \"header.xml\"", "\"centralSignature\": \"KR\"",
          "\"localSignature\": \"KR\"", "\"method\": \"deflated\"", "\"level\": 0",
          "\"name\": \"No Encryption\"", "\"elements\": 37", "\"ids\": 6", "\"blobValues\": 2",
          "\"text\": \"3.1.0.27\"", "\"build\": 27", "\"total\": "})
        EXPECT_THAT(r.out, HasSubstr(fact));
    // The output is a single JSON object followed by a newline.
    EXPECT_EQ(r.out.front(), '{');
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
}

TEST_F(CliTest, InfoCountsOnlyBlobValuesThatNameAnEntry) {
    // Of the five values, <A> names "header.xml" and <D> names it in other case, so two count; <B>
    // names no entry, <C> has no name, and <E> is one letter short. The elements are the root plus
    // these five: 6.
    WriteProject(File("refs.kpf"),
                 "<kor:ProjectFile><A>0 4 header.xml</A><B>0 4 absent</B><C>1 2</C>"
                 "<D>0 4 HEADER.Xml</D><E>0 4 header.xm</E></kor:ProjectFile>");
    const CliResult r = Run({"info", "refs.kpf"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // Names are matched ignoring ASCII case, as the reader looks entries up.
    EXPECT_THAT(r.out, HasSubstr("elements: 6\nids: 0\nblob values: 2\nversion: 0.0.0.0\n"));
}

// ---- convert ----

TEST_F(CliTest, ConvertWritesUtf16AndReportsFailuresOnStderr) {
    // In code page 1252 byte 0xE9 is U+00E9, so the output is the 2-byte BOM plus five UTF-16LE
    // units, 12 bytes; CR and LF pass through unchanged.
    qtest::WriteFileBytes(File("in.txt"), "A\r\nB\xe9");
    const CliResult r = Run({"convert", "in.txt", "out.txt", "--codepage", "1252"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    // The explicit length is needed because the expected bytes hold NULs, which would end a C
    // string.
    EXPECT_EQ(qtest::ReadFileBytes(File("out.txt")), std::string("\xff\xfe"
                                                                 "A\0\r\0\n\0B\0\xe9\0",
                                                                 12));

    // A missing input gives exit 1, the system's reason followed by the converter's own text in
    // brackets, and no output file.
    const CliResult missing = Run({"convert", "nope.txt", "out2.txt"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.err,
              "quenzil: nope.txt: cannot open: No such file or directory [ConvertToUnicode: Can`t open ANSI "
              "file]\n");
    EXPECT_FALSE(Exists("out2.txt"));

    // A missing output folder is reported against the output path, again with the converter's
    // text.
    const CliResult unwritable = Run({"convert", "in.txt", "no/dir/out.txt"});
    EXPECT_EQ(unwritable.exitStatus, 1);
    EXPECT_EQ(unwritable.err,
              "quenzil: no/dir/out.txt: cannot open for writing: No such file or directory "
              "[ConvertToUnicode: Can`t create Unicode file]\n");

    // "-" means stdout: the bytes must equal the file written earlier from the same input and code
    // page, and no file named "-" may appear.
    const CliResult toStdout = Run({"convert", "in.txt", "-", "--codepage", "1252"});
    EXPECT_EQ(toStdout.exitStatus, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, qtest::ReadFileBytes(File("out.txt")));
    EXPECT_FALSE(Exists("-"));
}

TEST_F(CliTest, ConvertSpellsPathsInTheChosenCodePage) {
    // The names are given as UTF-8 bytes, and afterwards the output is found under those same
    // bytes.
    qtest::WriteFileBytes(File("caf\xc3\xa9.txt"), "x");
    const CliResult r = Run({"convert", "caf\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt", "--codepage", "1252"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The single character "x" gives the BOM plus one UTF-16LE unit: 4 bytes.
    EXPECT_EQ(qtest::ReadFileBytes(File("\xc3\xa9t\xc3\xa9.txt")), std::string("\xff\xfex\0", 4));

    // U+65E5 has no spelling in code page 1252.
    const CliResult unspellable =
        Run({"convert", "caf\xc3\xa9.txt", "\xe6\x97\xa5.txt", "--codepage", "1252"});
    // A name with no spelling in the chosen code page fails with exit 1, and the report names the
    // code page.
    EXPECT_EQ(unspellable.exitStatus, 1);
    EXPECT_THAT(unspellable.err, HasSubstr("cannot be written in code page 1252"));
}

// ---- pack ----

TEST_F(CliTest, PackWritesAProjectFileTheOtherCommandsRead) {
    // The header names blob "pic" twice and "doc" once; pack must replace each placeholder with
    // "offset size name".
    qtest::WriteFileBytes(File("h.xml"),
                          "<kor:ProjectFile><Version><Major>2</Major><Build>9</Build></Version>"
                          "<Pic>{{blob:pic}}</Pic><Again>{{blob:pic}}</Again><Doc>{{blob:doc}}</Doc>"
                          "</kor:ProjectFile>");
    // 5000 bytes for pic, and an empty file for doc to cover a zero-size blob.
    qtest::WriteFileBytes(File("pic.bin"), std::string(5000, '\x7f'));
    qtest::WriteFileBytes(File("doc.txt"), "");
    // --blob is given both as a separate argument and in the "=" joined form.
    const CliResult r = Run({"pack", "out.kpf", "--header", "h.xml", "--level", "1", "--key", "0xC0FFEE",
                             "--alt-signatures", "--blob", "pic=pic.bin", "--blob=doc=doc.txt"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // stdout lists each blob once, as the value its placeholders become: "0 5000 pic" although pic
    // is named twice.
    EXPECT_EQ(r.out, "0 5000 pic\n0 0 doc\n");
    EXPECT_EQ(r.err, "");
    // No ".partial" file is left beside the output after success.
    EXPECT_FALSE(Exists("out.kpf.partial"));

    // Major 2 and Build 9, with Minor and Revision absent, read as 2.0.0.9.
    EXPECT_EQ(Run({"version", "out.kpf"}).out, "2.0.0.9\n");
    // extract must give back the header with its placeholders replaced, so the level-1 encryption
    // under the given key round-trips.
    EXPECT_EQ(Run({"extract", "out.kpf"}).out,
              "<kor:ProjectFile><Version><Major>2</Major><Build>9</Build></Version>"
              "<Pic>0 5000 pic</Pic><Again>0 5000 pic</Again><Doc>0 0 doc</Doc></kor:ProjectFile>");
    const CliResult info = Run({"info", "out.kpf"});
    EXPECT_THAT(info.out, HasSubstr("encryption: 1 (Korvane 32 Bit)"));
    // --alt-signatures makes the records use the KR form.
    EXPECT_THAT(info.out, HasSubstr("end record KR"));
    EXPECT_THAT(info.out, HasSubstr("      5000 KR    pic\n"));
    // Pic, Again and Doc give three values, the zero-size doc included.
    EXPECT_THAT(info.out, HasSubstr("blob values: 3\n"));
}

TEST_F(CliTest, PackFailuresLeaveAnExistingOutputUntouched) {
    // h.xml needs a --blob pic, which the first case leaves out.
    qtest::WriteFileBytes(File("h.xml"), "<kor:ProjectFile><P>{{blob:pic}}</P></kor:ProjectFile>");
    qtest::WriteFileBytes(File("bad.xml"), "<kor:ProjectFile>\n<a></b>\n</kor:ProjectFile>");
    qtest::WriteFileBytes(File("empty.xml"), "");
    qtest::WriteFileBytes(File("foreign.xml"), "<Project><a/></Project>");
    // The check runs behind the writing: a fault far into the document must
    // still stop the pack.
    std::string lines;
    for (int i = 0; i < 100000; ++i) lines += "<a>text</a>\n";
    qtest::WriteFileBytes(File("late.xml"), "<kor:ProjectFile>\n" + lines + "<b></c>\n</kor:ProjectFile>");
    // out.kpf holds "old", and every failing case below must leave it so.
    qtest::WriteFileBytes(File("out.kpf"), "old");
    struct Case {
        std::vector<std::string> args;
        std::string report;
    };
    // For the mismatched tags the column is that of the wrong closing name: in "<a></b>" the 'b'
    // is the sixth character, hence bad.xml:2:6.
    const Case cases[] = {
        {{"pack", "out.kpf", "--header", "h.xml"},
         "quenzil: the header refers to blob 'pic', which no --blob gives\n"},
        {{"pack", "out.kpf", "--header", "missing.xml"},
         "quenzil: missing.xml: cannot open: No such file or directory\n"},
        {{"pack", "out.kpf", "--header", "h.xml", "--blob", "pic=missing.bin"},
         "quenzil: missing.bin: cannot open: No such file or directory\n"},
        {{"pack", "out.kpf", "--header", "."}, "quenzil: .: cannot open: Is a directory\n"},
        {{"pack", "out.kpf", "--header", "bad.xml"},
         "quenzil: bad.xml:2:6: mismatched tag; nothing was written\n"},
        {{"pack", "out.kpf", "--header", "empty.xml"},
         "quenzil: empty.xml:1:1: no element found; nothing was written\n"},
        {{"pack", "out.kpf", "--header", "foreign.xml"},
         "quenzil: foreign.xml: the root element is <Project>, not <kor:ProjectFile>; nothing was written\n"},
        {{"pack", "out.kpf", "--header", "late.xml"},
         "quenzil: late.xml:100002:6: mismatched tag; nothing was written\n"},
    };
    // Counted after all inputs are written, so any extra file after a case is one pack left
    // behind.
    const auto files = FileCount();
    for (const Case& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.exitStatus, 1) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.report);
        // A failing pack must neither truncate nor replace the existing output.
        EXPECT_EQ(qtest::ReadFileBytes(File("out.kpf")), "old");
        EXPECT_EQ(FileCount(), files) << "a temporary file was left behind";
    }

    // h.xml also serves as the blob's data; no/dir does not exist, and pack must not create it.
    const CliResult noDir = Run({"pack", "no/dir/out.kpf", "--header", "h.xml", "--blob", "pic=h.xml"});
    EXPECT_EQ(noDir.exitStatus, 1);
    EXPECT_EQ(noDir.err, "quenzil: no/dir/out.kpf: cannot write: the folder 'no/dir' does not exist\n");
    EXPECT_FALSE(Exists("no"));

    // --no-check stores what it is given.
    EXPECT_EQ(Run({"pack", "out.kpf", "--header", "foreign.xml", "--no-check"}).exitStatus, 0);
}

TEST_F(CliTest, PackReplacesAnExistingOutputOnSuccess) {
    qtest::WriteFileBytes(File("h.xml"),
                          "<kor:ProjectFile><Version><Major>5</Major></Version></kor:ProjectFile>");
    qtest::WriteFileBytes(File("out.kpf"), "old");
    // Level 2 needs no --key, and --quiet suppresses the list of blob values on stdout.
    const CliResult r =
        Run({"pack", "out.kpf", "--header", "h.xml", "--level", "2", "--blob", "b=h.xml", "--quiet"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Run({"version", "out.kpf"}).out, "5.0.0.0\n");
    EXPECT_THAT(Run({"info", "out.kpf"}).out, HasSubstr("encryption: 2 (fixed key), library name: Invalid"));
}

}  // namespace

namespace {

// ---- names from files, code pages, JSON ----

// Names from a file or the command line cannot drive the terminal or forge
// an output line.
TEST_F(CliTest, NamesAreShownWithControlCharactersEscaped) {
    {
        // Scoped so the archive object is gone before the tool reads the file.
        MZipArchive archive;
        ASSERT_TRUE(archive.Create(qtest::Widen(File("evil.kpf"))));
        MZipFile header = archive.OpenNewFile("header.xml", eSAXCompressionDefault);
        archive.WriteFile(header, "<kor:ProjectFile/>", 18);
        archive.CloseNewFile(header);
        // The entry name holds ESC and a screen-clearing sequence, a carriage return, and a
        // newline followed by text that mimics an info line.
        MZipFile blob = archive.OpenNewFile("a\x1b[2J\rb\nversion: 9.9.9.9", eSAXCompressionDefault);
        // Closed without writing any data, so this entry is empty.
        archive.CloseNewFile(blob);
        ASSERT_TRUE(archive.Close());
    }
    const CliResult info = Run({"info", "evil.kpf"});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    // Each control becomes a visible escape, so the forged "version:" stays on the entry's own
    // line.
    EXPECT_THAT(info.out, HasSubstr(" a\\x1b[2J\\rb\\nversion: 9.9.9.9\n"));
    EXPECT_EQ(info.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(info.out.find('\r'), std::string::npos);
    // Both entries are counted, the one with the odd name included.
    EXPECT_THAT(info.out, HasSubstr("container: 2 entries"));

    // A copy of a sample under a name that holds a newline and a fake version line.
    std::filesystem::copy_file(SamplePath("plain.kpf"), File("x\nversion: 6.6.6.6"));
    const CliResult version = Run({"version", "x\nversion: 6.6.6.6", "evil.kpf"});
    // evil.kpf's document has no version, hence 0.0.0.0.
    EXPECT_EQ(version.out, "x\\nversion: 6.6.6.6: 3.1.0.27\nevil.kpf: 0.0.0.0\n");
    // The ESC and BEL of a title-setting sequence must be escaped in stderr too.
    const CliResult missing = Run({"version", "gone\x1b]0;title\x07"});
    EXPECT_EQ(missing.err,
              "quenzil: gone\\x1b]0;title\\x07: cannot open: No such file or directory "
              "[MSAXError::MFileOpenRead (525)]\n");
}

// cat and unpack report in the same form as the other commands.
TEST_F(CliTest, CatAndUnpackReportInTheCommonForm) {
    // A stored entry whose name drives the terminal and whose data fail the CRC.
    const std::string evil = "e\x1b]0;t\x07\xc2\x9b";
    {
        // The entry is stored, so its data "12345" appear verbatim in the file and can be changed
        // in place.
        quenzil::writer::ProjectFileOptions options;
        options.extraEntries = {{evil, "12345", eSAXCompressionNone}};
        WriteProject(File("bad-crc.kpf"), "<kor:ProjectFile/>", options);
        std::string bytes = qtest::ReadFileBytes(File("bad-crc.kpf"));
        // Turning the first data byte from '1' into '0' keeps the size but breaks the CRC-32; find
        // relies on "12345" occurring first in the entry's data.
        bytes[bytes.find("12345")] = '0';
        qtest::WriteFileBytes(File("bad-crc.kpf"), bytes);
    }
    // A plain file, used below as an unpack target that is not a folder.
    qtest::WriteFileBytes(File("plan.txt"), "a plan");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"cat", "bad-crc.kpf", evil},
         "quenzil: bad-crc.kpf: entry 'e\\x1b]0;t\\x07\\u009b': CRC-32 differs from the recorded one\n"},
        {{"cat", "missing.kpf", "notes"},
         "quenzil: missing.kpf: cannot open: No such file or directory [MSAXError::MFileOpenRead (525)]\n"},
        {{"cat", SamplePath("plain.kpf"), "no\x1bpe"},
         "quenzil: " + SamplePath("plain.kpf") +
             ": no entry 'no\\x1bpe'; the entries are: header.xml, drawing, notes "
             "[MZipArchiveError::MFileNotFound]\n"},
        {{"unpack", "missing.kpf", "out"},
         "quenzil: missing.kpf: cannot open: No such file or directory [MSAXError::MFileOpenRead (525)]\n"},
        {{"unpack", SamplePath("plain.kpf"), "plan.txt"},
         "quenzil: cannot unpack into 'plan.txt': it is not a folder\n"},
        {{"unpack", SamplePath("plain.kpf"), "plan.txt/sub"},
         "quenzil: cannot create the folder 'plan.txt/sub': Not a directory\n"},
    };
    for (const auto& [args, line] : cases) {
        const CliResult r = Run(args);
        EXPECT_EQ(r.exitStatus, 1) << args[0];
        EXPECT_EQ(r.err, line) << args[0];
    }
}

// A single entry is reported as "1 entry", not "1 entries".
TEST_F(CliTest, InfoSaysOneEntry) {
    WriteProject(File("one.kpf"), "<kor:ProjectFile/>");
    EXPECT_THAT(Run({"info", "one.kpf"}).out, HasSubstr("container: 1 entry, end record PK\n"));
}

// Bytes the code page lacks become U+FFFD, as the library converts them, and
// the tool says how many; a U+FFFD the input spells itself is not counted.
TEST_F(CliTest, ConvertSaysHowManyCharactersItReplaced) {
    // Without --codepage the input is read as code page 65001, UTF-8. 0xFF and 0xFE are never
    // valid there, giving 2; the trailing U+FFFD is spelled in the input and not counted. A
    // trailing 0xC3 starts a two-byte sequence that never ends, giving 1. In code page 1252 the
    // same bytes are valid.
    const struct {
        const char* label;
        std::string in;
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {"valid UTF-8", "gr\xc3\xbc\xc3\x9f\xef\xbf\xbd", {}, ""},
        {"two bad bytes",
         "a\xff b\xfe\xef\xbf\xbd",
         {},
         "quenzil: in.txt: 2 characters were not valid in code page 65001 and became U+FFFD; --codepage N "
         "reads "
         "the file in another code page\n"},
        {"cut at the end",
         "ab\xc3",
         {},
         "quenzil: in.txt: 1 character was not valid in code page 65001 and became U+FFFD; --codepage N "
         "reads the "
         "file in another code page\n"},
        {"the right code page", "a\xff b\xfe", {"--codepage", "1252"}, ""},
    };
    // Every case succeeds with exit 0 and writes out.txt; only the note on stderr differs.
    for (const auto& c : cases) {
        qtest::WriteFileBytes(File("in.txt"), c.in);
        std::vector<std::string> args = {"convert", "in.txt", "out.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = Run(args);
        EXPECT_EQ(r.exitStatus, 0) << c.label;
        EXPECT_EQ(r.err, c.err) << c.label;
        EXPECT_TRUE(Exists("out.txt")) << c.label;
    }
}

// dump gives every element in document order with its depth, attributes,
// text, id and blob values; a document that breaks off gives the elements
// before the fault, then the error.
TEST_F(CliTest, DumpStreamsEveryElement) {
    // "data" is stored with the 5 bytes "12345", the size the blob checks below measure against.
    quenzil::writer::ProjectFileOptions options;
    options.extraEntries = {{"data", "12345", eSAXCompressionNone}};
    // <In> names "DATA", found ignoring case: offset 1 plus size 4 is 5, within the 5 bytes. <Out>
    // reaches 3 plus 4, 7, past the end. <None> names a missing entry.
    WriteProject(File("dump.kpf"),
                 "<kor:ProjectFile v=\"1\"><Part k=\"a&amp;b\"><id>7</id><Name>x\ty</Name></Part>"
                 "<In>1 4 DATA</In><Out>3 4 data</Out><None>0 1 gone</None></kor:ProjectFile>",
                 options);
    const CliResult text = Run({"dump", "dump.kpf"});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    // Each line gives the depth, then two spaces per level and the name; attributes are unescaped
    // ("a&amp;b" becomes a&b) and text is quoted, with the tab escaped.
    EXPECT_EQ(text.out,
              "0 kor:ProjectFile v=\"1\"\n"
              "1   Part k=\"a&b\"\n"
              "2     id: \"7\"\n"
              "2     Name: \"x\\ty\"\n"
              "1   In: \"1 4 DATA\" -> blob 4 bytes at 1 of entry \"DATA\"\n"
              "1   Out: \"3 4 data\" -> blob 4 bytes at 3 of entry \"data\" (outside the entry)\n"
              "1   None: \"0 1 gone\" -> blob 1 bytes at 0 of entry \"gone\" (no such entry)\n");

    const CliResult json = Run({"dump", "--json", "dump.kpf"});
    // In JSON the <id> element carries its number 7 and a null blob.
    EXPECT_THAT(json.out, HasSubstr("{\"depth\": 2, \"name\": \"id\", \"attributes\": {}, \"text\": \"7\", "
                                    "\"id\": 7, \"blob\": null}"));
    EXPECT_THAT(json.out, HasSubstr("\"blob\": {\"entry\": \"data\", \"offset\": 3, \"size\": 4, "
                                    "\"entryFound\": true, \"inside\": false}"));

    // "<B>2</C>" mismatches at column 32: 17 characters of root tag, 8 of "<A>1</A>" and 4 of
    // "<B>2" make 29, then '<', '/' and 'C'.
    WriteProject(File("cut.kpf"), "<kor:ProjectFile><A>1</A><B>2</C></kor:ProjectFile>");
    const CliResult cut = Run({"dump", "cut.kpf"});
    EXPECT_EQ(cut.exitStatus, 1);
    // Only the elements finished before the fault are printed; <B> is not.
    EXPECT_EQ(cut.out, "0 kor:ProjectFile\n1   A: \"1\"\n");
    EXPECT_EQ(cut.err, "quenzil: cut.kpf: header.xml:1:32: mismatched tag [MSAXError::MParse (528)]\n");
    const CliResult cutJson = Run({"dump", "--json", "cut.kpf"});
    EXPECT_THAT(cutJson.out, HasSubstr("\"name\": \"A\""));
    // JSON marks the file damaged after the elements it gave.
    EXPECT_THAT(cutJson.out, HasSubstr("\"status\": \"damaged\""));
}

// The code pages the system converter provides for Windows ANSI code pages,
// also those numbered apart from their standard names.
TEST_F(CliTest, ConvertAcceptsTheSystemsAnsiCodePages) {
    struct Case {
        const char* codePage;
        std::string in;
        std::u16string text;
    };
    // Each input's expected text is given as UTF-16; only the result of the conversion is
    // compared.
    const Case cases[] = {
        {"28591", "caf\xe9", u"caf\u00e9"},       {"20127", "plain", u"plain"},
        {"54936", "\x81\x30\x81\x30", u"\u0080"}, {"1251", "\xe0", u"\u0430"},
        {"932", "\x82\xa0", u"\u3042"},
    };
    for (const Case& c : cases) {
        qtest::WriteFileBytes(File("cp.txt"), c.in);
        const CliResult r = Run({"convert", "cp.txt", "cp16.txt", "--codepage", c.codePage});
        ASSERT_EQ(r.exitStatus, 0) << c.codePage << ": " << r.err;
        const std::string bytes = qtest::ReadFileBytes(File("cp16.txt"));
        std::u16string text;
        // Starts at 2 to skip the BOM and joins each little-endian byte pair into one code unit;
        // an odd trailing byte is ignored.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
        EXPECT_EQ(text, c.text) << c.codePage;
    }
}

// ---- standard output ----

// Runs a shell command line in the test's folder; returns the exit status and stderr.
std::pair<int, std::string> Shell(const std::string& workDir, const std::string& line) {
    // The single quotes round the folder assume it holds no quote; stderr goes to a file inside
    // the folder, which stays there.
    const std::string command = "cd '" + workDir + "' && " + line + " 2>.shell-stderr";
    const int status = std::system(command.c_str());
    // WIFEXITED is false when the shell died from a signal; that case returns -1, so it cannot
    // pass as status 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, qtest::ReadFileBytes(workDir + "/.shell-stderr")};
}

TEST_F(CliTest, EveryCommandReportsAFailedWriteToStandardOutput) {
    qtest::WriteFileBytes(File("h.xml"), "<kor:ProjectFile/>");
    qtest::WriteFileBytes(File("b.bin"), "blob");
    const std::string sample = SamplePath("plain.kpf");
    // Each command writes to stdout on success; pack does too, listing its blob values because
    // --quiet is not given.
    const std::vector<std::string> commands = {"info " + sample,
                                               "info --json " + sample,
                                               "version " + sample,
                                               "test " + sample,
                                               "dump " + sample,
                                               "dump --json " + sample,
                                               "extract " + sample,
                                               "extract " + sample + " -",
                                               "cat " + sample + " header.xml",
                                               "convert h.xml -",
                                               "pack p.kpf --header h.xml --blob b=b.bin",
                                               "--help",
                                               "--version",
                                               "help pack",
                                               "pack --help"};
    for (const std::string& command : commands) {
        const auto [status, err] =
            Shell(dir.path().string(), std::string("'") + QUENZIL_CLI_PATH + "' " + command + " >/dev/full");
        EXPECT_EQ(status, 1) << command;
        // Each gives the system's reason; the conversion names the library's
        // own words at the end.
        EXPECT_THAT(err, HasSubstr(command.rfind("convert", 0) == 0
                                       ? "quenzil: standard output: cannot write: No space left on device "
                                         "[ConvertToUnicode: Can`t write Unicode file]"
                                       : "quenzil: standard output: cannot write: No space left on device"))
            << command;
    }
}

TEST_F(CliTest, ExtractToStandardOutputLeavesNoCopyAnywhere) {
    std::filesystem::create_directory(File("tmp"));
    // TMPDIR points at an empty folder, and the folder must still be empty afterwards, so the
    // deciphered document was not staged there as a temporary file.
    const auto [status, err] =
        Shell(dir.path().string(), "TMPDIR=\"$PWD/tmp\" '" + std::string(QUENZIL_CLI_PATH) + "' extract " +
                                       SamplePath("level1.kpf") + " - >doc.xml");
    EXPECT_EQ(status, 0) << err;
    EXPECT_THAT(qtest::ReadFileBytes(File("doc.xml")), HasSubstr("<Title>Garden shed</Title>"));
    EXPECT_TRUE(std::filesystem::is_empty(File("tmp")));
}

// ---- pack: names in the document ----

TEST_F(CliTest, PackEscapesBlobNamesInTheDocument) {
    // The blob name holds '&' and '<', which XML requires escaped in text.
    qtest::WriteFileBytes(File("h.xml"), "<kor:ProjectFile><P>{{blob:R&D<1>}}</P></kor:ProjectFile>");
    qtest::WriteFileBytes(File("rd.bin"), "bytes");
    const CliResult r = Run({"pack", "out.kpf", "--header", "h.xml", "--blob", "R&D<1>=rd.bin"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "0 5 R&D<1>\n");
    // The name appears escaped in the document, while the entry keeps the raw name, as cat shows
    // below.
    EXPECT_EQ(Run({"extract", "out.kpf"}).out,
              "<kor:ProjectFile><P>0 5 R&amp;D&lt;1&gt;</P></kor:ProjectFile>");
    // The reader sees the name as given: the value names an existing entry.
    EXPECT_THAT(Run({"info", "out.kpf"}).out, HasSubstr("blob values: 1\n"));
    EXPECT_EQ(Run({"cat", "out.kpf", "R&D<1>"}).out, "bytes");
}

// ---- cat and unpack ----

// A level-1 project file with a stored and a deflated blob.
void WriteBlobProject(const std::string& path) {
    // Level 1 with key 77, plus one stored and one deflated blob; the deflated one lies below
    // "dir/".
    quenzil::writer::ProjectFileOptions options;
    options.level = 1;
    options.key = 77;
    options.extraEntries = {{"stored.bin", "stored bytes", eSAXCompressionNone},
                            {"dir/deflated.bin", std::string(3000, 'd'), eSAXCompressionDefault}};
    WriteProject(path, "<kor:ProjectFile><Version><Major>4</Major></Version></kor:ProjectFile>", options);
}

TEST_F(CliTest, CatWritesTheBytesOfAnEntryAndChecksThem) {
    WriteBlobProject(File("p.kpf"));
    struct Case {
        std::string entry;
        int status;
        std::string out;
    };
    // "STORED.BIN" finds "stored.bin" because entry names are matched ignoring ASCII case; a
    // missing entry gives exit 1 and no stdout.
    const Case cases[] = {
        {"stored.bin", 0, "stored bytes"},
        {"STORED.BIN", 0, "stored bytes"},
        {"dir/deflated.bin", 0, std::string(3000, 'd')},
        {"blob_0000", 0, std::string("\x01\0\0\0\x4d\0\0\0", 8)},
        {"missing", 1, ""},
    };
    for (const Case& c : cases) {
        const CliResult r = Run({"cat", "p.kpf", c.entry});
        EXPECT_EQ(r.exitStatus, c.status) << c.entry << r.err;
        EXPECT_EQ(r.out, c.out) << c.entry;
    }
    // "header.xml" stays enciphered: it is not what extract gives.
    EXPECT_NE(Run({"cat", "p.kpf", "header.xml"}).out, Run({"extract", "p.kpf"}).out);

    // One changed byte of a stored entry fails its CRC check.
    std::string bytes = qtest::ReadFileBytes(File("p.kpf"));
    // find locates the stored data, and the 's' becomes 'S', a one-byte change that keeps the
    // length.
    bytes[bytes.find("stored bytes")] = 'S';
    qtest::WriteFileBytes(File("bad.kpf"), bytes);
    const CliResult bad = Run({"cat", "bad.kpf", "stored.bin"});
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_THAT(bad.err, HasSubstr("'stored.bin'"));
}

TEST_F(CliTest, UnpackWritesSoundEntriesAndNothingOutsideItsFolder) {
    const std::string outside = File("outside");
    std::filesystem::create_directory(outside);
    std::filesystem::create_directory(File("u"));
    // u/link points at the outside folder, so an entry written through it would land outside u.
    std::filesystem::create_directory_symlink("../outside", File("u/link"));
    {
        MZipArchive archive;
        ASSERT_TRUE(archive.Create(qtest::Widen(File("hostile.kpf"))));
        // The entries from the second through "link/through" try to leave u or use names the tool
        // refuses; "ok/inner.bin" and "good.bin" are sound, and "folder/" is a folder entry.
        const std::vector<std::pair<std::string, std::string>> entries = {
            {"header.xml", "<kor:ProjectFile/>"},
            {outside + "/absolute", "x"},
            {"../escaped", "x"},
            {"a/../../escaped2", "x"},
            {"c:drive", "x"},
            {"back\\slash", "x"},
            {"ctl\x1b[2J", "x"},
            {"link/through", "x"},
            {"ok/inner.bin", "inner"},
            {"good.bin", "good"},
            {"folder/", ""},
        };
        for (const auto& [name, data] : entries) {
            MZipFile entry = archive.OpenNewFile(name, eSAXCompressionDefault);
            archive.WriteFile(entry, data.data(), uint32_t(data.size()));
            archive.CloseNewFile(entry);
        }
        ASSERT_TRUE(archive.Close());
    }
    const CliResult r = Run({"unpack", "hostile.kpf", "u"});
    EXPECT_EQ(r.exitStatus, 1);
    // Each refused entry appears in stderr, escaped where it holds a control.
    for (const char* named :
         {"absolute", "'../escaped'", "escaped2", "c:drive", "'back\\slash'", "ctl\\x1b[2J", "link/through"})
        EXPECT_THAT(r.err, HasSubstr(named));
    EXPECT_EQ(qtest::ReadFileBytes(File("u/header.xml")), "<kor:ProjectFile/>");
    EXPECT_EQ(qtest::ReadFileBytes(File("u/ok/inner.bin")), "inner");
    EXPECT_EQ(qtest::ReadFileBytes(File("u/good.bin")), "good");
    EXPECT_TRUE(std::filesystem::is_directory(File("u/folder")));
    // Nothing got out through the absolute path or the symlink.
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    // The top level of the test folder may hold only these names, so nothing from "../escaped" or
    // "a/../../escaped2" reached it.
    std::set<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        top.insert(entry.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{".cli-stderr", ".cli-stdout", "hostile.kpf", "outside", "u"}));

    // A level-1 file: the document deciphered, the blobs as bytes, a new folder made.
    WriteBlobProject(File("p.kpf"));
    // "new/folder" does not exist yet; unpack creates it along with its parent.
    const CliResult sound = Run({"unpack", "p.kpf", "new/folder"});
    EXPECT_EQ(sound.exitStatus, 0) << sound.err;
    // The document is written deciphered, the same as extract's output.
    EXPECT_EQ(qtest::ReadFileBytes(File("new/folder/header.xml")), Run({"extract", "p.kpf"}).out);
    EXPECT_EQ(qtest::ReadFileBytes(File("new/folder/stored.bin")), "stored bytes");
    EXPECT_EQ(qtest::ReadFileBytes(File("new/folder/dir/deflated.bin")), std::string(3000, 'd'));
}

// A container of the given entries, in order, each deflated.
void WriteEntries(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    MZipArchive archive;
    ASSERT_TRUE(archive.Create(qtest::Widen(path)));
    for (const auto& [name, data] : entries) {
        MZipFile entry = archive.OpenNewFile(name, eSAXCompressionDefault);
        archive.WriteFile(entry, data.data(), uint32_t(data.size()));
        archive.CloseNewFile(entry);
    }
    ASSERT_TRUE(archive.Close());
}

// The files below a folder with their bytes, by their paths from it.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).string()] =
                qtest::ReadFileBytes(entry.path().string());
    return files;
}

// Entries that name one file, or a name Windows reads otherwise: the first
// entry of a file is kept, every other one is refused and named.
TEST_F(CliTest, UnpackRefusesEntriesThatCollideOrMeanOtherFilesOnWindows) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> entries;
        std::map<std::string, std::string> files;
        std::vector<std::string> errHas;
    };
    // Only the first of each colliding pair and ok.txt are written. "n\xff" and "n\xfe" both widen
    // to "n" plus U+FFFD, so they name one file, stored under the replaced spelling.
    const Case cases[] = {
        {"the same name twice",
         {{"x", "first"}, {"x", "second"}},
         {{"x", "first"}},
         {"refused entry 'x': it names the same file as entry 'x'"}},
        {"x and ./x",
         {{"x", "first"}, {"./x", "second"}},
         {{"x", "first"}},
         {"refused entry './x': it names the same file as entry 'x'"}},
        {"invalid bytes that widen alike",
         {{"n\xff", "first"}, {"n\xfe", "second"}},
         {{"n\xef\xbf\xbd", "first"}},
         {"it names the same file as entry 'n"}},
        {"a file where a folder is needed",
         {{"d", "file"}, {"d/x", "inner"}},
         {{"d", "file"}},
         {"refused entry 'd/x': it needs a folder where entry 'd' is a file"}},
        {"a file where a folder was made",
         {{"d/x", "inner"}, {"d", "file"}},
         {{"d/x", "inner"}},
         {"refused entry 'd': it names a file where entry 'd/x' has a folder"}},
        {"Windows names",
         {{"a/C:/x", "1"},
          {"file:stream", "2"},
          {"NUL", "3"},
          {"d/con.txt", "4"},
          {"COM1", "5"},
          {"dir./x", "6"},
          {"space ", "7"},
          {"ok.txt", "8"}},
         {{"ok.txt", "8"}},
         {"'a/C:/x': it holds a ':'", "'file:stream': it holds a ':'", "'NUL': it names a Windows device",
          "'d/con.txt': it names a Windows device", "'COM1': it names a Windows device",
          "'dir./x': it has a component that ends in a dot or a space", "'space ': it has a component"}},
        {"a C1 control in a refused name", {{"../\xc2\x9b[2J", "x"}}, {}, {"refused entry '../\\u009b[2J'"}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the label to every failure inside this iteration.
        SCOPED_TRACE(c.label);
        // c.kpf is rewritten for each case, and u is removed so that files of an earlier case
        // cannot count.
        WriteEntries(File("c.kpf"), c.entries);
        std::filesystem::remove_all(File("u"));
        const CliResult r = Run({"unpack", "c.kpf", "u"});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(FilesBelow(File("u")), c.files);
        for (const std::string& line : c.errHas) EXPECT_THAT(r.err, HasSubstr(line));
        // No raw C1 control (C2 9B) may reach stderr in any case.
        EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos);
    }
}

// Only the entry the reader takes as the document is deciphered; another
// spelling of its name is written as its bytes.
TEST_F(CliTest, UnpackDeciphersOnlyTheDocument) {
    quenzil::writer::ProjectFileOptions options;
    options.level = 1;
    options.key = 77;
    // The extra entry differs from "header.xml" only in case; on a case-sensitive file system both
    // are written.
    options.extraEntries = {{"HEADER.XML", "raw bytes", eSAXCompressionNone}};
    WriteProject(File("p.kpf"), "<kor:ProjectFile/>", options);
    const CliResult r = Run({"unpack", "p.kpf", "u"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Only the lowercase entry is deciphered, so its level-1 content comes out as plain XML.
    EXPECT_EQ(qtest::ReadFileBytes(File("u/header.xml")), "<kor:ProjectFile/>");
    EXPECT_EQ(qtest::ReadFileBytes(File("u/HEADER.XML")), "raw bytes");
}

// A damaged entry is named with the reason `test` gives, the name escaped,
// and a folder that cannot be used with the system's reason.
TEST_F(CliTest, UnpackSaysWhatIsWrongInTheWordsOfTest) {
    // A bare container with an unenciphered document, sound apart from the unusable targets below.
    WriteEntries(File("ok.kpf"), {{"header.xml", "<kor:ProjectFile/>"}});
    {
        quenzil::writer::ProjectFileOptions options;
        // A stored entry whose name ends with U+009B and whose data are altered to fail their CRC.
        options.extraEntries = {{"bad\xc2\x9b", "stored bytes", eSAXCompressionNone}};
        WriteProject(File("bad.kpf"), "<kor:ProjectFile/>", options);
        std::string bytes = qtest::ReadFileBytes(File("bad.kpf"));
        bytes[bytes.find("stored bytes")] = 'S';
        qtest::WriteFileBytes(File("bad.kpf"), bytes);
    }
    // A regular file and a dangling symlink serve as targets that cannot be used as folders.
    qtest::WriteFileBytes(File("file"), "");
    std::filesystem::create_symlink("gone", File("dangling"));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"unpack", "bad.kpf", "u"},
         "quenzil: bad.kpf: entry 'bad\\u009b': CRC-32 differs from the recorded one\n"},
        {{"unpack", "ok.kpf", "file"}, "quenzil: cannot unpack into 'file': it is not a folder\n"},
        {{"unpack", "ok.kpf", "dangling"},
         "quenzil: cannot unpack into 'dangling': No such file or directory\n"},
    };
    for (const auto& [args, line] : cases) {
        const CliResult r = Run(args);
        EXPECT_EQ(r.exitStatus, 1) << args[2];
        EXPECT_EQ(r.err, line) << args[2];
    }
    // test gives the same reason on stdout.
    EXPECT_THAT(Run({"test", "bad.kpf"}).out, HasSubstr("CRC-32 differs from the recorded one"));
    // The damaged entry is not written.
    EXPECT_FALSE(std::filesystem::exists(File("u/bad\xc2\x9b")));
}

// ---- test ----

// Where each entry's data lie in a container, and whether they are deflated.
struct DataRange {
    // begin and end delimit an entry's data as a half-open range of byte offsets.
    size_t begin, end;
    // True when the local header gives method 8, deflate.
    bool deflated;
};

// Walks the local headers from the start of the file: each one's data follow 30 fixed bytes, the
// name and the extra field, and the next header follows after the compressed size.
std::vector<DataRange> EntryDataRanges(const std::string& bytes) {
    // Little-endian reads, the byte order of ZIP fields.
    auto u16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<DataRange> ranges;
    // Only the third and fourth signature bytes are checked, so PK and KR local headers both
    // match; the walk stops at the first central header, whose signature ends in 1 and 2, or when
    // fewer than 30 bytes remain.
    for (size_t at = 0; at + 30 <= bytes.size() && bytes[at + 2] == 3 && bytes[at + 3] == 4;) {
        // The name length is at offset 26 and the extra-field length at 28.
        const size_t data = at + 30 + u16(at + 26) + u16(at + 28);
        // The compressed size is at offset 18 and the method at 8.
        ranges.push_back({data, data + u32(at + 18), u16(at + 8) == 8});
        at = data + u32(at + 18);
    }
    return ranges;
}

// A project file with a descriptor, a deflated enciphered header, and a stored
// and a deflated blob entry the document names.
std::string WriteMixedProject(const std::string& path) {
    quenzil::writer::ProjectFileOptions options;
    options.level = 1;
    options.key = 0x13572468;
    std::string stored, deflated;
    // The stored blob steps through byte values by 7, and the deflated one repeats "abcde", which
    // compresses well.
    for (int i = 0; i < 300; ++i) {
        stored.push_back(char(i * 7 + 1));
        deflated.push_back(char('a' + i % 5));
    }
    options.extraEntries = {{"data_1", stored, eSAXCompressionNone},
                            {"data_2", deflated, eSAXCompressionDefault}};
    // <a> covers all 300 bytes of data_1 and <b> bytes 10 to 300 of data_2, so both end exactly at
    // their entry's end.
    WriteProject(path,
                 "<kor:ProjectFile><Version><Major>1</Major></Version><a>0 300 data_1</a><b>10 290 data_2</b>"
                 "</kor:ProjectFile>",
                 options);
    // Returned so that callers can alter copies of the valid bytes.
    return qtest::ReadFileBytes(path);
}

TEST_F(CliTest, TestPrintsOneLinePerFileInOrderAndExits1OnAnyProblem) {
    std::vector<std::string> samples;
    for (const char* sample : kShedSamples) samples.push_back(SamplePath(sample));
    // The lambda builds "test" followed by every sample path.
    const CliResult sound = Run([&] {
        std::vector<std::string> args{"test"};
        args.insert(args.end(), samples.begin(), samples.end());
        return args;
    }());
    EXPECT_EQ(sound.exitStatus, 0) << sound.err;
    std::string expected;
    for (const std::string& sample : samples) expected += sample + ": OK\n";
    EXPECT_EQ(sound.out, expected);
    EXPECT_EQ(sound.err, "");

    // Outside the entries: a blob value past its entry's end.
    WriteProject(File("outside.kpf"), "<kor:ProjectFile><a>0 5 data_1</a><b>3 4 DATA_1</b></kor:ProjectFile>",
                 [] {
                     quenzil::writer::ProjectFileOptions o;
                     o.extraEntries = {{"data_1", "12345", eSAXCompressionNone}};
                     return o;
                 }());
    // Made only if absent, since no earlier step in this test made them.
    if (!Exists(kDamaged.name)) kDamaged.make(File(kDamaged.name));
    if (!Exists(kNotZip.name)) kNotZip.make(File(kNotZip.name));
    // One job and three jobs must give the same lines, in command-line order.
    for (const char* jobs : {"1", "3"}) {
        const CliResult r = Run({"test", "-j", jobs, samples[0], File("outside.kpf"), File(kDamaged.name),
                                 File(kNotZip.name), samples[1]});
        EXPECT_EQ(r.exitStatus, 1) << jobs;
        EXPECT_EQ(r.out,
                  samples[0] + ": OK\n" + File("outside.kpf") +
                      ": element <b>: blob value \"3 4 DATA_1\" lies outside entry \"data_1\" of 5 bytes\n" +
                      File(kDamaged.name) + ": entry \"header.xml\": damaged data (code -3)\n" +
                      File(kNotZip.name) +
                      ": not a project file: the file opens but is not a zip container "
                      "[MSAXError::MFileOpenRead (525)]\n" +
                      samples[1] + ": OK\n")
            << jobs;
    }

    // Exit 1 because one of the two files is damaged.
    const CliResult json = Run({"test", "--json", samples[0], File(kDamaged.name)});
    EXPECT_EQ(json.exitStatus, 1);
    EXPECT_EQ(json.out.front(), '[');
    EXPECT_THAT(json.out, HasSubstr("\"status\": \"OK\""));
    EXPECT_THAT(json.out, HasSubstr("\"status\": \"damaged\""));
    EXPECT_THAT(json.out, HasSubstr("\"entry\": \"header.xml\""));
    EXPECT_THAT(json.out, HasSubstr("\"encryptionLevel\": 0"));
    // The array ends with a newline, "]" and another newline.
    EXPECT_EQ(json.out.substr(json.out.size() - 3), "\n]\n");
}

// One changed byte anywhere inside any entry's data (stored or deflated,
// descriptor, document or blob) is found: all variants in one run. Each byte
// has its lowest bit changed and, separately, its highest; the highest bits of
// a deflate stream's last byte are padding that carries no data, so only the
// lowest is changed there.
TEST_F(CliTest, TestFindsEveryChangedByteInEntryData) {
    const std::string valid = WriteMixedProject(File("mixed.kpf"));
    // The unaltered file must pass, so every failure below comes from its one flipped bit.
    EXPECT_EQ(Run({"test", File("mixed.kpf")}).out, File("mixed.kpf") + ": OK\n");
    const std::vector<DataRange> ranges = EntryDataRanges(valid);
    ASSERT_EQ(ranges.size(), 4u);  // blob_0000, header.xml, data_1, data_2
    // Two jobs; each flipped file adds one more argument.
    std::vector<std::string> args{"test", "-j", "2"};
    for (const DataRange& range : ranges) {
        for (size_t at = range.begin; at < range.end; ++at) {
            for (uint8_t change : {uint8_t(0x01), uint8_t(0x80)}) {
                // Skips the high bit of a deflate stream's last byte.
                if (change == 0x80 && range.deflated && at + 1 == range.end) continue;
                std::string bytes = valid;
                // Each variant differs from the valid file in exactly one bit.
                bytes[at] = char(uint8_t(bytes[at]) ^ change);
                const std::string name =
                    File("flip" + std::to_string(at) + "-" + std::to_string(change) + ".kpf");
                qtest::WriteFileBytes(name, bytes);
                args.push_back(name);
            }
        }
    }
    const CliResult r = Run(args);
    EXPECT_EQ(r.exitStatus, 1);
    size_t lines = 0, ok = 0;
    // Goes line by line; any line ending with ": OK" is a change that test failed to notice.
    for (size_t at = 0; at < r.out.size(); at = r.out.find('\n', at) + 1) {
        ++lines;
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        if (line.size() >= 4 && line.compare(line.size() - 4, 4, ": OK") == 0) {
            ++ok;
            ADD_FAILURE() << "not found: " << line;
        }
    }
    // One line per file: the argument count minus "test", "-j" and "2".
    EXPECT_EQ(lines, args.size() - 3);
    EXPECT_EQ(ok, 0u);
}

}  // namespace

namespace {

// ---- test: what it must not call sound ----

// The offsets of each entry's local header and central header in a container.
struct HeaderOffsets {
    // Offsets of every "PK\x03\x04" and "PK\x01\x02" found, in file order.
    std::vector<size_t> local, central;
};

// Any occurrence of a signature counts, even one inside entry data; WriteEditedProject asserts
// exactly two of each.
HeaderOffsets FindHeaders(const std::string& bytes) {
    HeaderOffsets offsets;
    for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 4))
        offsets.local.push_back(at);
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4))
        offsets.central.push_back(at);
    return offsets;
}

// A sound file with the stored entry "data_1" (the second entry) that the
// document names, changed by edit.
void WriteEditedProject(const std::string& path, const std::string& document,
                        const std::function<void(std::string&, const HeaderOffsets&)>& edit) {
    quenzil::writer::ProjectFileOptions options;
    options.extraEntries = {{"data_1", "12345", eSAXCompressionNone}};
    WriteProject(path, document, options);
    std::string bytes = qtest::ReadFileBytes(path);
    const HeaderOffsets offsets = FindHeaders(bytes);
    // header.xml and data_1 give two local and two central headers; a failing ASSERT returns from
    // this helper only.
    ASSERT_EQ(offsets.local.size(), 2u);
    ASSERT_EQ(offsets.central.size(), 2u);
    // edit receives the bytes and the header offsets, and whatever it changed is written back.
    edit(bytes, offsets);
    qtest::WriteFileBytes(path, bytes);
}

TEST_F(CliTest, TestFailsWhatTheReaderWouldMisreadAndWarnsOfValuesNamingNoEntry) {
    // <a> covers all 5 bytes of data_1.
    const std::string sound = "<kor:ProjectFile><a>0 5 data_1</a></kor:ProjectFile>";
    struct Case {
        std::string label;
        std::string document;
        std::function<void(std::string&, const HeaderOffsets&)> edit;
        std::string out;  // after "FILE: "; the same with and without --strict unless strictOut is set
        std::string err;  // after "quenzil: FILE: " without --strict; empty: nothing on stderr
        std::string strictOut;
    };
    // An edit that leaves the file as written.
    const auto none = [](std::string&, const HeaderOffsets&) {};
    // The first warning is quoted in full, followed by a count of the rest.
    const std::string noEntry =
        "element <b>: \"3 4 apples\" reads as a blob value, but the container has no entry "
        "\"apples\"";
    // local[1] + 30 + 5 is the sixth name byte in data_1's local header, turning "data_1" into
    // "data_2"; offset 6 of a local header and 8 of a central header hold the general-purpose
    // flags, whose lowest bit marks encryption.
    const Case cases[] = {
        {"sound", sound, none, "OK", "", ""},
        {"local-name", sound, [](std::string& b, const HeaderOffsets& o) { b[o.local[1] + 30 + 5] = '2'; },
         "entry \"data_1\": its local header names it \"data_2\"", "", ""},
        {"local-encrypted", sound, [](std::string& b, const HeaderOffsets& o) { b[o.local[1] + 6] |= 1; },
         "entry \"data_1\": it is marked as encrypted, which the reader cannot read", "", ""},
        {"central-encrypted", sound, [](std::string& b, const HeaderOffsets& o) { b[o.central[1] + 8] |= 1; },
         "entry \"data_1\": it is marked as encrypted, which the reader cannot read", "", ""},
        {"no-entry", "<kor:ProjectFile><a>0 5 data_1</a><b>3 4 apples</b><c>1 1 pears</c></kor:ProjectFile>",
         none, "OK", "warning: " + noEntry + " (and 1 more)", noEntry + " (and 1 more)"},
        // Values are checked in batches: the first problem is found wherever it lies.
        {"outside-late",
         [] {
             std::string document = "<kor:ProjectFile>";
             // 70 sound values come before the faulty <b>; the later <c> lies outside too, but
             // only the first problem is reported.
             for (int i = 0; i < 70; ++i) document += "<a>0 5 data_1</a>";
             return document + "<b>3 4 DATA_1</b><c>9 9 data_1</c></kor:ProjectFile>";
         }(),
         none, "element <b>: blob value \"3 4 DATA_1\" lies outside entry \"data_1\" of 5 bytes", "", ""},
        // Control characters from the document are escaped, C1 ones included.
        {"controls",
         "<kor:ProjectFile><b>0 1 x\xc2\x9b"
         "2J</b></kor:ProjectFile>",
         none, "OK",
         "warning: element <b>: \"0 1 x\\u009b2J\" reads as a blob value, but the container has no entry "
         "\"x\\u009b2J\"",
         "element <b>: \"0 1 x\\u009b2J\" reads as a blob value, but the container has no entry "
         "\"x\\u009b2J\""},
    };
    for (const Case& c : cases) {
        const std::string name = c.label + ".kpf";
        WriteEditedProject(File(name), c.document, c.edit);
        for (const bool strict : {false, true}) {
            // Each case runs with and without --strict.
            const CliResult r = Run(strict ? std::vector<std::string>{"test", "--strict", name}
                                           : std::vector<std::string>{"test", name});
            // --strict turns the warnings into the file's error line when the case has a
            // strictOut.
            const std::string out = strict && !c.strictOut.empty() ? c.strictOut : c.out;
            const std::string label = c.label + (strict ? " --strict" : "");
            EXPECT_EQ(r.out, name + ": " + out + "\n") << label;
            // Exit 1 exactly when the verdict on stdout is not OK.
            EXPECT_EQ(r.exitStatus, out == "OK" ? 0 : 1) << label;
            // Warnings go to stderr only without --strict; with it they move to stdout.
            EXPECT_EQ(r.err, strict || c.err.empty() ? "" : "quenzil: " + name + ": " + c.err + "\n")
                << label;
        }
    }

    // --json gives the warnings in the file's object, not on stderr; --strict
    // makes the first one the file's error.
    const CliResult json = Run({"test", "--json", "no-entry.kpf"});
    EXPECT_EQ(json.exitStatus, 0);
    EXPECT_EQ(json.err, "");
    EXPECT_THAT(json.out, HasSubstr("\"status\": \"OK\""));
    // warningCount counts both values that name no entry.
    EXPECT_THAT(json.out, HasSubstr("\"warningCount\": 2"));
    EXPECT_THAT(json.out, HasSubstr("\"element <b>: \\\"3 4 apples\\\" reads as a blob value"));
    EXPECT_THAT(json.out, HasSubstr("\"element <c>: \\\"1 1 pears\\\" reads as a blob value"));
    const CliResult strict = Run({"test", "--json", "--strict", "no-entry.kpf"});
    EXPECT_EQ(strict.exitStatus, 1);
    EXPECT_THAT(strict.out, HasSubstr("\"status\": \"damaged\""));
    EXPECT_THAT(strict.out, HasSubstr("\"type\": \"BlobEntryNotFound\""));
}

// The file names a command line gives come back in JSON as UTF-8, whatever
// bytes they hold.
TEST_F(CliTest, TestJsonIsUtf8WhateverTheFileNameHolds) {
    const CliResult r = Run({"test", "--json", "gone\xff\x1b.kpf"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_THAT(r.out, HasSubstr("\"file\": \"gone\xef\xbf\xbd\\u001b.kpf\""));
    EXPECT_EQ(r.out.find('\xff'), std::string::npos);
}

}  // namespace

namespace {

// Each failure names what failed and gives the system's reason.
TEST_F(CliTest, FailuresGiveTheRightReason) {
    qtest::WriteFileBytes(File("h.xml"), "<kor:ProjectFile/>");
    // 1 MiB of pseudo-random bytes, far more than the file size limit set below.
    std::string noise(1 << 20, '\0');  // bytes that do not compress
    uint32_t state = 1;
    // A linear congruential step with a fixed seed; each byte is the top byte of the state, so the
    // data are the same on every run and deflate barely shrinks them.
    for (char& c : noise) c = char((state = state * 1103515245u + 12345u) >> 24);
    qtest::WriteFileBytes(File("big.bin"), noise);
    const std::string tool = std::string("'") + QUENZIL_CLI_PATH + "' ";
    const std::string sample = SamplePath("plain.kpf");
    // ">&-" closes stdout before the tool starts; trap '' XFSZ ignores the file-size signal, so
    // the write fails with EFBIG ("File too large") instead of killing the tool.
    const std::pair<std::string, std::string> cases[] = {
        // A closed standard output: no file opened later takes its place.
        {tool + "extract " + sample + " - >&-",
         "quenzil: standard output: cannot write: Bad file descriptor\n"},
        {tool + "cat " + sample + " header.xml >&-",
         "quenzil: standard output: cannot write: Bad file descriptor\n"},
        // The file size limit stands in for a full disk.
        {"trap '' XFSZ; ulimit -f 64; " + tool + "pack out.kpf --header h.xml --blob b=big.bin",
         "quenzil: out.kpf: cannot write: File too large\n"},
        {tool + "version /dev/zero",
         "quenzil: /dev/zero: not a project file: not a regular file (it reports no size) "
         "[MSAXError::MFileOpenRead (525)]\n"},
    };
    for (const auto& [line, err] : cases) {
        const auto [status, got] = Shell(dir.path().string(), line);
        EXPECT_EQ(status, 1) << line;
        EXPECT_EQ(got, err) << line;
    }
    // The failed pack left no out.kpf behind.
    EXPECT_FALSE(Exists("out.kpf"));
}

}  // namespace

namespace {

// A path argument is bytes: one that is not UTF-8 names its own file, and a
// library call that takes text paths refuses it rather than open another.
TEST_F(CliTest, PathsThatAreNotUtf8NameTheirOwnFiles) {
    const std::string replaced = "out\xef\xbf\xbd";  // "out\xff" read as UTF-8 text
    // A file at the U+FFFD spelling of "out\xff" must stay untouched, showing that extract wrote
    // to the raw bytes.
    qtest::WriteFileBytes(File(replaced), "unrelated");
    std::filesystem::copy_file(SamplePath("plain.kpf"), File("in\xff.kpf"));
    qtest::WriteFileBytes(File("h\xff.xml"), "<kor:ProjectFile/>");
    // Commands that go through the narrow-path call refuse such names with exit 1.
    const std::string refused =
        ": cannot be named through the library's narrow-path call: it holds bytes that are not text in the "
        "ANSI code page\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // a part of stdout
        std::string err;  // all of stderr
    };
    const Case cases[] = {
        {{"extract", "in\xff.kpf", "out\xff"}, 0, "", ""},
        {{"info", "in\xff.kpf"}, 0, "file: in\\xff.kpf\n", ""},
        {{"test", "in\xff.kpf"}, 0, "in\\xff.kpf: OK\n", ""},
        {{"cat", "in\xff.kpf", "header.xml"}, 0, "<kor:ProjectFile", ""},
        {{"unpack", "in\xff.kpf", "u\xff"}, 0, "", ""},
        {{"pack", "p\xff.kpf", "--header", "h\xff.xml", "--quiet"}, 0, "", ""},
        {{"test", "gone\xff"}, 1, "gone\\xff: cannot open: No such file or directory", ""},
        {{"version", "gone\xff"}, 1, "", "quenzil: gone\\xff" + refused},
        {{"convert", "h\xff.xml", "c.txt"}, 1, "", "quenzil: h\\xff.xml" + refused},
    };
    for (const Case& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.exitStatus, c.status) << c.args[0] << " " << c.args[1];
        EXPECT_THAT(r.out, HasSubstr(c.out)) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[1];
    }
    EXPECT_THAT(qtest::ReadFileBytes(File("out\xff")), HasSubstr("<kor:ProjectFile"));
    EXPECT_EQ(qtest::ReadFileBytes(File(replaced)), "unrelated");
    EXPECT_EQ(Run({"test", "p\xff.kpf"}).exitStatus, 0);
    EXPECT_THAT(qtest::ReadFileBytes(File("u\xff/header.xml")), HasSubstr("<kor:ProjectFile"));
    // unpack did not create the folder under the replaced spelling.
    EXPECT_FALSE(Exists("u\xef\xbf\xbd"));
    EXPECT_FALSE(Exists("c.txt"));
}

}  // namespace

namespace {

// ---- pack: what other zip tools and the reader make of its output ----

// Runs a shell command line in dir; its exit status and everything it printed.
std::pair<int, std::string> ShellOutput(const std::string& workDir, const std::string& line) {
    // stdout goes to its own file; the result is stdout followed by stderr.
    const auto [status, err] = Shell(workDir, line + " >.shell-stdout");
    return {status, qtest::ReadFileBytes(workDir + "/.shell-stdout") + err};
}

TEST_F(CliTest, PackWritesWhatZipToolsReadWithoutWarnings) {
    qtest::WriteFileBytes(File("n.txt"), "note");
    // <P> holds a placeholder inside CDATA; <Q> spells the name with "NOTES/" while --blob gives
    // "notes/"; <R> has no closing braces within 5000 characters.
    qtest::WriteFileBytes(File("h.xml"),
                          "<kor:ProjectFile><P><![CDATA[{{blob:a&b}}]]></P><Q>{{blob:NOTES/\xc3\xa4.txt}}</Q>"
                          "<R>{{blob:" +
                              std::string(5000, 'x') + "</R></kor:ProjectFile>");
    const std::string pack =
        std::string("'") + QUENZIL_CLI_PATH +
        "' pack p.kpf --header h.xml --quiet --blob 'a&b=n.txt' --blob 'notes/\xc3\xa4.txt=n.txt'";
    // SOURCE_DATE_EPOCH fixes every entry's timestamp, which the zipinfo and Python checks below
    // read back.
    const auto [packed, packErr] = Shell(dir.path().string(), "SOURCE_DATE_EPOCH=1700000000 " + pack);
    ASSERT_EQ(packed, 0) << packErr;

    // The CDATA section holds the name as given, a placeholder is found
    // whatever the case of its name, and a marker too long for a name is text.
    EXPECT_EQ(Run({"extract", "p.kpf"}).out,
              "<kor:ProjectFile><P><![CDATA[0 4 a&b]]></P><Q>0 4 notes/\xc3\xa4.txt</Q>"
              "<R>{{blob:" +
                  std::string(5000, 'x') + "</R></kor:ProjectFile>");
    // With --strict not even a warning may appear.
    const CliResult test = Run({"test", "--strict", "p.kpf"});
    EXPECT_EQ(test.out, "p.kpf: OK\n") << test.err;

    struct Tool {
        std::string line;
        std::string says;  // a part of what it prints
    };
    // Needs 7z, unzip, zipinfo and python3 on the path; each must read the file and report no
    // fault.
    const Tool tools[] = {
        {"7z t p.kpf", "Everything is Ok"},
        {"unzip -t p.kpf", "No errors detected"},
        {"zipinfo p.kpf", "23-Nov-14 22:13"},
        {"python3 -W error -c \"import zipfile; z = zipfile.ZipFile('p.kpf'); assert z.testzip() is None; "
         "print(sorted(z.namelist()), {i.date_time for i in z.infolist()})\"",
         "['a&b', 'header.xml', 'notes/\xc3\xa4.txt'] {(2023, 11, 14, 22, 13, 20)}"},
    };
    for (const Tool& tool : tools) {
        const auto [status, said] = ShellOutput(dir.path().string(), tool.line);
        EXPECT_EQ(status, 0) << tool.line << "\n" << said;
        EXPECT_THAT(said, HasSubstr(tool.says)) << tool.line;
        // The fragments catch "Warning" and "warning", and "Error:" and "error:", whatever the
        // case of the first letter.
        for (const char* warning : {"arning", "rror:", "Headers Error"})
            EXPECT_THAT(said, ::testing::Not(HasSubstr(warning))) << tool.line << "\n" << said;
    }

    // Without SOURCE_DATE_EPOCH, the input's date; never one before 1980.
    const auto [old, oldErr] = Shell(dir.path().string(), "touch -d 1970-01-02 h.xml n.txt && " + pack);
    ASSERT_EQ(old, 0) << oldErr;
    EXPECT_THAT(ShellOutput(dir.path().string(), "zipinfo p.kpf").second, HasSubstr("80-Jan-01 00:00"));
}

}  // namespace
