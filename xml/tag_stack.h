#pragma once
// The names of the open elements, outermost first. Each depth keeps the last
// few names opened there, so the usual case, an element named like one of its
// recent siblings or cousins, costs a comparison and no copy: a parse
// allocates per new depth and new name, not per element.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MTagStack {
public:
    // Number of open elements; the root element has depth 1.
    std::size_t size() const { return _depth; }
    bool empty() const { return _depth == 0; }

    // The innermost open element. Precondition: not empty.
    const std::u16string& back() const { return _levels[_depth - 1].Open(); }

    // The element n places below the top (0 = innermost); null when n is
    // outside the open elements.
    const std::u16string* FromTop(std::size_t n) const {
        return n < _depth ? &_levels[_depth - 1 - n].Open() : nullptr;
    }

    // The element at position i, outermost first. Precondition: i < size().
    const std::u16string& operator[](std::size_t i) const { return _levels[i].Open(); }

    // Opens an element named by the null-terminated name.
    void push(const char16_t* name) {
        if (_depth == _levels.size()) {
            _levels.emplace_back();
        }
        _levels[_depth].Enter(name);
        ++_depth;
    }

    // Closes the innermost element; does nothing when none is open.
    void pop() {
        if (_depth > 0) {
            --_depth;
        }
    }

    // Closes every element; the names stay kept for the next parse.
    void clear() { _depth = 0; }

private:
    // The names last opened at one depth; one of them is open. Only one
    // element per depth is open at a time, so any kept name may be replaced
    // when a new one comes.
    class Level {
    public:
        const std::u16string& Open() const { return _names[_open]; }

        void Enter(const char16_t* name) {
            // The name opened last here first: siblings often share it.
            for (unsigned k = 0; k < _count; ++k) {
                unsigned i = _open + k;
                if (i >= _count) {
                    i -= _count;
                }
                if (Holds(_names[i], name)) {
                    _open = static_cast<std::uint8_t>(i);
                    return;
                }
            }
            // Not kept: into a free place, else over the names in turn.
            if (_count < kNames) {
                _open = _count++;
            } else {
                _open = _next;
                _next = static_cast<std::uint8_t>((_next + 1) % kNames);
            }
            _names[_open].assign(name);
        }

    private:
        static constexpr std::uint8_t kNames = 4;

        // Whether the null-terminated name is the text of kept. Names never
        // hold a null character, so a shorter name differs at its end.
        static bool Holds(const std::u16string& kept, const char16_t* name) {
            const char16_t* text = kept.data();
            const std::size_t size = kept.size();
            for (std::size_t i = 0; i < size; ++i) {
                if (name[i] != text[i]) {
                    return false;
                }
            }
            return name[size] == u'\0';
        }

        std::u16string _names[kNames];
        std::uint8_t _count = 0;  // names kept
        std::uint8_t _open = 0;   // the one open now
        std::uint8_t _next = 0;   // the next to be replaced once all places are taken
    };

    std::vector<Level> _levels;
    std::size_t _depth = 0;
};
