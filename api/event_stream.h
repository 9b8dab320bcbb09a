#pragma once
// A streaming pass over a project file's document, driven by the caller: each
// next() hands out one event, and the document is read, deciphered and parsed
// a 4096-byte chunk at a time as the events are taken, so memory stays flat
// however large the document is. Events come in document order:
//   start (name, attributes), text (only for an element without child
//   elements, when its text is not empty), end.
// Text beside child elements (mixed content) is not delivered. The pass
// opens its own handle on the file and shares nothing with other passes, so
// passes over one or several files may run on different threads.

#include "quenzil/api/event.h"
#include "quenzil/platform/api.h"

#include <memory>

namespace quenzil {

namespace api {
class EventQueue;
}  // namespace api

class QZ_API EventStream {
public:
    EventStream(EventStream&&) noexcept;
    EventStream& operator=(EventStream&&) noexcept;
    ~EventStream();

    // The next event; false at the end of a complete, sound document. The
    // views in event stay valid until the next call. Throws quenzil::Error
    // (a malformed document with its line and column, a damaged
    // "header.xml", a foreign root element); after that, returns false.
    bool next(Event& event);

private:
    friend class Project;
    explicit EventStream(std::unique_ptr<api::EventQueue> queue);
    std::unique_ptr<api::EventQueue> _queue;
};

}  // namespace quenzil
