/*
 * Turns the library's event stream into Python batches, in two phases per round. _Fill runs with
 * the interpreter lock released and copies up to one batch of events into _bytes, recording each
 * string as an offset and length. _Convert then runs with the lock held and builds Element objects
 * and (event, element) tuples from those records. Open elements wait on _open, so text can be
 * attached to them and each end event can hand back the element its start made. A failure while
 * filling is stored, and NextBatch raises it only after the records before it.
 */
#include "event_reader.h"

#include "bindings.h"
#include "element_type.h"
#include "py_project.h"

namespace py = pybind11;

namespace quenzil::python {
namespace {

// A batch ends after this many events or bytes of names and texts.
constexpr std::size_t kBatchEvents = 2048;
// Both limits are checked before each event is read, so a batch can overshoot: at 262,000 bytes
// the next event is still added, whatever its size.
constexpr std::size_t kBatchBytes = 256 * 1024;
// Distinct names kept as str; others are decoded each time they come.
constexpr std::size_t kNameCacheSize = 4096;

// Bytes that are not valid UTF-8 become U+FFFD rather than raising.
PyObject* Utf8(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace");
}

}  // namespace

EventReader::EventReader(const quenzil::Project& project, bool startEvents, bool endEvents)
    : _stream(project.events()), _startEvents(startEvents), _endEvents(endEvents) {}

EventReader::~EventReader() {
    _ReleaseOpen();
    // The cache holds one reference per name, released here.
    for (auto& entry : _names) Py_DECREF(entry.second);
}

void EventReader::_ReleaseOpen() {
    for (PyObject* element : _open) Py_DECREF(element);
    _open.clear();
}

EventReader::Piece EventReader::_Keep(std::string_view text) {
    // An offset and length rather than a view, because a later append may move the buffer's
    // storage.
    Piece piece{_bytes.size(), text.size()};
    _bytes.append(text);
    return piece;
}

void EventReader::_Fill() {
    _bytes.clear();
    _records.clear();
    _attributes.clear();
    try {
        Event event;
        while (_records.size() < kBatchEvents && _bytes.size() < kBatchBytes) {
            if (!_stream.next(event)) {
                _done = true;
                break;
            }
            // Attributes take 2*count consecutive slots from firstAttribute, name then value; text
            // is kept only for text events.
            Record record{event.kind,         _Keep(event.name),       {0, 0},
                          _attributes.size(), event.attributes.size(), event.depth};
            if (event.kind == EventKind::text) record.text = _Keep(event.text);
            for (const Attribute& attribute : event.attributes) {
                _attributes.push_back(_Keep(attribute.name));
                _attributes.push_back(_Keep(attribute.value));
            }
            _records.push_back(record);
        }
    } catch (...) {
        // Events read before the failure stay in _records and are converted first.
        _failure = std::current_exception();
        _done = true;
    }
}

PyObject* EventReader::_Name(std::string_view name) {
    // Keys are views into _nameStore strings; a deque keeps those strings in place as it grows, so
    // the views stay valid.
    auto found = _names.find(name);
    if (found != _names.end()) {
        Py_INCREF(found->second);
        return found->second;
    }
    PyObject* text = Utf8(name);
    // Once the cache holds 4096 names, new names come back uncached and uninterned, and the caller
    // owns the only reference.
    if (text == nullptr || _names.size() >= kNameCacheSize) return text;
    PyUnicode_InternInPlace(&text);
    const std::string& kept = _nameStore.emplace_back(name);
    // One reference stays with the cache, the other goes to the caller.
    Py_INCREF(text);
    _names.emplace(kept, text);
    return text;
}

py::object EventReader::_Convert() {
    // Created once per process and kept for its lifetime.
    static PyObject* const startWord = PyUnicode_InternFromString("start");
    static PyObject* const endWord = PyUnicode_InternFromString("end");
    py::list pairs;
    for (const Record& record : _records) {
        switch (record.kind) {
            case EventKind::start: {
                py::object tag = py::reinterpret_steal<py::object>(_Name(_View(record.name)));
                if (!tag) throw py::error_already_set();
                py::dict attrib;
                for (std::size_t i = 0; i < record.attributeCount; ++i) {
                    // For example, with firstAttribute 6 the second attribute's name is at 8 and
                    // its value at 9.
                    const std::size_t at = record.firstAttribute + 2 * i;
                    py::object name = py::reinterpret_steal<py::object>(_Name(_View(_attributes[at])));
                    py::object value = py::reinterpret_steal<py::object>(Utf8(_View(_attributes[at + 1])));
                    if (!name || !value) throw py::error_already_set();
                    // A repeated attribute name keeps the last value, as dict assignment replaces.
                    attrib[name] = value;
                }
                PyObject* element = NewElement(tag.ptr(), attrib.ptr(), Py_ssize_t(record.depth));
                if (element == nullptr) throw py::error_already_set();
                // _open takes over the reference NewElement returned, so the element lives on
                // while nested events arrive, even when start events are not reported.
                _open.push_back(element);
                if (_startEvents) {
                    py::tuple pair = py::make_tuple(py::handle(startWord), py::handle(element));
                    pairs.append(pair);
                }
                break;
            }
            case EventKind::text: {
                PyObject* text = Utf8(_View(record.text));
                if (text == nullptr) throw py::error_already_set();
                // Text outside any open element is dropped; inside one, it replaces the innermost
                // element's earlier text.
                if (_open.empty()) {
                    Py_DECREF(text);
                } else {
                    SetElementText(_open.back(), text);
                }
                break;
            }
            case EventKind::end: {
                if (_open.empty()) break;
                // The reference owned by _open moves into element, so popping needs no separate
                // release.
                py::object element = py::reinterpret_steal<py::object>(_open.back());
                _open.pop_back();
                if (_endEvents) pairs.append(py::make_tuple(py::handle(endWord), element));
                break;
            }
        }
    }
    return std::move(pairs);
}

py::object EventReader::NextBatch() {
    while (true) {
        // At the end of the stream, open elements whose end never came are released, and a stored
        // failure is raised once; later calls return None.
        if (_records.empty() && _done) {
            _ReleaseOpen();
            if (_failure) {
                std::exception_ptr failure = _failure;
                _failure = nullptr;
                std::rethrow_exception(failure);
            }
            return py::none();
        }
        if (_records.empty()) {
            // The fill touches no Python objects, so other threads may run meanwhile.
            py::gil_scoped_release unlocked;
            _Fill();
        }
        py::object pairs;
        try {
            pairs = _Convert();
        } catch (...) {
            // Records are dropped even on failure, so the next call fills a fresh batch instead of
            // converting the same records again.
            _records.clear();
            throw;
        }
        _records.clear();
        // A batch can yield no pairs, for example only text events, or start and end both off, so
        // the loop fills again instead of returning an empty list.
        if (py::len(pairs) != 0) return pairs;
    }
}

void BindEvents(py::module_& module) {
    AddElementType(module.ptr());
    // AddElementType reports failure only by leaving a Python error set.
    if (PyErr_Occurred()) throw py::error_already_set();
    py::class_<EventReader>(module, "_EventReader")
        .def(py::init([](const ProjectHandle& project, bool start, bool end) {
                 return std::make_unique<EventReader>(*project.Get(), start, end);
             }),
             py::arg("project"), py::arg("start"), py::arg("end"))
        .def("next_batch", &EventReader::NextBatch);
}

}  // namespace quenzil::python
