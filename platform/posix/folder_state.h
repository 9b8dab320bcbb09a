#pragma once
// Backend-internal: what a held folder is on a POSIX system, shared by the
// folder, the output layer and the batch of replacements.

#include "quenzil/platform/folder.h"

#include <string>

namespace quenzil::platform {

struct Folder::State {
    int fd = -1;       // open with O_DIRECTORY; names are resolved against it
    std::string path;  // the path it was opened by, for messages and the interrupt cleanup
};

}  // namespace quenzil::platform
