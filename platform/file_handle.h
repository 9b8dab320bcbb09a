#pragma once
// The handle type of a file opened by platform/file_io.h. Apart so that the
// XML layer's public header can hold a handle without declaring the file
// functions, which the shared library does not export.

#include <cstdint>

namespace quenzil::platform {

using FileHandle = intptr_t;
constexpr FileHandle kInvalidFileHandle = -1;

}  // namespace quenzil::platform
