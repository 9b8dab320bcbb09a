/*
 * Converts each UTF-16 element the parser reports into UTF-8 and hands the Event straight to the
 * callback, reusing the same buffers for every event. Start sends a start event, then a text event
 * when the text is non-empty; End sends an end event named from the slot Start filled at that
 * depth.
 */
#include "quenzil/api/event_callback.h"

namespace quenzil::api {

void EventCallbackSink::Start(const std::u16string& name, const std::u16string* attributes,
                              std::size_t attributeCount, const std::u16string& text, std::size_t depth) {
    if (_names.size() <= depth) _names.resize(depth + 1);
    Utf8Buffer& utf8Name = _names[depth];
    utf8Name.Clear();
    utf8Name.Append(name.data(), name.size());

    _attributes.resize(attributeCount);
    if (attributeCount > 0) {
        // Offsets first: the buffer may move while it grows.
        _attributeBytes.Clear();
        // at holds 2n+1 offsets: each string's start, then the end of the last one. One attribute
        // with name "id" and value "7" gives at = {0, 2, 3}.
        std::vector<std::size_t> at(2 * attributeCount + 1);
        for (std::size_t i = 0; i < 2 * attributeCount; ++i)
            at[i] = _attributeBytes.Append(attributes[i].data(), attributes[i].size());
        at[2 * attributeCount] = _attributeBytes.Size();
        for (std::size_t i = 0; i < attributeCount; ++i) {
            _attributes[i] = {_attributeBytes.View(at[2 * i], at[2 * i + 1] - at[2 * i]),
                              _attributeBytes.View(at[2 * i + 1], at[2 * i + 2] - at[2 * i + 1])};
        }
    }

    _event.kind = EventKind::start;
    _event.name = utf8Name.View();
    _event.text = {};
    _event.attributes = {_attributes.data(), _attributes.data() + attributeCount};
    _event.depth = depth;
    _callback(_event);
    if (!text.empty()) {
        _text.Clear();
        _text.Append(text.data(), text.size());
        _event.kind = EventKind::text;
        _event.text = _text.View();
        _event.attributes = {};
        _callback(_event);
    }
}

void EventCallbackSink::End(const std::u16string& name, std::size_t depth) {
    (void)name;
    _event.kind = EventKind::end;
    // _names[depth] still holds the name its start converted, because starts of deeper elements
    // write only higher slots.
    _event.name = _names[depth].View();
    _event.text = {};
    _event.attributes = {};
    _event.depth = depth;
    _callback(_event);
}

}  // namespace quenzil::api
