#pragma once
// Why a file is not a zip container the record layer can open, for error
// reports that must say more than "not a valid project file".

#include <string>

namespace quenzil::zip {

enum class EZipOpenProblem {
    kNone,          // the container opens (or the file cannot be read at all)
    kEmpty,         // the file holds no byte
    kNoSize,        // it gives bytes but no size (a device): its end cannot be found
    kNotZip,        // no end record, and it does not start like a zip container
    kCutShort,      // starts like a zip container but its end record is missing
    kZip64,         // a ZIP64 archive, which the record layer does not read
    kMultiDisk,     // part of a split or spanned archive
    kBadDirectory,  // the end record points outside the file
};

// Examines the file at path the way the record layer opens it.
EZipOpenProblem DiagnoseZipOpen(const std::u16string& path);

// A short phrase for a problem ("not a zip container", ...); empty for kNone.
const char* ZipOpenProblemText(EZipOpenProblem problem);

}  // namespace quenzil::zip
