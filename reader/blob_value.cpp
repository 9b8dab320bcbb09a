#include "quenzil/reader/blob_value.h"

#include <limits>

namespace {

bool IsFormatSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Reads the fields in order. A NUL character ends the text as its end does:
// it is neither white space, a digit nor part of a name.
class FieldCursor {
public:
    explicit FieldCursor(std::u16string_view text) : _at(text.data()), _end(text.data() + text.size()) {}

    void SkipSpace() {
        while (_at != _end && IsFormatSpace(*_at)) ++_at;
    }

    // A decimal integer with an optional sign, in the signed 32-bit range.
    bool ReadInt(int32_t& result) {
        SkipSpace();
        bool negative = false;
        if (_at != _end && (*_at == u'+' || *_at == u'-')) {
            negative = *_at == u'-';
            ++_at;
        }
        const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                       : std::numeric_limits<int32_t>::max();
        const char16_t* const first = _at;
        int64_t magnitude = 0;
        for (; _at != _end; ++_at) {
            const unsigned digit = unsigned(*_at) - u'0';
            if (digit > 9) break;
            magnitude = magnitude * 10 + digit;
            if (magnitude > limit) return false;
        }
        if (_at == first) return false;
        result = static_cast<int32_t>(negative ? -magnitude : magnitude);
        return true;
    }

    // A run of non-white-space characters of at most maxLength units.
    bool ReadWord(std::u16string_view& result, size_t maxLength) {
        SkipSpace();
        const char16_t* const first = _at;
        while (_at != _end && *_at != u'\0' && !IsFormatSpace(*_at)) ++_at;
        const size_t length = size_t(_at - first);
        if (length == 0 || length > maxLength) return false;
        result = std::u16string_view(first, length);
        return true;
    }

private:
    const char16_t* _at;
    const char16_t* const _end;
};

}  // namespace

ESAXBlobValueParse ParseBlobValue(std::u16string_view text, MSAXBlobValue& value) {
    if (text.empty()) return ESAXBlobValueParse::eEmpty;

    // The fields are read first and stored only once all are sound; the name
    // goes into the value's own string, whose room a caller reusing one value
    // keeps.
    FieldCursor fields(text);
    int32_t offset = 0;
    int32_t size = 0;
    std::u16string_view entryName;
    if (!fields.ReadInt(offset) || !fields.ReadInt(size) ||
        !fields.ReadWord(entryName, kBlobValueMaxNameLength))
        return ESAXBlobValueParse::eMalformed;
    if (offset < 0 || size < 0) return ESAXBlobValueParse::eMalformed;
    value.offset = offset;
    value.size = size;
    value.entryName.assign(entryName);
    return ESAXBlobValueParse::eValid;
}
