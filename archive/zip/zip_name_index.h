#pragma once
// An index of a reading archive's directory by entry name, so that finding an
// entry costs a look-up instead of a walk of the directory. Names are keyed
// with the ASCII letters folded, as the container compares them, and compared
// over their whole recorded length.

#include "quenzil/archive/zip/zip_name_fold.h"
#include "quenzil/archive/zip/zip_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenzil::zip {

class NameIndex {
public:
    // Walks the directory of file from its first entry until the walk ends or
    // a header cannot be read, indexing every entry seen; the entry current
    // before is current again afterwards.
    explicit NameIndex(unzFile file);

    // Number of entries indexed.
    size_t Size() const { return _slots.size(); }

    // Makes current the first entry named name (ASCII case ignored) reached
    // from entry number from in directory order, wrapping at the end; true
    // when found. When nothing matches, the entry current before stays current.
    bool Locate(unzFile file, std::string_view name, uint32_t from) const;

private:
    struct Slot {
        uint64_t key;       // hash of the folded name
        uint32_t number;    // in directory order
        uint32_t position;  // of the central header, relative to the directory
    };

    // Makes the slot's entry current; true when its name is name.
    static bool IsNamed(unzFile file, const Slot& slot, std::string_view name);

    std::vector<Slot> _slots;  // sorted by key, then number
};

// The current entry's name over its whole recorded length, zero bytes
// included; false without a current entry.
bool CurrentEntryName(unzFile file, std::string* name);

}  // namespace quenzil::zip
