#pragma once
// Read-only file functions for the record layer that serve its many small
// reads (headers, names, short entries) from a few cached 64 KiB blocks of
// the file, instead of a seek and a read of the file each.

#include "quenzil/archive/zip/zip_records.h"

namespace quenzil::cli {

// The table to pass to unzOpen2.
zlib_filefunc_def BlockCachedFileFunctions();

}  // namespace quenzil::cli
