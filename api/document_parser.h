#pragma once
// The document of a project file parsed a chunk at a time, for the
// high-level layer's event stream and tree. It is the reader's pipeline with
// the reader's parts: the container and its "header.xml" stream deciphered in
// 4096-byte chunks (MHeaderStream), the decryptor of the file's descriptor
// (LoadDecryptor) and the XML event layer (MXMLExpat, with its limits and
// deferred element events), with the root element checked as the reader
// checks it. It adds what the reader does not need: each element's
// attributes, and a caller that drives the parse step by step.

#include "quenzil/archive/zip/zip_archive.h"
#include "quenzil/crypt/decryptor.h"
#include "quenzil/reader/header_stream.h"
#include "quenzil/xml/xml_expat.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace quenzil::api {

// Receives the document's elements in UTF-16.
class DocumentSink {
public:
    virtual ~DocumentSink() = default;
    // An element: its attributes as name, value pairs (2 * attributeCount
    // strings) and its text up to its first child (its whole text when it
    // has none). depth is 1 for the root.
    virtual void Start(const std::u16string& name, const std::u16string* attributes,
                       std::size_t attributeCount, const std::u16string& text, std::size_t depth) = 0;
    virtual void End(const std::u16string& name, std::size_t depth) = 0;
};

class DocumentParser : public MXMLExpat {
public:
    // Opens the project file at path and its document. Throws quenzil::Error
    // (MSAXError::MFileOpenRead, MDecryptUnknownLevel, MNotAKorProjectFile, ...).
    DocumentParser(const std::u16string& path, DocumentSink& sink);
    ~DocumentParser() override;

    // Parses the next chunk, delivering its events to the sink; false once
    // the whole document has been parsed (and "header.xml" checked). Throws
    // quenzil::Error, or what the sink threw, unchanged; after a failure
    // every further call returns false.
    bool Step();

protected:
    bool _HandleTag(const std::u16string& name) override;
    void _HandleEndTag(const std::u16string& name) override;

private:
    // Keeps the attributes of each start tag, then lets MXMLExpat handle it.
    static void XMLCALL _StartWithAttributes(void* userData, const XML_Char* name,
                                             const XML_Char** attributes);
    void _Release();

    DocumentSink& _sink;
    MZipArchive _archive{false};
    std::unique_ptr<ISAXDecryptor> _decryptor;
    MHeaderStream _header;
    bool _finished = false;
    // The attributes of the element whose start event is pending.
    std::vector<std::u16string> _attributes;
    std::size_t _attributeCount = 0;
    // What the attribute step threw inside Expat, rethrown after the chunk.
    std::exception_ptr _attributeError;
    // What the sink threw: it reaches the caller unchanged.
    std::exception_ptr _sinkError;
};

}  // namespace quenzil::api
