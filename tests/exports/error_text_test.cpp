// The error text helper: every error type named by its most derived type,
// with code, message, path or entry and details, in UTF-8.
#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/exports/error_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Runs the thrower and captures whatever it throws, of any type, as an exception_ptr, the way a
// caller's catch-all would hand it on. A thrower that returns normally gives a null pointer.
std::exception_ptr Thrown(const std::function<void()>& thrower) {
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Builds a stop exception that carries a tag by setting the field after default construction. The
// "stop with tag" case uses it to get the " at element <Obj>" suffix.
MSAXError::MStopParsing StoppedAt(const std::u16string& tag) {
    MSAXError::MStopParsing stop;
    stop.tag = tag;
    return stop;
}

// One table row. The label identifies the row in failure output, the thrower raises the exception,
// and text is the exact string ErrorText must return.
struct TextCase {
    const char* label;
    std::function<void()> thrower;
    std::string text;
};

TEST(ErrorText, NamesTheMostDerivedTypeWithCodeMessageFileEntryAndDetail) {
    // The rows show the format. An MSAXError type is followed by its code in parentheses, which
    // for the incompatible-version and generic types is the constructor's number. MZipArchiveError
    // types have no code. A path appears as (file "…") and an archive entry as (entry "…"). Two
    // details are joined with "; ", and the é in a UTF-16 path comes out as its two UTF-8 bytes. A
    // std::exception gives its what() text, and a thrown int gives "unknown error".
    const TextCase cases[] = {
        {"file open read", [] { throw MSAXError::MFileOpenRead(u"x.kpf"); },
         "MSAXError::MFileOpenRead (525): Failed to open file for reading (file \"x.kpf\")"},
        {"file open write", [] { throw MSAXError::MFileOpenWrite(u"/o"); },
         "MSAXError::MFileOpenWrite (526): Failed to open file for writing (file \"/o\")"},
        {"not a project file", [] { throw MSAXError::MNotAKorProjectFile(); },
         "MSAXError::MNotAKorProjectFile (527): Not a valid project file"},
        {"parse", [] { throw MSAXError::MParse(); }, "MSAXError::MParse (528): Internal Parsing Error"},
        {"deflate with detail", [] { throw MSAXError::MDeflate(u"Error while decompressing"); },
         "MSAXError::MDeflate (529): Deflating Error (Error while decompressing)"},
        {"decrypt", [] { throw MSAXError::MDecrypt(); }, "MSAXError::MDecrypt (530): Decryption Error"},
        {"unknown level", [] { throw MSAXError::MDecryptUnknownLevel(); },
         "MSAXError::MDecryptUnknownLevel (531): Unknown Encryption level"},
        {"encrypt open", [] { throw MSAXError::MEncryptOpen(u"d"); },
         "MSAXError::MEncryptOpen (532): Couldn't open file for encrypting (d)"},
        {"missing reference", [] { throw MSAXError::MMissingReference(nullptr); },
         "MSAXError::MMissingReference (536): An object referenced in the file hasn't been resolved. "
         "The resulting file is invalid."},
        {"inflate, both details", [] { throw MSAXError::MInflate(u"a", u"b"); },
         "MSAXError::MInflate (567): Inflating Error (a; b)"},
        {"content mismatch", [] { throw MSAXError::MContentMismatch(); },
         "MSAXError::MContentMismatch (697): The context of the file mismatch"},
        {"stop without tag", [] { throw MSAXError::MStopParsing(); }, "MSAXError::MStopParsing (524)"},
        {"stop with tag", [] { throw StoppedAt(u"Obj"); }, "MSAXError::MStopParsing (524) at element <Obj>"},
        {"incompatible version", [] { throw MSAXError::MSAXIncompatibleVersion(u"too new", 900); },
         "MSAXError::MSAXIncompatibleVersion (900): too new"},
        {"generic read", [] { throw MSAXError::MGenericRead(u"r", 7); }, "MSAXError::MGenericRead (7): r"},
        {"generic write", [] { throw MSAXError::MGenericWrite(u"w", 8); }, "MSAXError::MGenericWrite (8): w"},
        {"generic", [] { throw MSAXError::MGeneric(u"g", 9); }, "MSAXError::MGeneric (9): g"},
        {"non-ASCII path as UTF-8", [] { throw MSAXError::MFileOpenRead(u"caf\u00e9"); },
         "MSAXError::MFileOpenRead (525): Failed to open file for reading (file \"caf\xc3\xa9\")"},
        {"zip file not found", [] { throw MZipArchiveError::MFileNotFound(u"blob_0001"); },
         "MZipArchiveError::MFileNotFound: File not Found (entry \"blob_0001\")"},
        {"zip file not created", [] { throw MZipArchiveError::MFileNotCreated(u"n"); },
         "MZipArchiveError::MFileNotCreated: Error while creating file (entry \"n\")"},
        {"zip deflate", [] { throw MZipArchiveError::MDeflate(u"header.xml"); },
         "MZipArchiveError::MDeflate: Error while decompressing (entry \"header.xml\")"},
        {"zip inflate", [] { throw MZipArchiveError::MInflate(u"e"); },
         "MZipArchiveError::MInflate: Error while compressing (entry \"e\")"},
        {"zip generic without name", [] { throw MZipArchiveError::MGeneric(u"m", u""); },
         "MZipArchiveError::MGeneric: m"},
        {"standard exception", [] { throw std::runtime_error("boom"); }, "std::exception: boom"},
        {"anything else", [] { throw 42; }, "unknown error"},
    };
    // Every row is checked even after an earlier one fails, and the label after << names the
    // failing row.
    for (const TextCase& c : cases) EXPECT_EQ(quenzil::ErrorText(Thrown(c.thrower)), c.text) << c.label;
}

// DescribeError returns the pieces that ErrorText joins. Here the path lands in file rather than
// in message, and hasCode is set because this type carries a code.
TEST(ErrorText, PartsSeparateThePathFromTheFixedText) {
    const quenzil::ErrorParts parts =
        quenzil::DescribeError(Thrown([] { throw MSAXError::MFileOpenWrite(u"out.xml"); }));
    EXPECT_EQ(parts.type, "MSAXError::MFileOpenWrite");
    EXPECT_TRUE(parts.hasCode);
    EXPECT_EQ(parts.code, 526u);
    EXPECT_EQ(parts.message, "Failed to open file for writing");
    EXPECT_EQ(parts.file, "out.xml");
    // A null exception_ptr is accepted and gives an empty type name instead of throwing.
    EXPECT_EQ(quenzil::DescribeError(nullptr).type, "");
}

}  // namespace
