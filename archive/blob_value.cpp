/*
 * Parses a blob value's text, three white-space separated fields (offset, size, entry name), into
 * an MSAXBlobValue. A FieldCursor walks the text once; each read skips leading white space and
 * then consumes its field. The output is written only after all three fields are read and checked,
 * and anything after the name is ignored.
 */
#include "quenzil/archive/blob_value.h"

#include <limits>
#include <utility>

namespace {

// White space here is the space plus the control characters tab through carriage return.
bool IsFormatSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

class FieldCursor {
public:
    explicit FieldCursor(std::u16string_view text) : text_(text) {}

    void SkipSpace() {
        while (pos_ < text_.size() && IsFormatSpace(text_[pos_])) ++pos_;
    }

    // A decimal integer with an optional sign, in the signed 32-bit range.
    bool ReadInt(int32_t& result) {
        SkipSpace();
        bool negative = false;
        if (pos_ < text_.size() && (text_[pos_] == u'+' || text_[pos_] == u'-')) {
            negative = text_[pos_] == u'-';
            ++pos_;
        }
        // The limit is one larger for a negative value, so -2147483648 is accepted while
        // +2147483648 fails.
        const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                       : std::numeric_limits<int32_t>::max();
        int64_t magnitude = 0;
        size_t digits = 0;
        while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
            magnitude = magnitude * 10 + (text_[pos_] - u'0');
            // Checking after every digit keeps magnitude far inside int64, since it can pass limit
            // by one digit at most before the return.
            if (magnitude > limit) return false;
            ++pos_;
            ++digits;
        }
        // A lone sign without digits fails.
        if (digits == 0) return false;
        result = static_cast<int32_t>(negative ? -magnitude : magnitude);
        return true;
    }

    // A run of non-white-space characters of at most maxLength units.
    bool ReadWord(std::u16string& result, size_t maxLength) {
        SkipSpace();
        const size_t start = pos_;
        while (pos_ < text_.size() && !IsFormatSpace(text_[pos_])) ++pos_;
        const size_t length = pos_ - start;
        // A word longer than maxLength fails rather than being cut short.
        if (length == 0 || length > maxLength) return false;
        result.assign(text_.substr(start, length));
        return true;
    }

private:
    std::u16string_view text_;
    size_t pos_ = 0;
};

}  // namespace

ESAXBlobValueParse ParseBlobValue(std::u16string_view text, MSAXBlobValue& value) {
    if (text.empty()) return ESAXBlobValueParse::eEmpty;
    const size_t nul = text.find(u'\0');
    // Text stops at the first zero unit; text that starts with one is then empty and yields
    // eMalformed, not eEmpty.
    if (nul != std::u16string_view::npos) text = text.substr(0, nul);

    FieldCursor fields(text);
    MSAXBlobValue parsed;
    if (!fields.ReadInt(parsed.offset) || !fields.ReadInt(parsed.size) ||
        !fields.ReadWord(parsed.entryName, kBlobValueMaxNameLength))
        return ESAXBlobValueParse::eMalformed;
    // ReadInt accepts signs, so negatives are refused here: "-1 4 name" reads fully but is
    // malformed.
    if (parsed.offset < 0 || parsed.size < 0) return ESAXBlobValueParse::eMalformed;
    // Every failure returns before this line, leaving value untouched.
    value = std::move(parsed);
    return ESAXBlobValueParse::eValid;
}
