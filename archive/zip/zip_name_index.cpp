/*
 * Builds a table of folded-name hashes, each with its entry's directory number and position,
 * sorted by hash. Look-ups binary-search on the hash and confirm each candidate by re-reading its
 * name through the reading handle. Both the constructor and Locate move the handle's current
 * entry, and put the earlier one back when they finish without a match.
 */
#include "quenzil/archive/zip/zip_name_index.h"

#include <algorithm>
#include <string>

namespace quenzil::zip {

bool CurrentEntryName(unzFile file, std::string* name) {
    unz_file_info info{};
    // The first call only fetches the recorded name length. The second copies the bytes, which may
    // include zero bytes because the copy goes by length.
    if (unzGetCurrentFileInfo(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // One byte more, so the copy is the whole name (the terminator is dropped).
    name->assign(size_t(info.size_filename) + 1, '\0');
    if (unzGetCurrentFileInfo(file, nullptr, name->data(), uint32_t(name->size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        return false;
    name->pop_back();
    return true;
}

NameIndex::NameIndex(unzFile file) {
    unz_file_pos start{};
    const bool hadCurrent = unzGetFilePos(file, &start) == UNZ_OK;
    std::string name;
    for (int status = unzGoToFirstFile(file); status == UNZ_OK; status = unzGoToNextFile(file)) {
        unz_file_pos at{};
        // A failed position or name read ends the walk, so the index holds only the entries before
        // it.
        if (unzGetFilePos(file, &at) != UNZ_OK || !CurrentEntryName(file, &name)) break;
        _slots.push_back(Slot{FoldedNameKey(name), at.num_of_file, at.pos_in_zip_directory});
    }
    // Entries come in directory order, so a stable sort keeps each name's
    // entries in that order.
    std::stable_sort(_slots.begin(), _slots.end(),
                     [](const Slot& a, const Slot& b) { return a.key < b.key; });
    if (hadCurrent) unzGoToFilePos(file, &start);
}

bool NameIndex::IsNamed(unzFile file, const Slot& slot, std::string_view name) {
    const unz_file_pos position{slot.position, slot.number};
    std::string found;
    return unzGoToFilePos(file, &position) == UNZ_OK && CurrentEntryName(file, &found) &&
           FoldedNamesEqual(found, name);
}

bool NameIndex::Locate(unzFile file, std::string_view name, uint32_t from) const {
    const uint64_t key = FoldedNameKey(name);
    const auto byKey = [](const Slot& slot, uint64_t k) { return slot.key < k; };
    const auto first = std::lower_bound(_slots.begin(), _slots.end(), key, byKey);
    auto last = first;
    while (last != _slots.end() && last->key == key) ++last;
    if (first == last) return false;

    unz_file_pos start{};
    const bool hadCurrent = unzGetFilePos(file, &start) == UNZ_OK;
    // Entries of this key from `from` to the end, then from the start.
    const auto wrap =
        std::lower_bound(first, last, from, [](const Slot& slot, uint32_t n) { return slot.number < n; });
    for (auto it = wrap; it != last; ++it)
        if (IsNamed(file, *it, name)) return true;
    for (auto it = first; it != wrap; ++it)
        if (IsNamed(file, *it, name)) return true;
    if (hadCurrent) unzGoToFilePos(file, &start);
    return false;
}

}  // namespace quenzil::zip
