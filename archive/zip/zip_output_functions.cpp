/*
 * Adapts an OutputFile to the zlib_filefunc_def callback table. The OutputFile itself serves as
 * both the opaque value and the stream handle, so every callback works on the output passed to
 * fill_output_filefunc and ignores its stream argument.
 */
#include "quenzil/archive/zip/zip_output_functions.h"

#include "quenzil/platform/output_file.h"

namespace {

quenzil::platform::OutputFile* Output(void* opaque) {
    return static_cast<quenzil::platform::OutputFile*>(opaque);
}

void* OpenOutput(void* opaque, const char16_t*, int mode) {
    // Only plain write mode is accepted; read and read-write modes get no stream.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_WRITE) return nullptr;
    return Output(opaque)->IsOpen() ? opaque : nullptr;
}

uint32_t ReadOutput(void*, void*, void*, uint32_t) { return 0; }

uint32_t WriteOutput(void* opaque, void*, const void* buffer, uint32_t size) {
    // A write is all or nothing: it returns the whole size on success and 0 otherwise.
    return Output(opaque)->Write(buffer, size) ? size : 0;
}

int64_t TellOutput(void* opaque, void*) { return int64_t(Output(opaque)->Position()); }

int64_t SeekOutput(void* opaque, void*, int64_t offset, int origin) {
    quenzil::platform::OutputFile* output = Output(opaque);
    int64_t position;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            position = offset;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            position = int64_t(output->Position()) + offset;
            break;
        // Seeks from the end are refused.
        default:
            return -1;
    }
    if (position < 0) return -1;
    return output->SeekTo(uint64_t(position)) ? 0 : -1;
}

// The result depends only on whether the output has recorded a system error, so an earlier failed
// write also fails the close.
int CloseOutput(void* opaque, void*) { return Output(opaque)->LastFailure().systemError == 0 ? 0 : -1; }

int ErrorOutput(void* opaque, void*) { return Output(opaque)->LastFailure().systemError != 0 ? 1 : 0; }

}  // namespace

void fill_output_filefunc(zlib_filefunc_def* table, quenzil::platform::OutputFile* output) {
    table->zopen_file = OpenOutput;
    table->zread_file = ReadOutput;
    table->zwrite_file = WriteOutput;
    table->ztell_file = TellOutput;
    table->zseek_file = SeekOutput;
    table->zclose_file = CloseOutput;
    table->zerror_file = ErrorOutput;
    table->opaque = output;
}
