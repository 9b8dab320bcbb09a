/*
 * Finds the entry for a name the inline guesses missed, through the table, by adding it, or in its
 * depth's slot, then records it as the successor guess at that depth.
 */
#include "quenzil/xml/tag_stack.h"

#include <chrono>

void MTagStack::_PushSlow(const char16_t* name) {
    std::size_t length = 0;
    while (name[length] != u'\0') {
        ++length;
    }
    const std::u16string_view text(name, length);

    Name* found;
    if (const auto known = _index.find(text); known != _index.end()) {
        found = known->second;
    } else if (length <= kMaxTableNameLength && _table.size() < kMaxTableNames) {
        // The table never shrinks, so the hash is seeded only once, before the first name, when
        // rebuilding the index loses nothing.
        if (_table.empty()) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
            _index = decltype(_index)(
                0, NameHash{static_cast<std::uint64_t>(now) ^ reinterpret_cast<std::uintptr_t>(this)});
        }
        Name& added = _table.emplace_back();
        added.text.assign(text);
        added.inTable = true;
        // The key views the entry's own text, which stays put because a deque keeps the addresses
        // of appended elements.
        _index.emplace(std::u16string_view(added.text), &added);
        found = &added;
    } else {
        // Only the element open at this depth uses the depth's slot, and it
        // has just been closed: its name may be overwritten.
        while (_slots.size() <= _depth) {
            _slots.emplace_back();
        }
        found = &_slots[_depth];
        found->text.assign(text);
    }

    if (_depth < _names.size()) {
        Name* const previous = _names[_depth];
        if (previous->inTable && found->inTable) {
            previous->next = found;
        }
        _names[_depth] = found;
    } else {
        _names.push_back(found);
    }
    ++_depth;
}
