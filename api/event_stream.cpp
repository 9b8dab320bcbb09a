/*
 * Implements EventStream on EventQueue, which drives DocumentParser one chunk at a time and stores
 * the events as compact records. A record's strings are offsets into one reused UTF-8 buffer.
 * During Step the parser calls Start and End on the queue. Next hands out the queued events one by
 * one, and clears the queue and calls Step again only once every record has been taken. Views
 * handed out point into _bytes and _attributes, so a later Next, which may clear or refill them,
 * can invalidate them.
 */
#include "quenzil/api/event_stream.h"

#include "quenzil/api/event_queue.h"

#include <utility>

namespace quenzil {

EventStream::EventStream(std::unique_ptr<api::EventQueue> queue) : _queue(std::move(queue)) {}
EventStream::EventStream(EventStream&&) noexcept = default;
EventStream& EventStream::operator=(EventStream&&) noexcept = default;
EventStream::~EventStream() = default;

// A moved-from stream has no queue and simply reports the end.
bool EventStream::next(Event& event) { return _queue && _queue->Next(event); }

namespace api {

EventQueue::EventQueue(const std::u16string& path) : _parser(path, *this) {}

bool EventQueue::Next(Event& event) {
    // This is a loop because a Step may add no records. Bumping _chunk before each Step makes the
    // OpenName entries of earlier, now cleared, chunks stop matching.
    while (_taken == _records.size()) {
        _records.clear();
        _attributePieces.clear();
        _bytes.Clear();
        _taken = 0;
        _phase = 0;
        ++_chunk;
        if (!_parser.Step()) return false;
    }
    const Record& record = _records[_taken];
    event.name = _View(record.name);
    event.depth = record.depth;
    event.text = {};
    event.attributes = {};
    if (!record.start) {
        event.kind = EventKind::end;
        ++_taken;
        return true;
    }
    if (_phase == 0) {
        event.kind = EventKind::start;
        _attributes.resize(record.attributeCount);
        for (std::size_t i = 0; i < record.attributeCount; ++i) {
            _attributes[i].name = _View(_attributePieces[record.firstAttribute + 2 * i]);
            _attributes[i].value = _View(_attributePieces[record.firstAttribute + 2 * i + 1]);
        }
        event.attributes = {_attributes.data(), _attributes.data() + _attributes.size()};
        // A start without text skips to phase 2. Its record's end then comes next if it closes;
        // otherwise the record is finished.
        _phase = record.hasText ? 1 : 2;
    } else if (_phase == 1) {
        event.kind = EventKind::text;
        event.text = _View(record.text);
        _phase = 2;
    } else {
        event.kind = EventKind::end;
        _phase = 3;
    }
    // For example, a closing record with text yields start (phase 1), text (phase 2, kept because
    // it closes) and end (phase 3, advance). A start whose element has children advances right
    // after the start.
    if (_phase == 3 || (_phase == 2 && !record.closes)) {
        ++_taken;
        _phase = 0;
    }
    return true;
}

EventQueue::Piece EventQueue::_Append(const std::u16string& text) {
    const std::size_t offset = _bytes.Append(text.data(), text.size());
    // The length is measured after appending, so it counts UTF-8 bytes rather than the UTF-16
    // units given.
    return {static_cast<uint32_t>(offset), static_cast<uint32_t>(_bytes.Size() - offset)};
}

void EventQueue::Start(const std::u16string& name, const std::u16string* attributes,
                       std::size_t attributeCount, const std::u16string& text, std::size_t depth) {
    const Piece namePiece = _Append(name);
    if (_openNames.size() <= depth) _openNames.resize(depth + 1);
    _openNames[depth] = {namePiece, _chunk};
    const auto firstAttribute = static_cast<uint32_t>(_attributePieces.size());
    for (std::size_t i = 0; i < 2 * attributeCount; ++i) _attributePieces.push_back(_Append(attributes[i]));
    _records.push_back({true, !text.empty(), false, static_cast<uint32_t>(depth), namePiece,
                        text.empty() ? Piece() : _Append(text), firstAttribute,
                        static_cast<uint32_t>(attributeCount)});
}

void EventQueue::End(const std::u16string& name, std::size_t depth) {
    // Events arrive only while the queue is empty and refilled, so a last
    // record that starts an element at this depth starts this element: the
    // end goes into it.
    if (!_records.empty()) {
        Record& last = _records.back();
        if (last.start && !last.closes && last.depth == depth) {
            last.closes = true;
            return;
        }
    }
    // The name converted at the start is reused only while that start's chunk is still queued.
    // Otherwise its bytes were cleared, so the name is converted again.
    const bool queued = depth < _openNames.size() && _openNames[depth].chunk == _chunk;
    const Piece namePiece = queued ? _openNames[depth].name : _Append(name);
    _records.push_back({false, false, false, static_cast<uint32_t>(depth), namePiece, {}, 0, 0});
}

}  // namespace api
}  // namespace quenzil
