// The tool's own building blocks: error descriptions, argument parsing, the
// progress line, JSON quoting, the placeholder stream of `pack` and the rule
// for safe entry names.
#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "tools/cli/args.h"
#include "tools/cli/error_report.h"
#include "tools/cli/json_writer.h"
#include "tools/cli/placeholder_stream.h"
#include "tools/cli/progress.h"
#include "tools/cli/text.h"
#include "quenzil/writer/entry_name_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Runs the thrower and returns the tool's description of whatever it threw. If the thrower returns
// normally, this records a non-fatal failure and returns a default description, so the remaining
// cases still run.
quenzil::cli::ErrorDescription Describe(const std::function<void()>& thrower) {
    try {
        thrower();
    } catch (...) {
        // Takes no argument, so it is called inside the handler, where the caught exception is
        // still the one in flight.
        return quenzil::cli::DescribeCurrentException();
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

// One expected outcome. The label is streamed with every failed expectation so the failing case
// can be told apart.
struct ErrorCase {
    const char* label;
    std::function<void()> thrower;
    std::string text;
    int exitStatus;
};

// MStopParsing gets its tag by assignment after construction, so this helper lets a case's lambda
// throw a tagged stop in a single expression.
MSAXError::MStopParsing StoppedAt(const std::u16string& tag) {
    MSAXError::MStopParsing stop;
    stop.tag = tag;
    return stop;
}

// The tool's words for each library error without a file to examine, with
// the type and code at the end; the types have no virtual functions, so each
// must be named by its most derived type.
TEST(CliErrorDescription, SaysWhatWentWrongThenTheTypeAndCode) {
    // Library errors and anything other than a usage error end with status 1, while UsageError
    // alone ends with 2. Only the library errors get the bracketed type and code, and a name
    // inside an error passes through the same escaping that Shown applies, so a newline becomes \n
    // and an escape byte becomes \x1b. A std::exception gives its what() text unchanged; any other
    // thrown value, such as the int 42, gives the fixed "unexpected error".
    const ErrorCase cases[] = {
        {"not a project file", [] { throw MSAXError::MNotAKorProjectFile(); },
         "not a project file [MSAXError::MNotAKorProjectFile (527)]", 1},
        {"parse", [] { throw MSAXError::MParse(); },
         "the document is not well-formed XML [MSAXError::MParse (528)]", 1},
        {"deflate", [] { throw MSAXError::MDeflate(u"Error while decompressing"); },
         "cannot read \"header.xml\" or a blob: its data is damaged [MSAXError::MDeflate (529)]", 1},
        {"unknown level", [] { throw MSAXError::MDecryptUnknownLevel(); },
         "unknown encryption level in \"blob_0000\" [MSAXError::MDecryptUnknownLevel (531)]", 1},
        {"encrypt open keeps its detail", [] { throw MSAXError::MEncryptOpen(u"d"); },
         "Couldn't open file for encrypting (d) [MSAXError::MEncryptOpen (532)]", 1},
        {"inflate keeps both details", [] { throw MSAXError::MInflate(u"a", u"b"); },
         "Inflating Error (a; b) [MSAXError::MInflate (567)]", 1},
        {"stop with tag", [] { throw StoppedAt(u"Obj"); },
         "reading stopped at element <Obj> [MSAXError::MStopParsing (524)]", 1},
        {"incompatible version is not a plain stop",
         [] { throw MSAXError::MSAXIncompatibleVersion(u"too new", 900); },
         "too new [MSAXError::MSAXIncompatibleVersion (900)]", 1},
        {"generic read", [] { throw MSAXError::MGenericRead(u"r", 7); }, "r [MSAXError::MGenericRead (7)]",
         1},
        {"zip entry not found", [] { throw MZipArchiveError::MFileNotFound(u"blob_0001"); },
         "no such entry \"blob_0001\" [MZipArchiveError::MFileNotFound]", 1},
        {"zip damaged entry", [] { throw MZipArchiveError::MDeflate(u"header.xml"); },
         "damaged data in entry \"header.xml\" [MZipArchiveError::MDeflate]", 1},
        {"entry name escaped", [] { throw MZipArchiveError::MFileNotFound(u"a\nversion: 9"); },
         "no such entry \"a\\nversion: 9\" [MZipArchiveError::MFileNotFound]", 1},
        {"usage", [] { throw quenzil::cli::UsageError{"missing argument"}; }, "missing argument", 2},
        {"input error names its file",
         [] { throw quenzil::cli::InputError("cannot write: full", "o\x1b[2J"); },
         "o\\x1b[2J: cannot write: full", 1},
        {"standard exception", [] { throw std::runtime_error("boom"); }, "boom", 1},
        {"anything else", [] { throw 42; }, "unexpected error", 1},
    };
    // Checks the text and the exit status separately, so a right message with a wrong status still
    // fails.
    for (const ErrorCase& c : cases) {
        const quenzil::cli::ErrorDescription d = Describe(c.thrower);
        EXPECT_EQ(d.text, c.text) << c.label;
        EXPECT_EQ(d.exitStatus, c.exitStatus) << c.label;
    }
}

TEST(CliShown, EscapesControlCharactersAndKeepsTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain/name.kpf", "plain/name.kpf"},
        {"caf\xc3\xa9 \\dir", "caf\xc3\xa9 \\dir"},
        {"a\nversion: 1.2.3.4", "a\\nversion: 1.2.3.4"},
        {"\r\t\x1b[31m\x7f", "\\r\\t\\x1b[31m\\x7f"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\u009b2J"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& c : cases) EXPECT_EQ(quenzil::cli::Shown(c.first), c.second) << c.first;
}

// The expected result of parsing one command line against the rules of
// CliArgs.SplitsPositionalsOptionsAndFlags.
struct ArgsCase {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> positional;
    std::string level;  // value of --level, "" when absent
    size_t blobs;       // number of --blob values
    bool json;
    bool help;
};

// As the cases show, the rule fields are the option name, whether it takes a value, whether it may
// repeat, and an optional one-letter short form. So level takes one value and answers to -l, blob
// takes any number of values, and json is a bare flag.
TEST(CliArgs, SplitsPositionalsOptionsAndFlags) {
    const std::vector<quenzil::cli::OptionRule> rules = {
        {"level", true, false, 'l'}, {"blob", true, true}, {"json", false, false}};
    // A short option takes its value from the next argument or from the rest of the same argument
    // (-l1). "-" alone is positional, and "--" turns everything after it into positionals. -h sets
    // help wherever it stands without making the rest invalid. An option that takes a value
    // consumes the next argument even when it starts with dashes, so "--level --json" sets level
    // to "--json" and leaves json unset.
    const ArgsCase cases[] = {
        {"short option, separate value", {"-l", "2", "a"}, {"a"}, "2", 0, false, false},
        {"short option, joined value", {"a", "-l1"}, {"a"}, "1", 0, false, false},
        {"separate value", {"a", "--level", "2"}, {"a"}, "2", 0, false, false},
        {"joined value", {"--level=1", "a"}, {"a"}, "1", 0, false, false},
        {"empty joined value", {"--level=", "a"}, {"a"}, "", 0, false, false},
        {"repeatable", {"--blob", "x=1", "--blob=y=2"}, {}, "", 2, false, false},
        {"flag", {"f", "--json"}, {"f"}, "", 0, true, false},
        {"dash is positional", {"f", "-"}, {"f", "-"}, "", 0, false, false},
        {"double dash ends options", {"--", "--json", "-x"}, {"--json", "-x"}, "", 0, false, false},
        {"help anywhere", {"a", "-h"}, {"a"}, "", 0, false, true},
        {"value may look like an option", {"--level", "--json"}, {}, "--json", 0, false, false},
    };
    // Value returns "" when the option is absent, so "empty joined value" and "no --level" compare
    // the same; only the case list tells them apart.
    for (const ArgsCase& c : cases) {
        const quenzil::cli::ParsedArgs parsed = quenzil::cli::ParseArgs(c.args, rules);
        EXPECT_EQ(parsed.positional, c.positional) << c.label;
        EXPECT_EQ(parsed.Value("level"), c.level) << c.label;
        EXPECT_EQ(parsed.Values("blob").size(), c.blobs) << c.label;
        EXPECT_EQ(parsed.Has("json"), c.json) << c.label;
        EXPECT_EQ(parsed.help, c.help) << c.label;
    }
}

TEST(CliArgs, RejectsMalformedCommandLines) {
    const std::vector<quenzil::cli::OptionRule> rules = {{"level", true, false, 'l'}, {"json", false, false}};
    // Rejected are unknown long and short options, a value-taking option with nothing after it, a
    // non-repeatable option given twice (even once as -l and once as --level, since both name the
    // same rule), a flag given a value, and a flag given twice.
    const std::vector<std::vector<std::string>> cases = {
        {"--nope"},     {"-x"},
        {"--level"},    {"--level", "1", "--level", "2"},
        {"--json=yes"}, {"--json", "--json"},
        {"-l"},         {"-l", "1", "--level", "2"},
    };
    // Each line must throw UsageError specifically; PrintToString shows the offending argument
    // list when a line does not.
    for (const auto& args : cases)
        EXPECT_THROW(quenzil::cli::ParseArgs(args, rules), quenzil::cli::UsageError)
            << ::testing::PrintToString(args);
}

// The third argument decides whether a 0x or 0X hex prefix is accepted: "0x10" named codepage
// fails with false, while plain decimal works either way. Values reach 4294967295, and one more
// (4294967296 or 0x100000000) is refused. A sign, a space, a fraction, trailing letters, an empty
// string and a bare "0x" are refused too.
TEST(CliArgs, UnsignedNumbersMustFitIn32Bits) {
    EXPECT_EQ(quenzil::cli::ParseUnsigned("0", "k", true), 0u);
    EXPECT_EQ(quenzil::cli::ParseUnsigned("4294967295", "k", false), 4294967295u);
    EXPECT_EQ(quenzil::cli::ParseUnsigned("0x5EED1234", "k", true), 0x5EED1234u);
    EXPECT_EQ(quenzil::cli::ParseUnsigned("0XFFFFFFFF", "k", true), 0xFFFFFFFFu);
    for (const char* bad : {"", "-1", "+1", "4294967296", "0x", "0x100000000", "12a", " 1", "1.0"})
        EXPECT_THROW(quenzil::cli::ParseUnsigned(bad, "k", true), quenzil::cli::UsageError) << bad;
    EXPECT_THROW(quenzil::cli::ParseUnsigned("0x10", "codepage", false), quenzil::cli::UsageError);
}

// Flushes buffered writes and rewinds so the read starts at byte 0. Because reading stops at EOF,
// later writes append, and the next call again returns the whole file.
std::string ReadBack(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    int c;
    while ((c = std::fgetc(file)) != EOF) text += char(c);
    return text;
}

// The third constructor argument turns drawing on; the fourth delays the first draw. Each draw
// begins with \r and rewrites the line in place.
TEST(CliProgressLine, DrawsOnlyWhenEnabledAndOnlyOnChange) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        quenzil::cli::ProgressLine off("info f", file, false);
        off.Update(1, 2);
        off.Clear();
    }
    {
        quenzil::cli::ProgressLine late("info f", file, true, std::chrono::hours(1));
        late.Update(1, 2);  // a short run ends before the line would appear
    }
    // Neither the disabled line, including its Clear, nor the delayed one wrote anything, and
    // destroying them erased nothing.
    EXPECT_EQ(ReadBack(file), "");

    {
        // Expected from the updates below: 2048 of 4096 is 50% of 4.0 KiB. 2050 of 4096 (50.05%)
        // still rounds to 50%, so nothing is drawn. 8192 of 4096 is capped at 100%. With a total
        // of 0 the count is shown instead, and 10 bytes is 0.0 KiB. That 15-character line is
        // padded with 8 spaces to the 23 characters of the 100% line, and the closing erase writes
        // 15 spaces, the width of the last line drawn.
        quenzil::cli::ProgressLine line("info f", file, true);
        line.Update(2048, 4096);
        line.Update(2050, 4096);  // still 50%: no redraw
        line.Update(8192, 4096);  // past the end shows 100%
        line.Update(10, 0);       // unknown total shows the count
    }                             // the destructor erases the line
    EXPECT_EQ(ReadBack(file),
              "\rinfo f: 50% of 4.0 KiB"
              "\rinfo f: 100% of 4.0 KiB"
              "\rinfo f: 0.0 KiB        "  // blanks cover the longer line before
              "\r               \r");
    // The file from tmpfile is removed when closed.
    std::fclose(file);
}

TEST(CliJson, QuotesEscapeQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(quenzil::cli::JsonWriter::Quote("a\"b\\c\nd\te\x01 \xc3\xa9"),
              "\"a\\\"b\\\\c\\nd\\te\\u0001 \xc3\xa9\"");

    // Each End closes the innermost open container. An empty array prints as [] on its key's line,
    // members are indented two spaces, and the text ends with a newline.
    quenzil::cli::JsonWriter json;
    json.BeginObject();
    json.BeginArray("list");
    json.End();
    json.Integer("n", -3);
    json.End();
    EXPECT_EQ(json.Text(), "{\n  \"list\": [],\n  \"n\": -3\n}\n");
}

}  // namespace

namespace {

// Feeds text cut into pieces of every size from 1 to the whole. A value in a
// CDATA section comes out as [name], elsewhere as <name>.
std::string Substitute(const std::string& text, size_t piece) {
    // The callback gets the name and whether the marker lies inside a CDATA section, and returns
    // the replacement. Any name other than "a" and "long{name" throws InputError, which must
    // surface from Feed or Finish.
    quenzil::cli::PlaceholderStream stream([](const std::string& name, bool inCData) {
        if (name == "a" || name == "long{name") return (inCData ? "[" : "<") + name + (inCData ? "]" : ">");
        throw quenzil::cli::InputError{"unknown " + name};
    });
    std::string out;
    // The last piece may be shorter than the others, so for most sizes some marker is cut between
    // two Feed calls.
    for (size_t at = 0; at < text.size(); at += piece) stream.Feed(text.substr(at, piece), &out);
    // Finish releases text held back in case it began a marker, such as a trailing "{{blo".
    stream.Finish(&out);
    return out;
}

TEST(CliPlaceholderStream, ReplacesPlaceholdersWhereverTheBlocksAreCut) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // A name may itself contain '{', so "long{name" is one name. A brace before "{{" stays text,
    // as do stray "}}" and a trailing "{{". Only a real CDATA section yields [a]: its opener
    // inside a comment, a processing instruction, a quoted attribute value or a DOCTYPE subset
    // starts nothing. A '>' in a single-quoted value or an entity value does not end the tag. A
    // "]]" not followed by '>' does not close the section, which ends only at the final "]]>".
    const Case cases[] = {
        {"x{{blob:a}}y{{blob:a}}", "x<a>y<a>"},
        {"{{blob:long{name}}", "<long{name>"},
        {"{{{blob:a}}}", "{<a>}"},
        {"{{blob:a}", "{{blob:a}"},  // never closed: text
        {"{{blo", "{{blo"},
        {"}}{{blob:a}}{{", "}}<a>{{"},
        {"no placeholders at all", "no placeholders at all"},
        // Where the placeholder stands: only a CDATA section takes the name raw.
        {"<p><![CDATA[{{blob:a}}]]>{{blob:a}}</p>", "<p><![CDATA[[a]]]><a></p>"},
        {"<![CDATA[ ]] ]]]>{{blob:a}}", "<![CDATA[ ]] ]]]><a>"},
        {"<!-- <![CDATA[ -->{{blob:a}}", "<!-- <![CDATA[ --><a>"},
        {"<?pi <![CDATA[ ?>{{blob:a}}", "<?pi <![CDATA[ ?><a>"},
        {"<p t=\"<![CDATA[\" u='>'>{{blob:a}}", "<p t=\"<![CDATA[\" u='>'><a>"},
        {"<!DOCTYPE p [<!ENTITY e '>'>]>{{blob:a}}", "<!DOCTYPE p [<!ENTITY e '>'>]><a>"},
    };
    // Every piece size from 1 to the whole text, so every possible cut point of every case is
    // tried.
    for (const Case& c : cases)
        for (size_t piece = 1; piece <= c.text.size(); ++piece)
            EXPECT_EQ(Substitute(c.text, piece), c.expected) << c.text << " in pieces of " << piece;
}

TEST(CliPlaceholderStream, UnknownPlaceholdersFailAndEndlessOnesAreText) {
    // "b" is unknown to the callback, so its InputError must escape Substitute at piece size 3.
    EXPECT_THROW(Substitute("<{{blob:b}}>", 3), quenzil::cli::InputError);
    // A marker still open after the longest name is text, like an unclosed one.
    const std::string endless =
        "{{blob:" + std::string(quenzil::cli::PlaceholderStream::kMaxNameBytes + 1, 'n');
    // Piece sizes of 1 and 7 cut inside the long name, while 1000 and a size larger than the input
    // feed it whole.
    for (size_t piece : {size_t(1), size_t(7), size_t(1000), endless.size() + 20}) {
        EXPECT_EQ(Substitute(endless + "}}", piece), endless + "}}") << piece;
        // After giving up on the endless marker, scanning resumes at once, so a complete marker
        // right after it is still replaced.
        EXPECT_EQ(Substitute(endless + "{{blob:a}}", piece), endless + "<a>") << piece;
    }
}

// UnsafeEntryNameReason returns "" for an accepted name. Dots are refused only as a whole ".."
// component, so "a..b", "..a/b.." and "./a" pass, and non-ASCII UTF-8 passes.
TEST(EntryNameRules, RefuseNamesThatLeadOutsideAFolder) {
    for (const char* safe : {"a", "blob_1", "dir/file.bin", "a..b", "..a/b..", "./a", "R&D", "caf\xc3\xa9"})
        EXPECT_EQ(quenzil::writer::UnsafeEntryNameReason(safe), "") << safe;
    // Refused: an empty name, a leading slash, a drive letter in either case with or without a
    // slash, any backslash, ".." as the first, a middle or the last component, an empty component
    // from a doubled or trailing slash, and control bytes including NUL, escape and DEL.
    const std::pair<std::string, const char*> unsafe[] = {
        {"", "empty"},
        {"/etc/passwd", "absolute"},
        {"c:x", "drive letter"},
        {"Z:/x", "drive letter"},
        {"a\\b", "backslash"},
        {"..", "'..'"},
        {"a/../b", "'..'"},
        {"a/..", "'..'"},
        {"a//b", "empty path component"},
        {"a/", "empty path component"},
        {std::string("a\0b", 3), "control"},
        {"a\x1b[2J", "control"},
        {"line\nbreak", "control"},
        {"del\x7f", "control"},
    };
    // Only requires that the reason contain the keyword, so the wording around it may change.
    for (const auto& [name, reason] : unsafe)
        EXPECT_NE(quenzil::writer::UnsafeEntryNameReason(name).find(reason), std::string::npos) << name;
}

}  // namespace
