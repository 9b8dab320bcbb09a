#pragma once
// The streaming pass behind Project.iterparse. The document is parsed with
// the interpreter lock released, a batch of events at a time, into a buffer
// of the reader's own (the library's views last only until its next event);
// the batch then becomes (event, Element) pairs with the lock held. Memory
// stays flat: one batch, the open elements and a bounded cache of names.

#include "quenzil/api/event_stream.h"
#include "quenzil/api/project.h"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quenzil::python {

class EventReader {
public:
    EventReader(const quenzil::Project& project, bool startEvents, bool endEvents);
    ~EventReader();
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

    // The next (event, element) pairs as a list; None at the end of the
    // document. An error found while parsing is raised once the events
    // before it have been handed out.
    pybind11::object NextBatch();

private:
    struct Piece {
        std::size_t offset;
        std::size_t length;
    };
    struct Record {
        EventKind kind;
        Piece name;
        Piece text;
        std::size_t firstAttribute;  // index of its first name in _attributes
        std::size_t attributeCount;
        std::size_t depth;
    };

    // Fills the batch from the stream; run without the interpreter lock.
    void _Fill();
    Piece _Keep(std::string_view text);
    std::string_view _View(Piece piece) const { return {_bytes.data() + piece.offset, piece.length}; }
    // The str of an element or attribute name, from a bounded cache.
    PyObject* _Name(std::string_view name);
    pybind11::object _Convert();
    void _ReleaseOpen();

    quenzil::EventStream _stream;
    bool _startEvents;
    bool _endEvents;
    bool _done = false;
    std::exception_ptr _failure;

    std::string _bytes;
    std::vector<Record> _records;
    std::vector<Piece> _attributes;  // name, value, name, value, ...

    std::vector<PyObject*> _open;  // owned references to the open elements
    std::deque<std::string> _nameStore;
    std::unordered_map<std::string_view, PyObject*> _names;  // owned references
};

}  // namespace quenzil::python
