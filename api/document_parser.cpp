/*
 * Drives the reader's XML pipeline over a project file's "header.xml" one chunk at a time, passing
 * each element to a DocumentSink. The constructor opens the container, loads its decryptor and
 * header stream, and installs a start handler that records attributes. Each Step deciphers one
 * chunk and parses it in place. Failures are turned into quenzil::Error with the parse position
 * when one is known, while exceptions from the sink are rethrown unchanged. After the last chunk
 * or any failure, _Release closes everything and every later Step returns false.
 */
#include "quenzil/api/document_parser.h"

#include "quenzil/api/error_translation.h"
#include "quenzil/crypt/decryptor_factory.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/reader/sax_reader.h"

namespace quenzil::api {

DocumentParser::DocumentParser(const std::u16string& path, DocumentSink& sink) : _sink(sink) {
    try {
        if (!_archive.Open(path)) throw MSAXError::MFileOpenRead(path);
        // The decryptor has to exist before the header stream is opened, since the stream
        // deciphers through it.
        _decryptor = LoadDecryptor(_archive);
        _header.Open(_archive, *_decryptor);
        _CreateParser();
        // This replaces the start handler that _CreateParser set, so attributes are captured ahead
        // of the base class's own handling.
        XML_SetStartElementHandler(_parser, _StartWithAttributes);
    } catch (...) {
        // Releasing here sets _finished, so a half-built object owns no open handles.
        _Release();
        RethrowAsError();
    }
}

DocumentParser::~DocumentParser() { _Release(); }

void DocumentParser::_Release() {
    _finished = true;
    _Close();
    _header.Close();
    _archive.Close();
}

bool DocumentParser::Step() {
    if (_finished) return false;
    try {
        // The chunk is read straight into Expat's parse buffer, which avoids a copy.
        char* const buffer = _GetParseBuffer(static_cast<int>(kHeaderChunkSize));
        const uint32_t count = _header.ReadChunk(buffer);
        try {
            // A read shorter than a full chunk marks the end of the stream, and that chunk is
            // parsed as the final one.
            _ParseInPlace(static_cast<int>(count), count < kHeaderChunkSize);
        } catch (...) {
            // When the attribute handler failed, its exception is the real cause, so it takes
            // precedence over the error the stopped parser raised.
            if (_attributeError) std::rethrow_exception(_attributeError);
            throw;
        }
        if (count < kHeaderChunkSize) _Release();
        return true;
    } catch (const MZipArchiveError::MDeflate& error) {
        _Release();
        // As the reader reports a damaged document.
        try {
            // A failed decompression is reported as MSAXError::MDeflate, attributed to the header
            // entry.
            throw MSAXError::MDeflate(error.message);
        } catch (...) {
            RethrowAsError(kHeaderEntryName);
        }
    } catch (...) {
        // An exception from the sink is passed through unchanged, not translated.
        if (_sinkError) {
            _Release();
            std::rethrow_exception(_sinkError);
        }
        MParseFailure failure;
        // The failure position is read before _Release, which closes the parser that holds it.
        const bool located = GetParseFailure(failure);
        _Release();
        ParsePosition position{failure.line, failure.column, failure.reason};
        RethrowAsError(kHeaderEntryName, located ? &position : nullptr);
    }
}

bool DocumentParser::_HandleTag(const std::u16string& name) {
    const std::size_t depth = _tagStack.size();
    // The root sits at depth 1 and must carry the reader's root element name, or the file is
    // rejected as not a project file.
    if (depth == 1 && name != MSAXReader::kRootElement) throw MSAXError::MNotAKorProjectFile();
    try {
        _sink.Start(name, _attributes.data(), _attributeCount, _text, depth);
    } catch (...) {
        // The sink's exception is saved so that Step can tell it apart from parser failures and
        // rethrow it as it is.
        _sinkError = std::current_exception();
        throw;
    }
    return true;
}

void DocumentParser::_HandleEndTag(const std::u16string& name) {
    try {
        _sink.End(name, _tagStack.size());
    } catch (...) {
        _sinkError = std::current_exception();
        throw;
    }
}

void XMLCALL DocumentParser::_StartWithAttributes(void* userData, const XML_Char* name,
                                                  const XML_Char** attributes) {
    DocumentParser& self = *static_cast<DocumentParser*>(userData);
    // The parent's pending start event goes out first, with its attributes.
    _BeginHandler(userData, name, attributes);
    if (self._attributeError) return;
    try {
        std::size_t count = 0;
        for (const XML_Char** at = attributes; at != nullptr && at[0] != nullptr; at += 2) {
            // The vector only grows, so its strings are reused from tag to tag and only the first
            // 2 * _attributeCount are current.
            if (self._attributes.size() < 2 * count + 2) self._attributes.resize(2 * count + 2);
            self._attributes[2 * count].assign(reinterpret_cast<const char16_t*>(at[0]));
            self._attributes[2 * count + 1].assign(reinterpret_cast<const char16_t*>(at[1]));
            ++count;
        }
        self._attributeCount = count;
    } catch (...) {
        // Exceptions must not unwind through Expat. The exception is saved and the parser is
        // stopped, and Step rethrows it after the chunk returns.
        self._attributeError = std::current_exception();
        XML_StopParser(self._parser, XML_FALSE);
    }
}

}  // namespace quenzil::api
