#pragma once
// The events of the chunks parsed so far and not yet taken, in UTF-8, in
// buffers that are reused from chunk to chunk.

#include "quenzil/api/document_parser.h"
#include "quenzil/api/event.h"

#include <cstddef>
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
    struct Piece {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    struct Record {
        EventKind kind;
        Piece name;
        Piece text;
        std::size_t firstAttribute;  // into _attributePieces, name and value each
        std::size_t attributeCount;
        std::size_t depth;
    };
    Piece _Append(const std::u16string& text);
    std::string_view _View(Piece piece) const { return {_bytes.data() + piece.offset, piece.length}; }

    DocumentParser _parser;
    std::string _bytes;
    std::vector<Record> _records;
    std::vector<Piece> _attributePieces;
    std::vector<Attribute> _attributes;  // views of the record handed out last
    std::size_t _taken = 0;
};

}  // namespace quenzil::api
