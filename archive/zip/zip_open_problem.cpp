/*
 * Opens the file through the default file functions and checks, step by step, its size, its end
 * record, a ZIP64 locator, the end record's fields and the directory's bounds. It returns the
 * first problem met. ZipOpenProblemText turns the result into a short phrase for reports.
 */
#include "quenzil/archive/zip/zip_open_problem.h"

#include "quenzil/archive/zip/zip_end_record.h"
#include "quenzil/archive/zip/zip_stream.h"

namespace quenzil::zip {
namespace {

// The ZIP64 end-of-directory locator sits directly before the end record.
constexpr uint8_t kZip64LocatorKind[2] = {6, 7};
constexpr uint32_t kZip64LocatorSize = 20;

}  // namespace

EZipOpenProblem DiagnoseZipOpen(const std::u16string& path) {
    const zlib_filefunc_def table = ResolveFileFunctions(nullptr);
    void* stream =
        table.zopen_file(table.opaque, path.c_str(), ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
    // A file that cannot be opened or sized is reported as kNone, not as a container problem.
    if (stream == nullptr) return EZipOpenProblem::kNone;
    ZipStream file(table, stream);
    uint64_t size = 0;
    if (!file.Size(&size)) return EZipOpenProblem::kNone;
    if (size == 0) {
        // A size of 0 with a readable first byte means the reported size is not real, as for a
        // device.
        uint8_t byte;
        return file.ReadAt(0, &byte, 1) ? EZipOpenProblem::kNoSize : EZipOpenProblem::kEmpty;
    }

    uint64_t position = 0;
    // Either no end record was found, or it lies less than a whole record before the file's end. A
    // local header signature at offset 0 then tells a cut container from some other file.
    if (!FindEndRecord(file, size, &position) || size - position < kEndRecordSize) {
        uint8_t start[4];
        const bool zipStart = size >= 4 && file.ReadAt(0, start, 4) && IsSignature(start, kLocalHeaderKind);
        return zipStart ? EZipOpenProblem::kCutShort : EZipOpenProblem::kNotZip;
    }
    // This guard keeps position - kZip64LocatorSize from wrapping below zero.
    if (position >= kZip64LocatorSize) {
        uint8_t locator[4];
        if (file.ReadAt(position - kZip64LocatorSize, locator, 4) && IsSignature(locator, kZip64LocatorKind))
            return EZipOpenProblem::kZip64;
    }
    uint8_t record[kEndRecordSize];
    if (!file.ReadAt(position, record, sizeof record)) return EZipOpenProblem::kNone;
    const EndRecordFields end = DecodeEndRecord(record);
    // All-ones offsets or sizes mean the real values are held in the ZIP64 record instead.
    if (end.directoryOffset == 0xFFFFFFFFu || end.directorySize == 0xFFFFFFFFu)
        return EZipOpenProblem::kZip64;
    if (!end.SingleDisk()) return EZipOpenProblem::kMultiDisk;
    if (uint64_t(end.directoryOffset) + end.directorySize > position) return EZipOpenProblem::kBadDirectory;
    return EZipOpenProblem::kNone;
}

const char* ZipOpenProblemText(EZipOpenProblem problem) {
    switch (problem) {
        case EZipOpenProblem::kNone:
            return "";
        case EZipOpenProblem::kEmpty:
            return "the file is empty";
        case EZipOpenProblem::kNoSize:
            return "not a regular file (it reports no size)";
        case EZipOpenProblem::kNotZip:
            return "not a zip container";
        case EZipOpenProblem::kCutShort:
            return "the zip container is cut short (its end record is missing)";
        case EZipOpenProblem::kZip64:
            return "ZIP64 archives are not supported";
        case EZipOpenProblem::kMultiDisk:
            return "split or spanned zip archives are not supported";
        case EZipOpenProblem::kBadDirectory:
            return "the zip container's directory lies outside the file";
    }
    return "";
}

}  // namespace quenzil::zip
