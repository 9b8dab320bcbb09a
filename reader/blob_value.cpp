#include "quenzil/reader/blob_value.h"

#include <limits>
#include <utility>

namespace {

bool IsFormatSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

class FieldCursor {
public:
    explicit FieldCursor(std::u16string_view text) : _text(text) {}

    void SkipSpace() {
        while (_pos < _text.size() && IsFormatSpace(_text[_pos])) ++_pos;
    }

    // A decimal integer with an optional sign, in the signed 32-bit range.
    bool ReadInt(int32_t& result) {
        SkipSpace();
        bool negative = false;
        if (_pos < _text.size() && (_text[_pos] == u'+' || _text[_pos] == u'-')) {
            negative = _text[_pos] == u'-';
            ++_pos;
        }
        const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                       : std::numeric_limits<int32_t>::max();
        int64_t magnitude = 0;
        size_t digits = 0;
        while (_pos < _text.size() && _text[_pos] >= u'0' && _text[_pos] <= u'9') {
            magnitude = magnitude * 10 + (_text[_pos] - u'0');
            if (magnitude > limit) return false;
            ++_pos;
            ++digits;
        }
        if (digits == 0) return false;
        result = static_cast<int32_t>(negative ? -magnitude : magnitude);
        return true;
    }

    // A run of non-white-space characters of at most maxLength units.
    bool ReadWord(std::u16string& result, size_t maxLength) {
        SkipSpace();
        const size_t start = _pos;
        while (_pos < _text.size() && !IsFormatSpace(_text[_pos])) ++_pos;
        const size_t length = _pos - start;
        if (length == 0 || length > maxLength) return false;
        result.assign(_text.substr(start, length));
        return true;
    }

private:
    std::u16string_view _text;
    size_t _pos = 0;
};

}  // namespace

ESAXBlobValueParse ParseBlobValue(std::u16string_view text, MSAXBlobValue& value) {
    if (text.empty()) return ESAXBlobValueParse::eEmpty;
    const size_t nul = text.find(u'\0');
    if (nul != std::u16string_view::npos) text = text.substr(0, nul);

    FieldCursor fields(text);
    MSAXBlobValue parsed;
    if (!fields.ReadInt(parsed.offset) || !fields.ReadInt(parsed.size) ||
        !fields.ReadWord(parsed.entryName, kBlobValueMaxNameLength))
        return ESAXBlobValueParse::eMalformed;
    if (parsed.offset < 0 || parsed.size < 0) return ESAXBlobValueParse::eMalformed;
    value = std::move(parsed);
    return ESAXBlobValueParse::eValid;
}
