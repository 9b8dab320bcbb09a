#pragma once
// File functions of the zip record layer that write into an output of the
// platform's output layer, so a container can be written to a temporary file
// that replaces its target only when finished (platform/output_file.h).

#include "quenzil/archive/zip/zip_records.h"

namespace quenzil::platform {
class OutputFile;
}

// Fills table with functions over output: the open slot returns the output
// itself whatever the path, close sends the buffered bytes but neither commits
// nor abandons (the output's owner decides). Reading is refused.
void fill_output_filefunc(zlib_filefunc_def* table, quenzil::platform::OutputFile* output);
