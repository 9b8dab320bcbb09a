#pragma once
// The damage check of Project.test(), as `quenzil test` makes it, composed
// of the high-level layer's checked reads: every entry read to its end (so
// its sizes and CRC-32 are checked), the document parsed to its end, and
// every blob value that names an entry of the container lying inside it.

#include "quenzil/api/project.h"

#include <string>

namespace quenzil::python {

struct CheckResult {
    bool ok = true;
    std::string problem;  // the first problem found; empty when ok
    std::string entry;    // the entry it concerns; empty when none
};

// Never throws for damage: the first problem found becomes the result.
CheckResult CheckProject(const quenzil::Project& project);

}  // namespace quenzil::python
