#pragma once
// The directory of a project file's container, read through the zip record
// layer.

#include "quenzil/api/entry_info.h"

#include <string>
#include <vector>

namespace quenzil::api {

// Every entry in directory order. Throws quenzil::Error: MSAXError::MFileOpenRead
// when path is not a readable container, quenzil::DamagedDirectory when the
// directory breaks off or an entry's local header cannot be read.
std::vector<EntryInfo> ListEntries(const std::u16string& path);

}  // namespace quenzil::api
