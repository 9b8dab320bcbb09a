#pragma once
// Backend-internal: what a held folder is on Windows, shared by the folder,
// the output layer and the batch of replacements.

#include "quenzil/platform/folder.h"

#include <windows.h>

#include <memory>
#include <string>

namespace quenzil::platform {

struct Folder::State {
    // Open without delete sharing and without following a reparse point:
    // while held, the folder cannot be renamed, removed or swapped for a link.
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path;                     // the path it was opened by
    std::shared_ptr<const Folder> parent;  // held as long as this folder, so the path stays its own
};

}  // namespace quenzil::platform
