// A batch of replacements, the same on every system; the system calls are
// output_system.h's.
#include "quenzil/platform/replace_batch.h"

#include "quenzil/platform/output_system.h"
#include "quenzil/platform/replace_batch_state.h"

namespace quenzil::platform {

namespace os = output_system;

ReplaceBatch::ReplaceBatch() : _state(std::make_unique<State>()) {}

ReplaceBatch::~ReplaceBatch() {
    for (const PendingReplacement& file : _state->files)
        DiscardTemp(file.folder.get(), file.temp, file.registrySlot);
}

size_t ReplaceBatch::Size() const { return _state->files.size(); }

size_t ReplaceBatch::FolderCount() const { return _state->folders; }

std::vector<std::pair<size_t, OutputFailure>> ReplaceBatch::Commit() {
    std::vector<std::pair<size_t, OutputFailure>> failed;
    const std::vector<PendingReplacement> files = _state->TakeAll();
    if (files.empty()) return failed;
    std::vector<const Folder*> folders;
    for (const PendingReplacement& file : files)
        if (folders.empty() || folders.back() != file.folder.get()) folders.push_back(file.folder.get());
    // The bytes of every file reach the disk before any target is replaced:
    // one flush of each file system they lie on where the system has it,
    // else the output layer flushed each file before handing it over.
    const int flushed = os::kBatchFlushesFiles ? os::FlushFileSystemsOf(folders) : 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const PendingReplacement& file = files[i];
        OutputFailure failure;
        failure.systemError = flushed;
        if (flushed == 0) {
            failure.systemError = os::Replace(file.folder.get(), file.temp, file.target, false);
            failure.atRename = failure.systemError != 0;
        }
        if (failure.systemError != 0) {
            DiscardTemp(file.folder.get(), file.temp, file.registrySlot);
            failed.emplace_back(i, failure);
        } else {
            UnregisterTempFile(file.registrySlot);
        }
    }
    // The new names last only once their folders are on the disk too.
    for (const Folder* folder : folders) os::FlushFolderOf(folder, {});
    return failed;
}

}  // namespace quenzil::platform
