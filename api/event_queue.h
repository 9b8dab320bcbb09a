#pragma once
// The events of the chunks parsed so far and not yet taken, in UTF-8, in
// buffers that are reused from chunk to chunk.

#include "quenzil/api/document_parser.h"
#include "quenzil/api/event.h"
#include "quenzil/api/utf8_buffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenzil::api {

class EventQueue : public DocumentSink {
public:
    explicit EventQueue(const std::u16string& path);

    // The next event, parsing further chunks as needed; false at the end.
    bool Next(Event& event);

    void Start(const std::u16string& name, const std::u16string* attributes, std::size_t attributeCount,
               const std::u16string& text, std::size_t depth) override;
    void End(const std::u16string& name, std::size_t depth) override;

private:
    // Offsets into _bytes, so the buffer may grow while a chunk is parsed.
    // The bytes of one chunk's events stay far below 4 GiB (an element's
    // text is bounded by the XML layer).
    struct Piece {
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    // One record holds an element's start, its text and, when the end
    // follows right away (an element without children), its end too; an
    // end record stands alone. Next hands out its events one by one.
    struct Record {
        bool start;    // false: an end record
        bool hasText;  // a text event follows the start
        bool closes;   // an end event follows
        uint32_t depth;
        Piece name;
        Piece text;
        uint32_t firstAttribute;  // into _attributePieces, name and value each
        uint32_t attributeCount;
    };
    // The name of an open element, converted at its start, while the chunk
    // that holds it is queued: its end event uses it again.
    struct OpenName {
        Piece name;
        uint64_t chunk = 0;
    };
    Piece _Append(const std::u16string& text);
    std::string_view _View(Piece piece) const { return _bytes.View(piece.offset, piece.length); }

    DocumentParser _parser;
    Utf8Buffer _bytes;
    std::vector<Record> _records;
    std::vector<Piece> _attributePieces;
    std::vector<Attribute> _attributes;  // views of the record handed out last
    std::vector<OpenName> _openNames;    // by depth
    uint64_t _chunk = 1;                 // counts the refills of the queue
    std::size_t _taken = 0;
    // Which event of the record _taken is next: 0 start, 1 text, 2 end.
    int _phase = 0;
};

}  // namespace quenzil::api
