#pragma once
// The names of the open elements, outermost first.
//
// A document uses few distinct element names, over and over. Each name is
// kept once, in a bounded table of names, and the stack holds pointers into
// it, so opening an element copies nothing: it finds the name's entry, first
// by guessing (the name that followed the previous element at this depth the
// last time, then that element's own name), then through the table. Names
// that do not fit the table (too long, or the table is full) are copied into
// a slot of their depth, which the next element at that depth overwrites.

#include "quenzil/platform/api.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QZ_API MTagStack {
public:
    // Names kept in the table at most, and the longest name kept there.
    static constexpr std::size_t kMaxTableNames = 1024;
    static constexpr std::size_t kMaxTableNameLength = 64;

    MTagStack() = default;
    // Entries point into the object's own table: copying is not offered.
    MTagStack(const MTagStack&) = delete;
    MTagStack& operator=(const MTagStack&) = delete;

    // Number of open elements; the root element has depth 1.
    std::size_t size() const { return _depth; }
    bool empty() const { return _depth == 0; }

    // The innermost open element. Precondition: not empty.
    const std::u16string& back() const { return _names[_depth - 1]->text; }

    // The element n places below the top (0 = innermost); null when n is
    // outside the open elements.
    const std::u16string* FromTop(std::size_t n) const {
        return n < _depth ? &_names[_depth - 1 - n]->text : nullptr;
    }

    // The element at position i, outermost first. Precondition: i < size().
    const std::u16string& operator[](std::size_t i) const { return _names[i]->text; }

    // Opens an element named by the null-terminated name.
    void push(const char16_t* name) {
        if (_depth < _names.size()) {
            Name* const previous = _names[_depth];
            if (previous->next != nullptr && Matches(previous->next->text, name)) {
                _names[_depth++] = previous->next;
                return;
            }
            if (Matches(previous->text, name)) {
                ++_depth;
                return;
            }
        }
        _PushSlow(name);
    }

    // Closes the innermost element; does nothing when none is open.
    void pop() {
        if (_depth > 0) {
            --_depth;
        }
    }

    // Closes every element; the table is kept for the next parse.
    void clear() { _depth = 0; }

private:
    struct Name {
        std::u16string text;
        // The name that followed this one at the same depth last time; only
        // set between names of the table, whose texts never change.
        Name* next = nullptr;
        bool inTable = false;
    };

    // Whether kept equals the null-terminated name.
    static bool Matches(const std::u16string& kept, const char16_t* name) {
        const char16_t* k = kept.data();
        const std::size_t size = kept.size();
        for (std::size_t i = 0; i < size; ++i) {
            if (k[i] != name[i]) {
                return false;
            }
        }
        return name[size] == u'\0';
    }

    // Opens an element whose name the guesses missed: through the table, or
    // the depth's own slot.
    void _PushSlow(const char16_t* name);

    // FNV-1a over the units from a state drawn when the table gets its first
    // name, then mixed: names chosen to share a bucket cannot be prepared in
    // advance (and the table's size bounds any bucket anyway).
    struct NameHash {
        NameHash() : seed(0) {}
        explicit NameHash(std::uint64_t state) : seed(state) {}
        std::uint64_t seed;
        std::size_t operator()(std::u16string_view name) const {
            std::uint64_t hash = seed ^ 14695981039346656037ull;
            for (const char16_t unit : name) {
                hash ^= unit;
                hash *= 1099511628211ull;
            }
            hash ^= hash >> 33;
            hash *= 0xff51afd7ed558ccdull;
            hash ^= hash >> 33;
            return static_cast<std::size_t>(hash);
        }
    };

    // _names[d] is the open element at depth d + 1 for d < _depth; beyond it,
    // the last element that was open at that depth (the guess for the next).
    std::vector<Name*> _names;
    std::size_t _depth = 0;
    // The table: stable addresses, found by text.
    std::deque<Name> _table;
    std::unordered_map<std::u16string_view, Name*, NameHash> _index;
    // One slot per depth for names outside the table.
    std::deque<Name> _slots;
};
