/*
 * Turns a stored exception into ErrorParts by rethrowing it and catching the known error types,
 * each derived type before its base, then ErrorText joins the non-empty parts into one line. Small
 * helpers fill the parts per error family: Sax for MSAXError kinds, Zip for MZipArchiveError
 * kinds, plus additions for a file path, a tag or extra detail texts. Every UTF-16 text is turned
 * into UTF-8 on the way.
 */
#include "quenzil/exports/error_text.h"

#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/platform/code_page.h"

#include <new>

namespace quenzil {
namespace {

// Uses the fixed UTF-8 code page rather than the ANSI one, so the parts do not depend on
// SetAnsiCodePage.
std::string Utf8(std::u16string_view text) {
    return quenzil::platform::WideToMultiByte(quenzil::platform::kCodePageUtf8, text);
}

// Empty extra texts are skipped and later ones are joined with "; ", so detail "a" and detail2 "b"
// give "a; b", while only detail2 "b" gives "b".
void AddDetail(ErrorParts& parts, const std::u16string& detail) {
    if (detail.empty()) return;
    if (!parts.detail.empty()) parts.detail += "; ";
    parts.detail += Utf8(detail);
}

// Shared fill for every MSAXError kind: the family name prefixes the type, and hasCode is set so
// that ErrorText prints the code in parentheses.
ErrorParts Sax(const char* type, const MSAXError::MGeneric& e) {
    ErrorParts parts;
    parts.type = std::string("MSAXError::") + type;
    parts.hasCode = true;
    parts.code = e.code;
    parts.message = Utf8(e.message);
    return parts;
}

// The open errors append the path to their fixed text with no separator.
ErrorParts SaxWithFile(const char* type, const MSAXError::MGeneric& e, std::u16string_view fixed) {
    ErrorParts parts = Sax(type, e);
    const std::u16string_view message = e.message;
    // The message is split only when it starts with the fixed text: "Failed to open file for
    // readingx.qz" gives message "Failed to open file for reading" and file "x.qz"; otherwise the
    // whole message stays and file stays empty.
    if (message.substr(0, fixed.size()) == fixed) {
        parts.message = Utf8(fixed);
        parts.file = Utf8(message.substr(fixed.size()));
    }
    return parts;
}

// Adds the element tag to the SAX parts; ErrorText appends it last, as "at element <tag>".
ErrorParts Stop(const char* type, const MSAXError::MStopParsing& e) {
    ErrorParts parts = Sax(type, e);
    parts.tag = Utf8(e.tag);
    return parts;
}

ErrorParts Zip(const char* type, const MZipArchiveError::MGeneric& e) {
    ErrorParts parts;
    parts.type = std::string("MZipArchiveError::") + type;
    parts.message = Utf8(e.message);
    parts.entry = Utf8(e.name);
    return parts;
}

}  // namespace

ErrorParts DescribeError(const std::exception_ptr& error) {
    // A null exception_ptr cannot be rethrown, so empty parts come back at once.
    if (!error) return {};
    // The error types have no virtual functions, so the most derived type is
    // found by catching derived types before their bases.
    try {
        std::rethrow_exception(error);
    } catch (const MSAXError::MSAXIncompatibleVersion& e) {
        // Stop is passed this error as an MStopParsing, so it must come before that catch or it
        // would be reported as MStopParsing.
        return Stop("MSAXIncompatibleVersion", e);
    } catch (const MSAXError::MStopParsing& e) {
        return Stop("MStopParsing", e);
    } catch (const MSAXError::MFileOpenRead& e) {
        return SaxWithFile("MFileOpenRead", e, u"Failed to open file for reading");
    } catch (const MSAXError::MFileOpenWrite& e) {
        return SaxWithFile("MFileOpenWrite", e, u"Failed to open file for writing");
    } catch (const MSAXError::MNotAKorProjectFile& e) {
        return Sax("MNotAKorProjectFile", e);
    } catch (const MSAXError::MParse& e) {
        return Sax("MParse", e);
    } catch (const MSAXError::MDeflate& e) {
        ErrorParts parts = Sax("MDeflate", e);
        AddDetail(parts, e.detail);
        return parts;
    } catch (const MSAXError::MDecrypt& e) {
        return Sax("MDecrypt", e);
    } catch (const MSAXError::MDecryptUnknownLevel& e) {
        return Sax("MDecryptUnknownLevel", e);
    } catch (const MSAXError::MEncryptOpen& e) {
        ErrorParts parts = Sax("MEncryptOpen", e);
        AddDetail(parts, e.detail);
        return parts;
    } catch (const MSAXError::MMissingReference& e) {
        return Sax("MMissingReference", e);
    } catch (const MSAXError::MInflate& e) {
        ErrorParts parts = Sax("MInflate", e);
        AddDetail(parts, e.detail);
        AddDetail(parts, e.detail2);
        return parts;
    } catch (const MSAXError::MContentMismatch& e) {
        return Sax("MContentMismatch", e);
    } catch (const MSAXError::MGenericRead& e) {
        return Sax("MGenericRead", e);
    } catch (const MSAXError::MGenericWrite& e) {
        return Sax("MGenericWrite", e);
    } catch (const MSAXError::MGeneric& e) {
        // Catch-all for MSAXError kinds not listed above; it must stay after every derived catch,
        // or those would all be reported as MGeneric.
        return Sax("MGeneric", e);
    } catch (const MZipArchiveError::MFileNotFound& e) {
        return Zip("MFileNotFound", e);
    } catch (const MZipArchiveError::MFileNotCreated& e) {
        return Zip("MFileNotCreated", e);
    } catch (const MZipArchiveError::MDeflate& e) {
        return Zip("MDeflate", e);
    } catch (const MZipArchiveError::MInflate& e) {
        return Zip("MInflate", e);
    } catch (const MZipArchiveError::MGeneric& e) {
        return Zip("MGeneric", e);
    } catch (const std::bad_alloc&) {
        // The fields follow ErrorParts' declaration order: type, hasCode, code, message, then
        // file, entry, detail and tag left empty.
        return {"std::bad_alloc", false, 0, "out of memory", {}, {}, {}, {}};
    } catch (const std::exception& e) {
        // The what() text is taken unconverted as the message.
        return {"std::exception", false, 0, e.what(), {}, {}, {}, {}};
    } catch (...) {
        return {"unknown error", false, 0, {}, {}, {}, {}, {}};
    }
}

// Joins the parts in a fixed order, each optional part only when non-empty: MFileOpenRead with
// code c and file f gives "MSAXError::MFileOpenRead (c): Failed to open file for reading (file
// "f")".
std::string ErrorText(const std::exception_ptr& error) {
    const ErrorParts parts = DescribeError(error);
    std::string text = parts.type;
    if (parts.hasCode) text += " (" + std::to_string(parts.code) + ")";
    if (!parts.message.empty()) text += ": " + parts.message;
    if (!parts.file.empty()) text += " (file \"" + parts.file + "\")";
    if (!parts.entry.empty()) text += " (entry \"" + parts.entry + "\")";
    if (!parts.detail.empty()) text += " (" + parts.detail + ")";
    if (!parts.tag.empty()) text += " at element <" + parts.tag + ">";
    return text;
}

}  // namespace quenzil
