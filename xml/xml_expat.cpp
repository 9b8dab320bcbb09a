#include "quenzil/xml/xml_expat.h"

#include "quenzil/errors/sax_error.h"
#include "quenzil/platform/file_io.h"
#include "quenzil/xml/number_text.h"
#include "quenzil/xml/parser_memory.h"

#include <algorithm>
#include <new>

namespace {

// Parse reads files in blocks of this size; a shorter block is the last one.
constexpr uint32_t kReadBlockSize = 4096;

// ParseString hands Expat at most this many bytes per call; an even size keeps
// UTF-16 units whole. Expat copies each block into its own buffer, which the
// parser's memory budget bounds, so a whole long text given in one call would
// fail however well-formed it is.
constexpr std::size_t kMaxStringBlock = std::size_t{64} << 10;

const char16_t* AsUtf16(const XML_Char* s) { return reinterpret_cast<const char16_t*>(s); }

// The answer for a position outside the open elements. A function-local
// static, so the library runs no initialiser of its own for it at load time.
const std::u16string& NoTag() {
    static const std::u16string empty;
    return empty;
}

// Expat's messages are ASCII, in its XML_LChar: char, or wchar_t in a build
// whose XML_Char is wchar_t.
template <class Char>
std::string AsciiText(const Char* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
    return out;
}

}  // namespace

MXMLExpat::MXMLExpat() = default;

MXMLExpat::~MXMLExpat() { _Close(); }

bool MXMLExpat::_HandleTag(const std::u16string& name) {
    (void)name;
    return false;
}

void MXMLExpat::_HandleEndTag(const std::u16string& name) { (void)name; }

void MXMLExpat::_HandleAttributes(const char16_t* const* attributes) { (void)attributes; }

void MXMLExpat::_Close() {
    if (_file != quenzil::platform::kInvalidFileHandle) {
        quenzil::platform::CloseFile(_file);
        _file = quenzil::platform::kInvalidFileHandle;
    }
    _FreeParser();
}

void MXMLExpat::_FreeParser() {
    if (_parser != nullptr) {
        quenzil::xml::ParserMemoryScope memory(&_parserMemory);
        XML_ParserFree(_parser);
        _parser = nullptr;
    }
}

void MXMLExpat::_CreateParser() {
    _FreeParser();
    _tagStack.clear();
    _tagPending = false;
    _text.clear();
    _skipDepth = _noSkipDepth;
    _callbackError = nullptr;
    _failed = false;
    _parseBufferLength = 0;

    // The parser's allocations are bounded (xml/parser_memory.h): a document
    // whose token outgrows the budget fails like a malformed one.
    quenzil::xml::ParserMemoryScope memory(&_parserMemory);
    _parser = XML_ParserCreate_MM(nullptr, quenzil::xml::BoundedMemorySuite(), nullptr);
    if (_parser == nullptr) {
        throw std::bad_alloc();
    }
    XML_SetUserData(_parser, this);
    XML_SetElementHandler(_parser, _BeginHandler, _EndHandler);
    _textWanted = false;
}

void MXMLExpat::_ParseBuffer(const void* data, int length, bool isFinal) {
    XML_Status status;
    {
        quenzil::xml::ParserMemoryScope memory(&_parserMemory);
        status = XML_Parse(_parser, static_cast<const char*>(data), length, isFinal ? 1 : 0);
    }
    _FinishParseCall(status);
}

char* MXMLExpat::_GetParseBuffer(int length) {
    void* buffer;
    {
        quenzil::xml::ParserMemoryScope memory(&_parserMemory);
        buffer = XML_GetBuffer(_parser, length);
    }
    if (buffer == nullptr) {
        _RecordParseFailure(AsciiText(XML_ErrorString(XML_GetErrorCode(_parser))).c_str());
        throw MSAXError::MParse();
    }
    _parseBufferLength = length;
    return static_cast<char*>(buffer);
}

void MXMLExpat::_ParseInPlace(int count, bool isFinal) {
    // Expat trusts the count it is given: one outside the buffer it handed
    // out would make it read past that buffer. The reader's counts are chunk
    // sizes within [0, 4096]; anything else is refused before Expat sees it.
    if (count < 0 || count > _parseBufferLength) {
        _RecordParseFailure("a block count outside the parse buffer");
        throw MSAXError::MParse();
    }
    _parseBufferLength = 0;
    XML_Status status;
    {
        quenzil::xml::ParserMemoryScope memory(&_parserMemory);
        status = XML_ParseBuffer(_parser, count, isFinal ? 1 : 0);
    }
    _FinishParseCall(status);
}

void MXMLExpat::_FinishParseCall(XML_Status status) {
    if (_callbackError) {
        std::exception_ptr error = _callbackError;
        _callbackError = nullptr;
        std::rethrow_exception(error);
    }
    if (status == XML_STATUS_ERROR) {
        _RecordParseFailure(AsciiText(XML_ErrorString(XML_GetErrorCode(_parser))).c_str());
        throw MSAXError::MParse();
    }
}

void MXMLExpat::_RecordParseFailure(const char* reason) {
    _failed = true;
    _failure.line = _parser != nullptr ? XML_GetCurrentLineNumber(_parser) : 0;
    _failure.column = _parser != nullptr ? XML_GetCurrentColumnNumber(_parser) + 1 : 0;
    _failure.reason = reason != nullptr ? reason : "";
}

bool MXMLExpat::GetParseFailure(MParseFailure& failure) const {
    if (!_failed) {
        return false;
    }
    failure = _failure;
    return true;
}

bool MXMLExpat::Parse(const std::u16string& path) {
    bool opened = false;
    _RunParse([&] {
        _file = quenzil::platform::OpenExistingForRead(path);
        if (_file == quenzil::platform::kInvalidFileHandle) {
            return;
        }
        opened = true;
        char buffer[kReadBlockSize];
        uint32_t count = 0;
        do {
            count = 0;
            // A failed read delivers 0 bytes: the document ends there, and Expat
            // reports it if it is incomplete.
            quenzil::platform::ReadFromFile(_file, buffer, kReadBlockSize, &count);
            count = std::min(count, kReadBlockSize);
            _ParseBuffer(buffer, static_cast<int>(count), count < kReadBlockSize);
        } while (count == kReadBlockSize);
    });
    return opened;
}

bool MXMLExpat::ParseString(const std::u16string& text) {
    if (text.empty()) {
        return true;
    }
    _RunParse([&] {
        const char* bytes = reinterpret_cast<const char*>(text.data());
        std::size_t left = text.size() * sizeof(char16_t);
        do {
            const std::size_t block = std::min(left, kMaxStringBlock);
            left -= block;
            _ParseBuffer(bytes, static_cast<int>(block), left == 0);
            bytes += block;
        } while (left > 0);
    });
    return true;
}

void MXMLExpat::_RunParse(const std::function<void()>& feed) {
    _Close();
    try {
        _CreateParser();
        feed();
    } catch (MSAXError::MStopParsing& stop) {
        if (!_tagStack.empty()) {
            stop.tag = _tagStack.back();
        }
        _Close();
        throw;
    } catch (...) {
        _Close();
        throw;
    }
    _Close();
}

const std::u16string& MXMLExpat::GetParentTag(int n) const {
    if (n < 0) {
        return NoTag();
    }
    const std::u16string* tag = _tagStack.FromTop(static_cast<std::size_t>(n));
    return tag != nullptr ? *tag : NoTag();
}

bool MXMLExpat::ReadValue(std::u16string& out) const {
    out = _text;
    return true;
}

bool MXMLExpat::ReadValue(int32_t& out) const {
    if (_text.empty()) {
        return false;
    }
    quenzil::xml::ReadInt32(_text, &out);
    return true;
}

bool MXMLExpat::ReadValue(uint32_t& out) const {
    if (_text.empty()) {
        return false;
    }
    quenzil::xml::ReadUInt32(_text, &out);
    return true;
}

void MXMLExpat::_HandleTagBegin(const char16_t* name) {
    if (_tagStack.size() >= static_cast<std::size_t>(kMaxDepth)) {
        _RecordParseFailure("elements nest too deep");
        throw MSAXError::MParse();
    }
    _text.clear();
    if (_tagPending && _skipDepth == _noSkipDepth) {
        if (!_HandleTag(_tagStack.back())) {
            _skipDepth = static_cast<int32_t>(_tagStack.size());
        }
    }
    _tagStack.push(name);
    _tagPending = true;
    _WantText(_skipDepth == _noSkipDepth);
}

void MXMLExpat::_HandleTagEnd(const char16_t* name) {
    if (_tagStack.empty()) {
        return;  // Expat never reports an end tag without its start tag
    }
    if (_tagPending) {
        if (_skipDepth == _noSkipDepth) {
            _HandleTag(_tagStack.back());
        }
        _tagPending = false;
    }
    _text.clear();
    if (static_cast<int64_t>(_tagStack.size()) == _skipDepth) {
        _skipDepth = _noSkipDepth;
    }
    // Expat guarantees the end tag matches the innermost open element, so the
    // name on the stack is the same text; passing it avoids a copy.
    (void)name;
    _HandleEndTag(_tagStack.back());
    _tagStack.pop();
}

void MXMLExpat::_HandleCharData(const std::u16string& text) { _HandleCharData(text.data(), text.size()); }

void MXMLExpat::_HandleCharData(const char16_t* text, std::size_t length) {
    // Only an element without a child yet, whose descendants are not skipped,
    // can still have its text read (by _HandleTag at its end tag); any other
    // text is cleared unseen at the next tag, so it is not kept at all, and
    // Expat stops sending text until the next start tag asks for it again.
    if (!_tagPending || _skipDepth != _noSkipDepth) {
        _WantText(false);
        return;
    }
    if (length > kMaxTextLength - _text.size()) {
        _RecordParseFailure("element text too long");
        throw MSAXError::MParse();
    }
    _text.append(text, length);
}

template <class Step>
void MXMLExpat::_Dispatch(void* userData, Step step) {
    MXMLExpat* self = static_cast<MXMLExpat*>(userData);
    if (self->_callbackError) {
        return;
    }
    try {
        step(*self);
    } catch (...) {
        self->_callbackError = std::current_exception();
        XML_StopParser(self->_parser, XML_FALSE);
    }
}

void XMLCALL MXMLExpat::_BeginHandler(void* userData, const XML_Char* name, const XML_Char** atts) {
    _Dispatch(userData, [name, atts](MXMLExpat& self) {
        self._HandleTagBegin(AsUtf16(name));
        self._HandleAttributes(reinterpret_cast<const char16_t* const*>(atts));
    });
}

void XMLCALL MXMLExpat::_EndHandler(void* userData, const XML_Char* name) {
    _Dispatch(userData, [name](MXMLExpat& self) { self._HandleTagEnd(AsUtf16(name)); });
}

void XMLCALL MXMLExpat::_CharHandler(void* userData, const XML_Char* s, int len) {
    if (len <= 0) {
        return;
    }
    _Dispatch(userData,
              [s, len](MXMLExpat& self) { self._HandleCharData(AsUtf16(s), static_cast<std::size_t>(len)); });
}
