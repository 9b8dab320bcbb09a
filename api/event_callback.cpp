#include "quenzil/api/event_callback.h"

#include "quenzil/api/utf8_text.h"

namespace quenzil::api {

void EventCallbackSink::Start(const std::u16string& name, const std::u16string* attributes,
                              std::size_t attributeCount, const std::u16string& text, std::size_t depth) {
    if (_names.size() <= depth) _names.resize(depth + 1);
    std::string& utf8Name = _names[depth];
    utf8Name.clear();
    AppendUtf8(utf8Name, name.data(), name.size());

    if (_attributeBytes.size() < 2 * attributeCount) _attributeBytes.resize(2 * attributeCount);
    _attributes.resize(attributeCount);
    for (std::size_t i = 0; i < 2 * attributeCount; ++i) {
        _attributeBytes[i].clear();
        AppendUtf8(_attributeBytes[i], attributes[i].data(), attributes[i].size());
    }
    for (std::size_t i = 0; i < attributeCount; ++i)
        _attributes[i] = {_attributeBytes[2 * i], _attributeBytes[2 * i + 1]};

    _event.kind = EventKind::start;
    _event.name = utf8Name;
    _event.text = {};
    _event.attributes = {_attributes.data(), _attributes.data() + attributeCount};
    _event.depth = depth;
    _callback(_event);
    if (!text.empty()) {
        _text.clear();
        AppendUtf8(_text, text.data(), text.size());
        _event.kind = EventKind::text;
        _event.text = _text;
        _event.attributes = {};
        _callback(_event);
    }
}

void EventCallbackSink::End(const std::u16string& name, std::size_t depth) {
    (void)name;
    _event.kind = EventKind::end;
    _event.name = _names[depth];
    _event.text = {};
    _event.attributes = {};
    _event.depth = depth;
    _callback(_event);
}

}  // namespace quenzil::api
