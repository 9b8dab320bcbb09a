#pragma once
// Backend-internal: the files a batch of replacements holds, shared by the
// output layer that hands them over and the batch that renames them.

#include "quenzil/platform/folder.h"
#include "quenzil/platform/replace_batch.h"
#include "quenzil/platform/temp_registry.h"

#include <memory>
#include <vector>

namespace quenzil::platform {

// A written, closed temporary file waiting to be renamed over its target.
struct PendingReplacement {
    std::shared_ptr<const Folder> folder;  // held until the rename
    NativeString temp;  // names inside the folder (POSIX) or full paths through it (Windows)
    NativeString target;
    int registrySlot = -1;
};

struct ReplaceBatch::State {
    std::vector<PendingReplacement> files;
    size_t folders = 0;  // folders held, counted where consecutive files change folder

    void Add(PendingReplacement file) {
        if (files.empty() || files.back().folder != file.folder) ++folders;
        files.push_back(std::move(file));
    }
    // Every file handed over, the batch left empty.
    std::vector<PendingReplacement> TakeAll() {
        folders = 0;
        return std::move(files);
    }
};

// Removes a temporary file that will not be renamed (inside folder when
// given, tried again when refused for a moment) and forgets its slot.
void DiscardTemp(const Folder* folder, const NativeString& temp, int registrySlot);

}  // namespace quenzil::platform
