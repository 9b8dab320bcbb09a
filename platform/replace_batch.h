#pragma once
// Outputs that replace their targets together, so that many small files cost
// one flush to the disk instead of one each: an output opened with a batch
// (OutputFile::OpenIn) writes its temporary file and, at its Commit, closes it
// and hands it to the batch. The batch's Commit then flushes all of them to
// the disk, renames each over its target and flushes their folders. A target
// is still either old or whole: none is replaced before its bytes are on the
// disk. Temporary files not yet renamed stay registered with the interrupt
// cleanup and are removed when the batch is destroyed.

#include "quenzil/platform/output_file.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace quenzil::platform {

class ReplaceBatch {
public:
    ReplaceBatch();
    // Removes the temporary files of the outputs not yet renamed.
    ~ReplaceBatch();
    ReplaceBatch(const ReplaceBatch&) = delete;
    ReplaceBatch& operator=(const ReplaceBatch&) = delete;

    // Outputs handed over since the last Commit.
    size_t Size() const;
    // Folders those outputs hold open (each a system handle).
    size_t FolderCount() const;

    // Flushes, renames and flushes the folders as above. Returns the outputs
    // that failed, each by its place in the order they were handed over since
    // the last Commit (from 0), with the reason; their targets are unchanged.
    std::vector<std::pair<size_t, OutputFailure>> Commit();

    struct State;  // the handed-over files (replace_batch_state.h), for the output layer
    State& Pending() { return *_state; }

private:
    std::unique_ptr<State> _state;
};

}  // namespace quenzil::platform
