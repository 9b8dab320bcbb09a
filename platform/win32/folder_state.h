#pragma once
// Backend-internal: what a held folder and a batch of replacements are on
// Windows, shared by the folder, the output layer and the batch.

#include "quenzil/platform/folder.h"
#include "quenzil/platform/replace_batch.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace quenzil::platform {

struct Folder::State {
    // Open without delete sharing and without following a reparse point:
    // while held, the folder cannot be renamed, removed or swapped for a link.
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path;                     // the path it was opened by
    std::shared_ptr<const Folder> parent;  // held as long as this folder, so the path stays its own
};

// A written, flushed and closed temporary file waiting to be renamed.
struct PendingReplacement {
    std::shared_ptr<const Folder> folder;
    std::wstring temp;  // full paths through the held folder
    std::wstring target;
    int registrySlot = -1;
};

struct ReplaceBatch::State {
    std::vector<PendingReplacement> files;
    size_t folders = 0;  // folders held, counted where consecutive files change folder
};

}  // namespace quenzil::platform
