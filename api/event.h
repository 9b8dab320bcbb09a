#pragma once
// One event of a streaming pass over a project file's document. Names and
// texts are UTF-8 views into the pass's own buffer: they stay valid until the
// pass moves on (the next EventStream::next, or the end of the callback).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quenzil {

enum class EventKind {
    start,  // an element begins: name, attributes
    text,   // its text: name (of the element), text
    end,    // it ends: name
};

struct Attribute {
    std::string_view name;
    std::string_view value;
};

// The attributes of a start event, in document order.
struct AttributeRange {
    const Attribute* first = nullptr;
    const Attribute* last = nullptr;
    const Attribute* begin() const { return first; }
    const Attribute* end() const { return last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
    bool empty() const { return first == last; }
};

struct Event {
    EventKind kind = EventKind::start;
    std::string_view name;      // the element's name
    std::string_view text;      // text events: the text (entities decoded)
    AttributeRange attributes;  // start events
    std::size_t depth = 0;      // 1 for the root element

    // The value of the named attribute; empty when absent (found, when
    // given, tells the two apart).
    std::string_view attribute(std::string_view attributeName, bool* found = nullptr) const {
        for (const Attribute& attribute : attributes) {
            if (attribute.name == attributeName) {
                if (found != nullptr) *found = true;
                return attribute.value;
            }
        }
        if (found != nullptr) *found = false;
        return {};
    }
};

}  // namespace quenzil
