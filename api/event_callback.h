#pragma once
// The streaming pass handed to a callback as the parser delivers it: each
// event is converted into buffers that are reused from event to event, and
// nothing is queued.

#include "quenzil/api/document_parser.h"
#include "quenzil/api/event.h"
#include "quenzil/api/utf8_buffer.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quenzil::api {

class EventCallbackSink : public DocumentSink {
public:
    explicit EventCallbackSink(const std::function<void(const Event&)>& callback) : _callback(callback) {}

    void Start(const std::u16string& name, const std::u16string* attributes, std::size_t attributeCount,
               const std::u16string& text, std::size_t depth) override;
    void End(const std::u16string& name, std::size_t depth) override;

private:
    const std::function<void(const Event&)>& _callback;
    // The names of the open elements in UTF-8, by depth: an end event uses
    // the name its start converted.
    std::vector<Utf8Buffer> _names;
    Utf8Buffer _text;
    Utf8Buffer _attributeBytes;
    std::vector<Attribute> _attributes;
    Event _event;
};

}  // namespace quenzil::api
