#pragma once
// Backend-internal: what a held folder and a batch of replacements are on a
// POSIX system, shared by the folder, the output layer and the batch.

#include "quenzil/platform/folder.h"
#include "quenzil/platform/replace_batch.h"

#include <memory>
#include <string>
#include <vector>

namespace quenzil::platform {

struct Folder::State {
    int fd = -1;       // open with O_DIRECTORY; names are resolved against it
    std::string path;  // the path it was opened by, for messages and the interrupt cleanup
};

// A written, closed temporary file waiting to be renamed over its target.
struct PendingReplacement {
    std::shared_ptr<const Folder> folder;
    std::string temp;  // names inside the folder
    std::string target;
    int registrySlot = -1;
};

struct ReplaceBatch::State {
    std::vector<PendingReplacement> files;
    size_t folders = 0;  // folders held, counted where consecutive files change folder
};

}  // namespace quenzil::platform
