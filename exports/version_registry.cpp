#include "quenzil/exports/version_registry.h"

#include <algorithm>

namespace quenzil {

void VersionRegistry::Add(KorLibraryVersion* record) { _records.push_back(record); }

void VersionRegistry::Remove(const KorLibraryVersion* record) {
    auto found = std::find(_records.begin(), _records.end(), record);
    if (found != _records.end()) _records.erase(found);
}

VersionRegistry& GetVersionRegistry() {
    // A function-local static: built on first use, its destruction entered in
    // the module's exit list at that moment.
    static VersionRegistry registry;
    return registry;
}

}  // namespace quenzil
