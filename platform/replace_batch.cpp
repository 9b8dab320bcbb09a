// The parts of a batch of replacements that do not depend on the system.
#include "quenzil/platform/replace_batch.h"
#include "quenzil/platform/replace_batch_state.h"

namespace quenzil::platform {

ReplaceBatch::ReplaceBatch() : _state(std::make_unique<State>()) {}

size_t ReplaceBatch::Size() const { return _state->files.size(); }

size_t ReplaceBatch::FolderCount() const { return _state->folders; }

}  // namespace quenzil::platform
